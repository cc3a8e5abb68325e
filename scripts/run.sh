#!/usr/bin/env bash
# Quick start: install what is missing, build, start quorvane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only the two programs are built, in the folder test.sh uses, without changing its options: the two
# scripts never reconfigure each other's build.
BUILD_TARGETS="quorvane fetchwick" scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display found; starting quorvane under xvfb-run" >&2
    exec xvfb-run -a build/bin/quorvane
fi
exec build/bin/quorvane
