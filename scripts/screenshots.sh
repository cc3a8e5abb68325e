#!/usr/bin/env bash
# Saves every window in every shipped language, at the default and a large font, as a real X
# display draws it (under Xvfb), into the folder given (default build/screenshots): to look at.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
cmake --build build --target tst_textfit >/dev/null
QUORVANE_SCREENSHOTS=$out QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/tst_textfit
echo "screenshots in $out"
