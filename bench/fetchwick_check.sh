#!/usr/bin/env bash
# fetchwick's wall time for a check over ten up-to-date channels on 127.0.0.1 against ten plain curl
# runs in a shell loop, and its time from start to exit when nothing is newer.
# Usage: bench/fetchwick_check.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh x11-utils dbus-x11
scripts/build.sh -DQUORVANE_BUILD_BENCH=ON >/dev/null
runs=${1:-5}
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/srv" "$work/bin" "$work/tmp"
for i in $(seq 0 9); do echo '{"full_version": "1.0.0.0"}' > "$work/srv/channel$i.json"; done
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
            printf '{"cfg_file": "http://127.0.0.1:%s/channel%s.json"}' "$port" "$i"
        done
        printf ']}'
    } > "$XDG_DATA_HOME/fetchwick/fetchwick_config.json"
}
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
curl_loop() { for i in $(seq 0 9); do curl -f -L --max-time 60 "http://127.0.0.1:$port/channel$i.json" --output "$TEMP/c.json"; done; }

measure() { # $1: the Qt platform, as on a desktop (xcb, under Xvfb) or without a display (offscreen)
    export QT_QPA_PLATFORM=$1
    config 10
    ten=$(for _ in $(seq "$runs"); do ms "$work/bin/fetchwick"; done | median)
    loop=$(for _ in $(seq "$runs"); do ms curl_loop; done | median)
    config 1
    one=$(for _ in $(seq "$runs"); do ms "$work/bin/fetchwick"; done | median)
    echo "[$1] fetchwick, ten up-to-date channels: ${ten} ms (median of $runs)"
    echo "[$1] ten curl runs in a shell loop:      ${loop} ms"
    awk -v a="$ten" -v b="$loop" -v p="$1" 'BEGIN {printf "[%s] ratio: %.2fx (aim at most 1.2x)\n", p, a / b}'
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
