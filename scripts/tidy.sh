#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) over every source file of the tree; any finding fails.
#   scripts/tidy.sh [build folder]   default build/, the folder scripts/test.sh builds
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang clang-tidy python3
dir=${1:-build}
# Built first: the sources include what moc generates, and clang-tidy reads compile_commands.json.
BUILD_DIR=$dir scripts/build.sh -DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_BENCH=ON >/dev/null
root=$(pwd)
log=$(mktemp)
# clang cannot read GCC's precompiled headers: clang precompiles the same headers once per kind (the
# programs' and the tests'), with the command GCC's were built with, and each file reads those
# instead of parsing the standard library and QtCore again. Where that fails, each file parses its
# own includes.
commands=$(mktemp -d)
trap 'rm -rf "$commands" "$log"' EXIT
python3 - "$dir/compile_commands.json" "$commands" <<'PY'
import json, re, shlex, subprocess, sys
entries = json.load(open(sys.argv[1]))
out = sys.argv[2]
# A batch of a unity build is checked as the files it includes, each with the batch's command.
files = []
for entry in entries:
    if "/Unity/unity_" not in entry["file"]:
        files.append(entry)
        continue
    for source in re.findall(r'^#include "(.*)"$', open(entry["file"]).read(), re.M):
        files.append(dict(entry, file=source, command=entry["command"].replace(entry["file"], source)))
entries = files
pattern = re.compile(r" -Winvalid-pch -include (\S*/pch_(\w+)\.dir/cmake_pch\.hxx)")
built = {}
for entry in entries:
    found = pattern.search(entry["command"])
    if not found or found.group(2) in built or not entry["file"].endswith("/pch_host.cpp"):
        continue
    words, header = shlex.split(entry["command"]), found.group(1)
    kept, skip = ["clang++"], 0
    for word in words[1:]:
        if skip:
            skip -= 1
        elif word in ("-include", "-o", "-c"):
            skip = 1
        elif word not in ("-Winvalid-pch", "-Werror"):
            kept.append(word)
    pch = f"{out}/pch_{found.group(2)}.pch"
    kept += ["-Wno-pragma-system-header-outside-header", "-x", "c++-header", header, "-o", pch]
    if subprocess.run(kept, cwd=entry["directory"]).returncode == 0:
        built[found.group(2)] = pch
for entry in entries:
    entry["command"] = pattern.sub(lambda m: f" -include-pch {built[m.group(2)]}" if m.group(2) in built else "",
                                   entry["command"])
json.dump(entries, open(f"{out}/compile_commands.json", "w"), indent=1)
PY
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
