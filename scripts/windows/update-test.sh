#!/usr/bin/env bash
# The update flow end to end under wine, as a Windows user meets it: quorvane 1.4 installed by its
# setup starts fetchwick, which reads a channel on 127.0.0.1 naming a newer version; the test presses
# "download" in fetchwick's window; fetchwick downloads the signed setup, checks it with
# WinVerifyTrust, stops quorvane.exe and starts the setup, whose pages the test presses through; the
# newer quorvane.exe is in place afterwards; then the uninstaller, also by its pages. The channel is
# signed (CMS) by the package's own certificate, whose SHA-256 the package pins; one signed by another
# publisher of the same authority is refused. Its own wine prefix, with wine's real windows on Xvfb.
# Needs the signed package of scripts/windows/installer-test.sh and its signing variables.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
bash scripts/deps.sh wine64 xvfb xauth xdotool python3 osslsigncode nsis
: "${QUORVANE_WINDOWS_SIGN_CERT:?the certificate the package was signed with}"
dir=$(realpath -m "${BUILD_DIR:-build-windows}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
stage=$dir/package/quorvane-$version
setup=$dir/package/quorvane-setup-$version.exe
export WINEPREFIX=$dir/wineprefix-update WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
pids=()
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$log" ] && sed 's/^/  log: /' "$log" >&2
    exit 1
}
# Waits until every wine process has ended. One of ours that stays is a failure, named with its age
# and the windows still up; wine's own services that stay (explorer, services, winedevice) are named
# and ended, as they are not what is tested.
settle() {
    timeout 120 /usr/lib/wine/wineserver -w && return
    local left
    left=$(ps -eo pid,etimes,args | grep -iE '[.]exe|wine' | grep -v grep || true)
    echo "$left" >&2
    xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
    if echo "$left" | grep -qiE 'quorvane|fetchwick|uninstall|Au_[.]exe|setup'; then
        fail "wine did not settle after: $1"
    fi
    echo "only wine's own processes stayed after: $1; ended" >&2
    /usr/lib/wine/wineserver -k || true
    timeout 60 /usr/lib/wine/wineserver -w || fail "wine did not end after: $1"
}
# Waits up to $1 seconds for a visible window whose title matches $2 and prints its id.
window() {
    local deadline=$((SECONDS + $1)) id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.5
    done
    return 1
}

# The version resource's numbers (VS_FIXEDFILEINFO) and its strings, read or replaced.
fileversion() {
    perl -0777 -ne 'my $i = index($_, "\xBD\x04\xEF\xFE"); exit 1 if $i < 0;
        my ($ms, $ls) = unpack("VV", substr($_, $i + 8, 8));
        printf "%d.%d.%d.%d\n", $ms >> 16, $ms & 0xFFFF, $ls >> 16, $ls & 0xFFFF' "$1"
}
setfileversion() { # FILE OLD NEW (the same length: the strings are replaced in place)
    OLD=$2 NEW=$3 perl -0777 -pi -e 'my @v = split /\./, $ENV{NEW};
        my $fixed = pack("VVVV", ($v[0] << 16) | $v[1], ($v[2] << 16) | $v[3], ($v[0] << 16) | $v[1], ($v[2] << 16) | $v[3]);
        my $i = index($_, "\xBD\x04\xEF\xFE"); die "no version resource\n" if $i < 0;
        substr($_, $i + 8, 16) = $fixed;
        my ($old, $new) = map { join("\0", split //, $_) . "\0" } ($ENV{OLD}, $ENV{NEW});
        s/\Q$old\E/$new/g' "$1"
}

# The newer release: the same programs with a higher version in quorvane.exe's resource and in the
# shipped configuration, signed like a release.
newer=$(echo "$version" | tr 0-8 9)
[ "$newer" != "$version" ] || fail "no higher version of the same length than $version"
release=$work/quorvane-$newer
cp -r "$stage" "$release"
x86_64-w64-mingw32-strip -o "$release/quorvane.exe" "$dir/bin/quorvane.exe"
setfileversion "$release/quorvane.exe" "$version" "$newer"
[ "$(fileversion "$release/quorvane.exe")" = "$newer" ] || fail "the newer quorvane.exe says $(fileversion "$release/quorvane.exe")"
bash "$here/sign.sh" "$release/quorvane.exe"
sed -i "s/\"full_version\" : \"$version\"/\"full_version\" : \"$newer\"/" "$release/quorvane_config.json"
mkdir -p "$work/srv"
makensis -V2 -DVERSION="$newer" -DCOMPRESSOR=zlib -DSOURCE="$release" -DOUTFILE="$work/signed.exe" \
    -DSIGN="bash $here/sign.sh %1" "$PWD/dist/windows/quorvane.nsi"

# The channel, served on 127.0.0.1. offer FILE [CERT KEY]: the channel names FILE (as served), its
# size and hash, and is signed as docs/updates.md says, by the package's own certificate unless
# another is given; each offer raises the serial.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url=http://127.0.0.1:$port
serial=0
offer() {
    serial=$((serial + 1))
    cp "$1" "$work/srv/quorvane-setup-$newer.exe"
    printf '{"program_name": "quorvane", "full_version": "%s", "download_link": "%s/quorvane-setup-%s.exe", "file_name": "quorvane-setup-%s.exe", "size": %s, "sha256": "%s", "serial": %s, "expires": "%s", "channels": [{"name": "stable"}]}\n' \
        "$newer" "$url" "$newer" "$newer" "$(stat -c %s "$1")" "$(sha256sum "$1" | cut -d' ' -f1)" "$serial" \
        "$(date -u -d '+1 day' +%Y-%m-%dT%H:%M:%SZ)" >"$work/srv/channel.json"
    openssl cms -sign -binary -outform DER -in "$work/srv/channel.json" -signer "${2:-$QUORVANE_WINDOWS_SIGN_CERT}" \
        -inkey "${3:-$QUORVANE_WINDOWS_SIGN_KEY}" -out "$work/srv/channel.json.sig"
}
(cd "$work/srv" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)

# A display of its own, for wine's real windows.
for display in $(seq 90 120); do [ -e "/tmp/.X$display-lock" ] || break; done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:$display
until xdotool getdisplaygeometry >/dev/null 2>&1; do sleep 0.2; done

rm -rf "$WINEPREFIX"
timeout 300 "$wine" wineboot -i >/dev/null 2>&1
settle "creating the prefix"
user=$(id -un)
installed=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/quorvane
log=$WINEPREFIX/drive_c/users/$user/AppData/Local/fetchwick/update.log
timeout 120 "$wine" "$setup" /S || fail "the installer of $version ended with $?"
settle "installing $version"
[ "$(fileversion "$installed/quorvane.exe")" = "$version" ] || fail "quorvane $version is not installed"

# quorvane checks for updates at its start; fetchwick's channel is the test's.
mkdir -p "$WINEPREFIX/drive_c/users/$user/AppData/Local/quorvane" "$WINEPREFIX/drive_c/users/$user/AppData/Local/fetchwick"
printf '<?xml version="1.0" encoding="utf-8"?>\r\n<channel>\r\n  <updates>-1</updates>\r\n</channel>\r\n' \
    >"$WINEPREFIX/drive_c/users/$user/AppData/Local/quorvane/settings.xml"
sed "s|https://quorvane.example.org/channel.json|$url/channel.json|" "$installed/quorvane_config.json" \
    >"$WINEPREFIX/drive_c/users/$user/AppData/Local/fetchwick/quorvane_config.json"
grep -q "$url/channel.json" "$WINEPREFIX/drive_c/users/$user/AppData/Local/fetchwick/quorvane_config.json" ||
    fail "the shipped configuration names no channel to replace"

# Windows has curl; wine has not: the tests' stand-in takes its place on the search path.
export WINEPATH="Z:${dir//\//\\}\\tests\\curl-standin"
running() { pgrep -f 'Programs.quorvane.quorvane[.]exe' >/dev/null; }
# Starts quorvane, which starts fetchwick, and presses fetchwick's "download" (it has the focus: the
# keyboard presses it wherever the layout put it). fetchwick's window names the program it updates.
download() {
    "$wine" "$installed/quorvane.exe" >/dev/null 2>&1 &
    disown
    local form
    form=$(window 120 '^quorvane - update available$') || fail "fetchwick offered no update"
    window 30 '^Quorvane ' >/dev/null || fail "quorvane's window is not up"
    running || fail "quorvane.exe is not running"
    xdotool windowfocus --sync "$form" key space
}

# A setup changed after signing (the channel states its true hash): refused, and quorvane.exe, which
# would have been stopped for it, goes on running.
cp "$work/signed.exe" "$work/changed.exe"
printf 'X' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
offer "$work/changed.exe"
download
deadline=$((SECONDS + 120))
until grep -q 'Refused: .*refused: the signature does not verify' "$log" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "fetchwick did not refuse a changed setup"
    sleep 0.5
done
grep -q 'Installer verified, stopping' "$log" && fail "quorvane.exe was stopped for a refused setup"
running || fail "quorvane.exe was stopped for a refused setup"
pgrep -f "quorvane-setup-$newer[.]exe" >/dev/null && fail "a refused setup runs"
echo "update: a changed setup is refused by WinVerifyTrust; quorvane.exe goes on running"
/usr/lib/wine/wineserver -k
settle "the refused update"

# The signed setup, offered by a channel that another publisher of the same authority signed: the
# pin refuses the channel, so fetchwick only offers the web page; nothing is fetched or stopped.
: "${QUORVANE_WINDOWS_OTHER_CERT:?the certificate of a second publisher}"
offer "$work/signed.exe" "$QUORVANE_WINDOWS_OTHER_CERT" "$QUORVANE_WINDOWS_OTHER_KEY"
seen=$(wc -l <"$log")
"$wine" "$installed/quorvane.exe" >/dev/null 2>&1 &
disown
window 120 '^quorvane - update available$' >/dev/null || fail "fetchwick announced nothing"
tail -n +"$((seen + 1))" "$log" | grep -q 'Channel 0 signature: not valid, .*publisher that is not accepted' ||
    fail "a channel signed by another publisher was not refused"
tail -n +"$((seen + 1))" "$log" | grep -q 'Downloading from' &&
    fail "a setup was fetched for a channel of another publisher"
running || fail "quorvane.exe was stopped for a channel of another publisher"
echo "update: a channel signed by another publisher only points to the web page; nothing fetched, nothing stopped"
/usr/lib/wine/wineserver -k
settle "the other publisher's channel"

# The signed one: downloaded, verified, quorvane.exe stopped, the setup started.
offer "$work/signed.exe"
download
window 120 "^quorvane $newer Setup" >/dev/null || fail "fetchwick did not start the newer setup"
running && fail "quorvane.exe still runs while its setup does"
grep -q 'Installer verified, stopping: quorvane.exe' "$log" || fail "the log does not say quorvane.exe was stopped"
echo "update: quorvane $version started fetchwick; the signed $newer setup was verified, quorvane.exe stopped, the setup started"

# Presses Return in the window of title $1 until it is gone, as a user goes through an NSIS wizard's
# pages with their default buttons.
pressthrough() {
    local id
    id=$(window 60 "$1") || fail "no window '$1'"
    for _ in $(seq 60); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        xdotool windowfocus --sync "$id" key Return 2>/dev/null || true
        sleep 1
    done
    fail "the window '$1' stays"
}

# The setup's pages: the folder (the installed one), then install, then close.
pressthrough "^quorvane $newer Setup"
settle "the setup"
[ "$(fileversion "$installed/quorvane.exe")" = "$newer" ] ||
    fail "after the update quorvane.exe says $(fileversion "$installed/quorvane.exe")"
displayversion=$("$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\quorvane' /v DisplayVersion 2>/dev/null |
    tr -d '\r' | awk '$1 == "DisplayVersion" {print $3}')
[ "$displayversion" = "$newer" ] || fail "the Uninstall key says $displayversion"
echo "update: the setup's pages pressed through; quorvane.exe $newer is in place"

# The uninstaller by its pages too: confirm, then close. The program's files and key go, the user's
# settings stay.
settings=$WINEPREFIX/drive_c/users/$user/AppData/Local/quorvane/settings.xml
"$wine" "$installed/uninstall.exe" >/dev/null 2>&1 &
disown
pressthrough "^quorvane $newer Uninstall"
settle "the uninstall"
[ ! -e "$installed" ] || fail "left behind: $(ls -A "$installed")"
"$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\quorvane' >/dev/null 2>&1 &&
    fail "the Uninstall key is still there"
[ -f "$settings" ] || fail "the user's settings went with the program"
echo "update: the uninstaller's pages pressed through; the program is gone, the settings stay"
