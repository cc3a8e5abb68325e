#!/usr/bin/env bash
# Quick start: install what is missing, build, run every test headless through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
cd build
# Tests labelled "long" (a minute or more) run only when asked for: scripts/test.sh -L long
if [ $# -eq 0 ]; then set -- -LE long; fi
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
