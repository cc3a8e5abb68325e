#!/usr/bin/env bash
# Quick start: install what is missing, build, start quorvane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only the two programs: the tests and benchmarks come with scripts/test.sh.
scripts/build.sh -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display found; starting quorvane under xvfb-run" >&2
    exec xvfb-run -a build/bin/quorvane
fi
exec build/bin/quorvane
