#!/usr/bin/env bash
# The Windows installer end to end under wine: packages with a throw-away code-signing certificate
# (scripts/windows/package.sh), checks every signature and that a changed or unsigned file does not
# verify, then installs silently, installs a newer version over it, and uninstalls, checking the
# files, the Start-menu entry, the Uninstall key and that the user's settings stay. Last, the update
# flow from quorvane through fetchwick to the newer setup (scripts/windows/update-test.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
bash scripts/deps.sh wine64 openssl nsis osslsigncode zip
dir=$(realpath -m "${BUILD_DIR:-build-windows}")
export WINEPREFIX=${WINEPREFIX:-$dir/wineprefix} WINEDEBUG=-all
# Wine would mirror the Start-menu entry into the Linux user's menus (in $HOME) with a helper that
# may outlive the installer; the entry in the prefix is what is checked.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Each wine step is bounded, so that a hang names its step instead of eating CI's time.
run_wine() { timeout 120 "$wine" "$@"; }
settle() {
    timeout 120 /usr/lib/wine/wineserver -w && return
    ps -eo pid,etimes,args | grep -iE '[.]exe|wine' >&2 || true
    /usr/lib/wine/wineserver -k || true
    fail "wine did not settle after: $1"
}

# A certificate authority and a code-signing certificate it issued, for this run only.
bash "$here/test-ca.sh" "$work"
export QUORVANE_WINDOWS_SIGN_CERT=$work/chain.pem QUORVANE_WINDOWS_SIGN_KEY=$work/sign.key
export QUORVANE_WINDOWS_SIGN_CA=$work/ca.pem
# The second publisher, whose channels the update test must refuse.
export QUORVANE_WINDOWS_OTHER_CERT=$work/other.pem QUORVANE_WINDOWS_OTHER_KEY=$work/other.key

# With the tests: tst_platform gives Windows' own verdicts below. CI's package is thrown away after
# the test: packed with zlib.
if [ "${CI:-}" = true ]; then export QUORVANE_NSIS_COMPRESSOR=zlib; fi
BUILD_DIR=$dir bash "$here/package.sh" -DQUORVANE_BUILD_TESTS=ON >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
stage=$dir/package/quorvane-$version
setup=$dir/package/quorvane-setup-$version.exe
verify() { osslsigncode verify -CAfile "$work/ca.pem" -in "$1" >/dev/null 2>&1; }
for file in "$stage/quorvane.exe" "$stage/fetchwick.exe" "$setup"; do
    verify "$file" || fail "$(basename "$file") does not verify"
done
# What Windows' own check (WinVerifyTrust, through tst_platform) is given: good, changed, unsigned,
# and signed by an authority no one trusts.
cases=$dir/tests/authenticode
rm -rf "$cases"
mkdir -p "$cases"
cp "$stage/fetchwick.exe" "$cases/good.exe"
cp "$stage/fetchwick.exe" "$cases/changed.exe"
printf 'X' | dd of="$cases/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
verify "$cases/changed.exe" && fail "a changed fetchwick.exe still verifies"
x86_64-w64-mingw32-strip -o "$cases/unsigned.exe" "$dir/bin/fetchwick.exe"
verify "$cases/unsigned.exe" && fail "an unsigned fetchwick.exe verifies"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=quorvane untrusted signer" \
    -addext extendedKeyUsage=codeSigning -keyout "$work/untrusted.key" -out "$work/untrusted.pem" 2>/dev/null
osslsigncode sign -certs "$work/untrusted.pem" -key "$work/untrusted.key" -h sha256 -in "$cases/unsigned.exe" \
    -out "$cases/untrusted.exe" >/dev/null
verify "$cases/untrusted.exe" && fail "a file signed by another authority verifies against ours"
# Signed by another publisher of the same authority: Windows trusts it, the pin does not.
osslsigncode sign -certs "$work/other-chain.pem" -key "$work/other.key" -h sha256 -in "$cases/unsigned.exe" \
    -out "$cases/otherpublisher.exe" >/dev/null
verify "$cases/otherpublisher.exe" || fail "a file signed by the second publisher does not verify"
cp "$work/sign.sha256" "$cases/pin.sha256"
echo "signatures: quorvane.exe, fetchwick.exe and the installer verify; changed, unsigned and foreign ones do not"

if [ ! -d "$WINEPREFIX" ]; then
    xvfb-run -a "$wine" wineboot -i >/dev/null 2>&1
fi
# Windows' own verdicts on the same files (wine's: see tst_platform's skip).
results=$dir/test-results/tst_platform-authenticode.txt
mkdir -p "$(dirname "$results")"
timeout 300 "$wine" "$dir/tests/tst_platform.exe" signatureVerdicts -o "$results,txt" >/dev/null 2>&1 || true
grep -q "^Totals: .* 0 failed" "$results" || { grep -E "^(FAIL|Totals|   Loc)" "$results" >&2 || true; fail "WinVerifyTrust's verdicts"; }
grep -E "^(PASS|SKIP)" "$results" | grep signatureVerdicts | sed 's/^/  /'

user=$(id -un)
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\quorvane'
value() {
    "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$1" '$1 == name {$1 = $2 = ""; sub(/^ +/, ""); print}'
}
target='C:\quorvane-installer-test'
installed=$WINEPREFIX/drive_c/quorvane-installer-test
settings=$WINEPREFIX/drive_c/users/$user/AppData/Local/quorvane
rm -rf "$installed"

# Silent install into a chosen folder.
run_wine "$setup" /S "/D=$target" || fail "the installer ended with $?"
settle "the install"
for file in quorvane.exe fetchwick.exe fetchwick_bootstrap.json quorvane_config.json uninstall.exe \
    languages/quorvane.de.po; do
    [ -f "$installed/$file" ] || fail "$file is not installed"
done
cmp -s "$installed/quorvane.exe" "$stage/quorvane.exe" || fail "the installed quorvane.exe is not the packaged one"
verify "$installed/uninstall.exe" || fail "the uninstaller does not verify"
[ -f "$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/quorvane.lnk" ] ||
    fail "no Start-menu entry"
[ "$(value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(value DisplayVersion)', not $version"
[ "$(value Publisher)" = "quorvane developers" ] || fail "Publisher is '$(value Publisher)'"
[ -n "$(value EstimatedSize)" ] || fail "no EstimatedSize"
echo "install: files, Start-menu entry, signed uninstaller and Uninstall key ($version) are in place"

# A newer version installs over it, into the same folder without being told.
newer=$work/quorvane-setup-newer.exe
makensis -V2 -DVERSION=9.9.9.9 -DCOMPRESSOR=zlib -DSOURCE="$stage" -DOUTFILE="$newer" "$PWD/dist/windows/quorvane.nsi"
run_wine "$newer" /S || fail "the newer installer ended with $?"
settle "the upgrade"
[ "$(value DisplayVersion)" = "9.9.9.9" ] || fail "after the upgrade DisplayVersion is '$(value DisplayVersion)'"
[ -f "$installed/quorvane.exe" ] || fail "the upgrade went elsewhere"
echo "upgrade: the newer version replaced the older in its folder"

# Uninstalling removes the program's files and key, and leaves the user's settings.
mkdir -p "$settings"
echo '<settings/>' >"$settings/settings.xml"
run_wine "$installed/uninstall.exe" /S "_?=$target" || fail "the uninstaller ended with $?"
settle "the uninstall"
rm -f "$installed/uninstall.exe" # it cannot remove itself while running in place
[ ! -e "$installed" ] || [ -z "$(ls -A "$installed")" ] || fail "left behind: $(ls -A "$installed")"
rmdir "$installed" 2>/dev/null || true
"$wine" reg query "$key" >/dev/null 2>&1 && fail "the Uninstall key is still there"
[ -f "$settings/settings.xml" ] || fail "the user's settings went with the program"
rm -rf "$settings"
echo "uninstall: the program's files and key are gone, the user's settings stay"

BUILD_DIR=$dir bash "$here/update-test.sh"
