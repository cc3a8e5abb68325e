#!/usr/bin/env bash
# fetchwick's wall time for a check over ten up-to-date signed channels on 127.0.0.1, as a release
# ships (a keyring beside it: each channel with its signature, checked by gpgv), against the same
# by hand in a shell loop (curl of the channel, curl of its signature, gpgv), and its time from start
# to exit when nothing is newer.
# Usage: bench/fetchwick_check.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh x11-utils dbus-x11
scripts/build.sh -DQUORVANE_BUILD_BENCH=ON >/dev/null
runs=${1:-5}
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/srv" "$work/bin" "$work/tmp"
# The publisher's key, and ten channels as a publisher signs them.
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg_batch() { gpg --batch --yes --pinentry-mode loopback --passphrase '' "$@" >/dev/null 2>&1; }
gpg_batch --quick-generate-key "bench <bench@invalid>" ed25519 sign never
gpg_batch --output "$work/bin/fetchwick_keyring.gpg" --export
expires=$(date -u -d '+30 days' +%Y-%m-%dT%H:%M:%SZ)
hash=$(printf x | sha256sum | cut -d' ' -f1)
for i in $(seq 0 9); do
    printf '{"full_version": "1.0.0.0", "program_name": "fetchwick", "sha256": "%s", "size": 1, "serial": 1, ' \
        "$hash" >"$work/srv/channel$i.json"
    printf '"expires": "%s", "channels": [{"name": "main"}]}' "$expires" >>"$work/srv/channel$i.json"
    gpg_batch --output "$work/srv/channel$i.json.sig" --detach-sign "$work/srv/channel$i.json"
done
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$work/srv" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
until curl -sf "http://127.0.0.1:$port/channel0.json" >/dev/null; do sleep 0.1; done

cp build/bin/fetchwick "$work/bin/fetchwick"
# With its catalogues and a language that has one, as quorvane starts it: a silent run must not read it.
cp -r build/bin/languages "$work/bin/"
export LANGUAGE=de
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_DATA_HOME=$work/.local/share TEMP=$work/tmp
config() { # $1: number of channels
    mkdir -p "$XDG_DATA_HOME/fetchwick"
    {
        printf '{"full_version": "1.0.0.0", "channels": ['
        for i in $(seq 0 $(($1 - 1))); do
            [ "$i" -gt 0 ] && printf ', '
            printf '{"cfg_file": "http://127.0.0.1:%s/channel%s.json", "name": "main"}' "$port" "$i"
        done
        printf ']}'
    } > "$XDG_DATA_HOME/fetchwick/fetchwick_config.json"
}
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The floor: what fetchwick does for each channel, by hand.
by_hand() {
    for i in $(seq 0 9); do
        curl -q -f -L --max-time 60 "http://127.0.0.1:$port/channel$i.json" --output "$TEMP/c.json"
        curl -q -f -L --max-time 60 "http://127.0.0.1:$port/channel$i.json.sig" --output "$TEMP/c.json.sig"
        gpgv --keyring "$work/bin/fetchwick_keyring.gpg" "$TEMP/c.json.sig" "$TEMP/c.json"
    done
}

measure() { # $1: the Qt platform, as on a desktop (xcb, under Xvfb) or without a display (offscreen)
    export QT_QPA_PLATFORM=$1
    config 10
    # What is measured is an accepted check: a refusal would skip the work.
    "$work/bin/fetchwick" >/dev/null 2>&1 || true
    if grep -a "Refused\|rror" "$XDG_DATA_HOME/fetchwick/update.log"; then
        echo "fetchwick did not accept the bench's channels" >&2
        exit 1
    fi
    ten=$(for _ in $(seq "$runs"); do ms "$work/bin/fetchwick"; done | median)
    loop=$(for _ in $(seq "$runs"); do ms by_hand; done | median)
    config 1
    one=$(for _ in $(seq "$runs"); do ms "$work/bin/fetchwick"; done | median)
    echo "[$1] fetchwick, ten up-to-date signed channels: ${ten} ms (median of $runs)"
    echo "[$1] floor, by hand (curl, curl, gpgv) x 10:    ${loop} ms"
    awk -v a="$ten" -v b="$loop" -v p="$1" 'BEGIN {printf "[%s] ratio to the floor: %.2fx (aim at most 1.05x)\n", p, a / b}'
    echo "[$1] fetchwick start to exit, nothing newer (one channel): ${one} ms"
}
measure offscreen
# The display connection a desktop run pays for, on an X server of the bench's own.
display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$server" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
until DISPLAY=$display xdpyinfo >/dev/null 2>&1 || ! kill -0 "$xvfb" 2>/dev/null; do sleep 0.1; done
# A desktop has a session bus; without one, libdbus would start one through dbus-launch at every run.
eval "$(dbus-launch --sh-syntax)"
trap 'kill "$server" "$xvfb" "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
DISPLAY=$display measure xcb
