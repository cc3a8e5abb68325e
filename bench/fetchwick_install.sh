#!/usr/bin/env bash
# fetchwick from "download" pressed to the installer running, for a 600 MB signed installer served on
# 127.0.0.1, against the same done by hand: curl, sha256sum, gpgv, then starting it.
# Usage: bench/fetchwick_install.sh [runs] [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xdotool xvfb gnupg gpgv curl python3
scripts/build.sh >/dev/null
runs=${1:-3}
megabytes=${2:-600}
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/srv" "$work/bin" "$work/tmp" "$work/gnupg"
chmod 700 "$work/gnupg"
export GNUPGHOME=$work/gnupg
gpg --batch --passphrase '' --quick-generate-key "bench <bench@invalid>" ed25519 sign never 2>/dev/null
gpg --export >"$work/bin/fetchwick_keyring.gpg"
# The installer: a script that notes when it starts and ends before the padding that makes it large.
marker=$work/started
{
    printf '#!/bin/sh\ndate +%%s%%N > %s\nexit 0\n' "$marker"
    head -c "$((megabytes * 1024 * 1024))" /dev/zero
} >"$work/srv/setup.run"
chmod +x "$work/srv/setup.run"
gpg --batch --detach-sign --output "$work/srv/setup.run.sig" "$work/srv/setup.run"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/srv/channel.json" <<JSON
{ "program_name" : "bench", "full_version" : "2.0", "download_link" : "http://127.0.0.1:$port/setup.run",
  "sha256" : "$(sha256sum "$work/srv/setup.run" | cut -d' ' -f1)", "size" : $(stat -c %s "$work/srv/setup.run"),
  "serial" : 1, "expires" : "$(date -u -d '+1 day' +%Y-%m-%dT%H:%M:%SZ)", "channels" : [ { "name" : "stable" } ] }
JSON
gpg --batch --detach-sign --output "$work/srv/channel.json.sig" "$work/srv/channel.json"
(cd "$work/srv" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)
until curl -sf "http://127.0.0.1:$port/channel.json" >/dev/null; do sleep 0.1; done
cp build/bin/fetchwick "$work/bin/bench_updater"
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_DATA_HOME=$work/.local/share TEMP=$work/tmp
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
until xdotool getdisplaygeometry >/dev/null 2>&1; do sleep 0.1; done

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
by_hand() {
    rm -rf "$work/hand" && mkdir -p "$work/hand" && cd "$work/hand"
    local start
    start=$(now)
    curl -sf -o setup.run "http://127.0.0.1:$port/setup.run"
    curl -sf -o setup.run.sig "http://127.0.0.1:$port/setup.run.sig"
    sha256sum setup.run >/dev/null
    gpgv --keyring "$work/bin/fetchwick_keyring.gpg" setup.run.sig setup.run 2>/dev/null
    chmod +x setup.run && ./setup.run
    echo $((($(cat "$marker") - start) / 1000000))
    cd - >/dev/null
}
fetchwick_run() {
    rm -rf "$XDG_DATA_HOME" "$work/tmp"/* "$marker"
    mkdir -p "$XDG_DATA_HOME/bench_updater"
    printf '{"program_name": "bench", "full_version": "1.0", "channels": [{"name": "stable", "cfg_file": "http://127.0.0.1:%s/channel.json"}]}' \
        "$port" >"$XDG_DATA_HOME/bench_updater/bench_config.json"
    "$work/bin/bench_updater" >/dev/null 2>&1 &
    local updater=$! id start
    until id=$(xdotool search --onlyvisible --name 'update available' 2>/dev/null | head -1) && [ -n "$id" ]; do sleep 0.05; done
    start=$(now)
    xdotool windowfocus --sync "$id" key space
    until [ -s "$marker" ]; do sleep 0.01; done
    echo $((($(cat "$marker") - start) / 1000000))
    wait "$updater" || true
}
hand=$(for _ in $(seq "$runs"); do by_hand; done | median)
fw=$(for _ in $(seq "$runs"); do fetchwick_run; done | median)
echo "by hand (curl, sha256sum, gpgv, start), ${megabytes} MB: ${hand} ms (median of $runs)"
echo "fetchwick from download pressed to the installer running:    ${fw} ms"
awk -v a="$fw" -v b="$hand" 'BEGIN {printf "ratio: %.2fx (aim at most 1.0x)\n", a / b}'
