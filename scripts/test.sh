#!/usr/bin/env bash
# Quick start: install what is missing, build, run every test headless through CTest.
#   scripts/test.sh               the default run (tests labelled "long" left out)
#   scripts/test.sh -L long       further arguments go to ctest instead of the default -LE long
#   scripts/test.sh --sanitize    the same under ASan+UBSan, built into build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build
cmake_args=(-DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_BENCH=ON)
# CI builds with warnings as errors; elsewhere a newer compiler's new warning must not stop a newcomer.
# CI also keeps only line tables of the debug information (a third of the compile time); enough
# for a sanitizer's or a crash's stack.
if [ "${CI:-}" = true ]; then
    # It compiles in batches of files (a unity build): the headers are read once per batch, half the
    # compile time of the programs' code. clang-tidy still reads every file on its own.
    cmake_args+=(-DQUORVANE_WERROR=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON)
else
    cmake_args+=(-DQUORVANE_WERROR=OFF)
fi
if [ "${1:-}" = "--sanitize" ]; then
    shift
    dir=build-sanitize
    # -O0: a quarter less compile time than -O1, and nothing optimised away that a sanitizer would
    # have caught; the tests wait on processes and timers far more than they compute. A Debug
    # configuration: Q_ASSERT and assert() hold here, the one run with assertions on.
    export BUILD_TYPE=Debug
    cmake_args+=(-DQUORVANE_SANITIZE=ON "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1")
else
    # Every C++ file in the house style, before anything is built (once: the sanitizer run has the same tree).
    scripts/format.sh --check
fi
BUILD_DIR=$dir scripts/build.sh "${cmake_args[@]}"
cd "$dir"
# Tests labelled "long" (a minute or more) run only when asked for: scripts/test.sh -L long
if [ $# -eq 0 ]; then
    set -- -LE long
    # The real compositor's test waits out its minutes of typing and idling; under the sanitizers it
    # would only wait longer.
    if [ "$dir" = build-sanitize ]; then set -- -LE 'long|compositor'; fi
fi
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
