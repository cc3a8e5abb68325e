#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) over every source file of the tree; any finding fails.
#   scripts/tidy.sh [build folder]   default build/, the folder scripts/test.sh builds
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang-tidy
dir=${1:-build}
# Built first: the sources include what moc generates, and clang-tidy reads compile_commands.json.
BUILD_DIR=$dir scripts/build.sh -DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_BENCH=ON >/dev/null
root=$(pwd)
log=$(mktemp)
# clang cannot read GCC's precompiled headers: it gets the commands without them, so each file
# parses its own includes (which also finds an include a file forgot).
commands=$(mktemp -d)
trap 'rm -rf "$commands" "$log"' EXIT
sed -E 's# -Winvalid-pch -include [^ ]*/cmake_pch\.hxx##g' "$dir/compile_commands.json" >"$commands/compile_commands.json"
status=0
# The static analyser costs four times the other checks: it reads the programs' own code; tests,
# fuzz targets and benchmarks get the bugprone and performance checks.
run-clang-tidy -p "$commands" -j"$(nproc)" -quiet \
    "^$root/(platform|translation|scheduler|updater|guisupport|tools)/(?!(.*/)?tests/).*\.cpp$" >"$log" 2>&1 || status=$?
run-clang-tidy -p "$commands" -j"$(nproc)" -quiet -checks=-clang-analyzer-* \
    "^$root/((platform|translation|scheduler|updater)/tests|testsupport|tests|fuzz|bench)/.*\.cpp$" >>"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    sed -E 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(warning|error): |Error while processing' || tail -n 40 "$log"
    echo "clang-tidy: findings (see above)"
    exit 1
fi
echo "clang-tidy: no findings"
