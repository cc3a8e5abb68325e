#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of them.
#   scripts/fuzz.sh [seconds]   each target for that long (default 60), corpus kept in build-fuzz/corpus
#   scripts/fuzz.sh --smoke     each target deterministically (-seed=1, a fixed number of runs), as CI does
# A crash leaves its input in build-fuzz/; once mended, add it to fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev ninja-build
generator=()
[ -f build-fuzz/CMakeCache.txt ] || generator=(-G Ninja)
# CI compiles in batches of files (a unity build), as scripts/test.sh does in CI.
unity=()
if [ "${CI:-}" = true ]; then unity=(-DCMAKE_UNITY_BUILD=ON); fi
# Line tables only: enough for a crash's stack.
cmake -S . -B build-fuzz "${generator[@]}" "${unity[@]}" -DQUORVANE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$(nproc)"

# target, dictionary, runs in the smoke run (chosen so that all of them take about a minute side by side;
# settings.xml is written and read back on every run)
targets=(
    "fuzz_settingsfile xml.dict 3000"
    "fuzz_catalogue po.dict 1500"
    "fuzz_localconfig json.dict 20000"
    "fuzz_legacyconfig legacy.dict 5000"
    "fuzz_bootstrap json.dict 5000"
    "fuzz_remoteconfig json.dict 20000"
    "fuzz_versionparser version.dict 300000"
    "fuzz_paths paths.dict 200000"
)
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One target per processor at a time: each run is single-threaded, and deterministic on its own.
run_target() {
    local target=$1 dict=$2 runs=$3 mode=$4 start
    start=$(date +%s)
    if [ "$mode" = "--smoke" ]; then
        # New inputs go to a scratch folder first in line: a smoke run never changes the tree.
        local scratch=build-fuzz/smoke/$target
        rm -rf "$scratch" && mkdir -p "$scratch"
        build-fuzz/fuzz/"$target" -seed=1 -runs="$runs" -dict=fuzz/"$dict" -artifact_prefix=build-fuzz/ \
            "$scratch" fuzz/corpus/"$target" 2>build-fuzz/"$target".log || { tail -50 build-fuzz/"$target".log; return 1; }
    else
        local corpus=build-fuzz/corpus/$target
        mkdir -p "$corpus"
        build-fuzz/fuzz/"$target" -max_total_time="${mode:-60}" -dict=fuzz/"$dict" -artifact_prefix=build-fuzz/ \
            "$corpus" fuzz/corpus/"$target" 2>build-fuzz/"$target".log || { tail -50 build-fuzz/"$target".log; return 1; }
    fi
    echo "$target: $(grep -Eo 'Done [0-9]+ runs' build-fuzz/"$target".log | tail -1 || true) in $(( $(date +%s) - start )) s"
}
failed=0 running=0
for entry in "${targets[@]}"; do
    read -r target dict runs <<<"$entry"
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    run_target "$target" "$dict" "$runs" "${1:-}" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
