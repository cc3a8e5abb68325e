#!/usr/bin/env bash
# Builds the tests that run under wine (scripts/windows/build.sh with tests) and runs them side by side
# through CTest with Debian's wine64 in a private prefix, headless; prints each result and
# "N passed, N failed".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
bash scripts/deps.sh wine64 xvfb xauth fonts-dejavu-core fonts-droid-fallback
configure=(-DQUORVANE_BUILD_TESTS=ON)
# CI optimises less than a release (-O1, not -O3) and compiles in batches of files (a unity build, as
# scripts/test.sh does in CI): the same code under test for half the compile time. The installer
# stage packages this build too; a release is made with package.sh alone.
if [ "${CI:-}" = true ]; then configure+=("-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON); fi
BUILD_DIR=${BUILD_DIR:-build-windows} bash "$here/build.sh" "${configure[@]}"
dir=$(realpath "${BUILD_DIR:-build-windows}")
export WINEPREFIX=${WINEPREFIX:-$dir/wineprefix} WINEDEBUG=-all
# Nothing under wine may write to the Linux user's menus in $HOME.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
# Offscreen Qt on Windows reads fonts from one folder instead of asking the system.
mkdir -p "$dir/fonts"
cp -u /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf "$dir/fonts"
if [ ! -d "$WINEPREFIX" ]; then
    xvfb-run -a "$wine" wineboot -i >/dev/null 2>&1
    # Wine passes no QT_ variable from Linux; the user's environment in the registry reaches every test.
    "$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /t REG_SZ /d offscreen /f >/dev/null 2>&1
    "$wine" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /t REG_SZ /d "Z:$dir/fonts" /f >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
fi
# The update tests' installer, signed with a throw-away certificate whose SHA-256 the tests pin
# (WinVerifyTrust accepts it), and signed by a second publisher of the same authority; the tests sign
# channels with the same two certificates (testsupport/channelsigner.h).
bash scripts/deps.sh openssl osslsigncode
signers=$dir/tests/channel-signers
rm -rf "$signers"
bash "$here/test-ca.sh" "$signers"
cp "$signers/sign.sha256" "$signers/pin.sha256"
for publisher in signed:chain.pem:sign.key other:other-chain.pem:other.key; do
    IFS=: read -r suffix chain keyfile <<<"$publisher"
    cp "$dir/tests/installer-standin.exe" "$dir/tests/installer-standin-$suffix.exe"
    QUORVANE_WINDOWS_SIGN_CERT=$signers/$chain QUORVANE_WINDOWS_SIGN_KEY=$signers/$keyfile \
        bash "$here/sign.sh" "$dir/tests/installer-standin-$suffix.exe"
done
results=$dir/test-results
rm -rf "$results"
mkdir -p "$results"
# Wine's own services and its desktop process are started by the first program that needs them, and
# inherit its output: had a test started them, CTest would wait for that test until every other one had
# ended. A program that only waits, with a hidden window, starts them with nothing to inherit and keeps
# them up until the tests are done; the tests begin once its desktop process runs.
"$wine" "$dir/tests/sleeper.exe" 86400 desktop </dev/null >/dev/null 2>&1 &
holder=$!
trap 'kill "$holder" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
    pgrep -f 'system32.explorer[.]exe' >/dev/null && break
    kill -0 "$holder" || break
    sleep 0.1
done
# Side by side through CTest, each under wine (the toolchain's emulator), bounded like on Linux.
(cd "$dir" && ctest -j"$(nproc)" --timeout 300 >"$results/ctest.log" 2>&1) || true
kill "$holder"
wait "$holder" || true
passed=0 failed=0
for exe in "$dir"/tests/tst_*.exe; do
    name=$(basename "$exe" .exe)
    if grep -q "^Totals: .* 0 failed" "$results/$name.txt" 2>/dev/null; then
        passed=$((passed + 1))
        echo "PASS $name: $(grep '^Totals:' "$results/$name.txt")"
        # Each skip says why: what Windows or wine lacks, or which other case covers it.
        grep '^SKIP' "$results/$name.txt" | sed 's/^/  /' || true
    else
        failed=$((failed + 1))
        echo "FAIL $name"
        grep -E "^(FAIL|Totals)" "$results/$name.txt" 2>/dev/null | head -20 || echo "  (no results written)"
    fi
done
echo "$passed passed, $failed failed"
# A process a test left running keeps wine up, and the next stage's wait for wine would hang on it.
if ! timeout 60 /usr/lib/wine/wineserver -w; then
    echo "FAIL: still running under wine a minute after the tests:"
    ps -eo pid,etimes,args | grep -iE '[.]exe' | grep -vE 'system32\\(services|winedevice|plugplay|svchost|explorer|rpcss)' || true
    /usr/lib/wine/wineserver -k || true
    failed=$((failed + 1))
fi
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
