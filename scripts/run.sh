#!/usr/bin/env bash
# Quick start: install what is missing, build, start quorvane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display found; starting quorvane under xvfb-run" >&2
    exec xvfb-run -a build/bin/quorvane
fi
exec build/bin/quorvane
