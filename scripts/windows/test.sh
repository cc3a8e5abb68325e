#!/usr/bin/env bash
# Builds the tests that run under wine (scripts/windows/build.sh with tests) and runs each with
# Debian's wine64 in a private prefix, headless; prints each result and "N passed, N failed".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
bash scripts/deps.sh wine64 xvfb xauth
BUILD_DIR=${BUILD_DIR:-build-windows} bash "$here/build.sh" -DQUORVANE_BUILD_TESTS=ON
dir=$(realpath "${BUILD_DIR:-build-windows}")
export WINEPREFIX=${WINEPREFIX:-$dir/wineprefix} WINEDEBUG=-all QT_QPA_PLATFORM=offscreen
wine=/usr/lib/wine/wine64
[ -d "$WINEPREFIX" ] || xvfb-run -a "$wine" wineboot -i >/dev/null 2>&1
results=$dir/test-results
rm -rf "$results"
mkdir -p "$results"
passed=0 failed=0
for exe in "$dir"/tests/tst_*.exe; do
    name=$(basename "$exe" .exe)
    # Under wine a test writes its results reliably only to a file.
    timeout 300 "$wine" "$exe" -o "$results/$name.txt,txt" >/dev/null 2>&1 || true
    if grep -q "^Totals: .* 0 failed" "$results/$name.txt" 2>/dev/null; then
        passed=$((passed + 1))
        echo "PASS $name: $(grep '^Totals:' "$results/$name.txt")"
    else
        failed=$((failed + 1))
        echo "FAIL $name"
        grep -E "^(FAIL|Totals)" "$results/$name.txt" 2>/dev/null | head -20 || echo "  (no results written)"
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
