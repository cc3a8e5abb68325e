#!/usr/bin/env bash
# What an armed quorvane costs while it waits, over a stretch of time: its processor time and its
# wake-ups (context switches of all its threads), for a countdown and for each "when quiet" kind,
# all armed side by side, each in its own home, on a private session bus (no player plays).
# Usage: bench/quiet_cost.sh [seconds, default 600]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
if [ -z "${BENCH_INNER:-}" ]; then
    scripts/deps.sh
    BUILD_TARGETS=quorvane scripts/build.sh >/dev/null
    BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # Gone before their homes are: a quorvane that ends writes its settings.
    for pid in "${pids[@]}"; do
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    done
    rm -rf "$work"
}
trap cleanup EXIT
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | head -2)
busaddress=$(echo "$bus" | sed -n 1p)
pids+=("$(echo "$bus" | sed -n 2p)")

# Processor time in clock ticks of process $1 (all its threads), and the context switches of its main
# thread, where its timers and sources wake it (a helper thread that ends would take its count along).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$1/status"; }

declare -A started_ticks started_switches
jobs=(countdown network processor playback battery)
for job in "${jobs[@]}"; do
    home=$work/$job
    mkdir -p "$home/.config/quorvane" "$home/run"
    chmod 700 "$home/run"
    printf '<?xml version="1.0" encoding="utf-8"?>\n<channel><updates>0</updates></channel>\n' \
        >"$home/.config/quorvane/settings.xml"
    case $job in
    countdown) moment=(--in 1440) ;;
    *) moment=(--when-quiet "$job") ;;
    esac
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run \
        DBUS_SESSION_BUS_ADDRESS=$busaddress build/bin/quorvane --hidden --action run --file /bin/true \
        "${moment[@]}" --no-warn --start >"$work/$job.log" 2>&1 &
    pids+=("$!")
    eval "pid_$job=$!"
done
sleep 5 # started and armed
for job in "${jobs[@]}"; do
    pid_var=pid_$job
    pid=${!pid_var}
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$job: ended ($(tr '\n' ' ' <"$work/$job.log"))"
        continue
    fi
    started_ticks[$job]=$(ticks "$pid")
    started_switches[$job]=$(switches "$pid")
done
sleep "$seconds"
# A kind refused at Start (no battery here) leaves its quorvane running unarmed: said, not measured.
for job in "${jobs[@]}"; do
    grep -q . "$work/$job.log" && echo "$job: $(tr '\n' ' ' <"$work/$job.log")"
done
hz=$(getconf CLK_TCK)
printf '%-10s %12s %14s   over %s s\n' kind "cpu ms" "wake-ups/min" "$seconds"
for job in "${jobs[@]}"; do
    pid_var=pid_$job
    pid=${!pid_var}
    [ -n "${started_ticks[$job]:-}" ] && kill -0 "$pid" 2>/dev/null && ! grep -q . "$work/$job.log" || continue
    cpu=$(( ($(ticks "$pid") - started_ticks[$job]) * 1000 / hz ))
    wakes=$(( ($(switches "$pid") - started_switches[$job]) * 60 / seconds ))
    printf '%-10s %12s %14s\n' "$job" "$cpu" "$wakes"
done
