#!/usr/bin/env bash
# What an armed quorvane costs while it waits, over a stretch of time: its processor time and its
# wake-ups (context switches of all its threads), for a countdown, for each "when quiet" kind and
# for "when a program ends" by process id and by name among BENCH_PROCESSES (default 2000) other
# processes of the user, all armed side by side, each in its own home, on a private session bus (no
# player plays). Each is put against the countdown; the watch by name against the one by id.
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

# Processor time in clock ticks of process $1 (all its threads), and the context switches of all its
# threads that run now (a helper thread that ends takes its count along: the figure is a floor).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n}'; }

# The program waited for, under a name of its own, and the crowd it hides in.
cp "$(command -v sleep)" "$work/qv-bench-target"
"$work/qv-bench-target" 100000 &
target=$!
pids+=("$target")
crowd=${BENCH_PROCESSES:-2000}
for _ in $(seq "$crowd"); do
    sleep 100000 &
    pids+=("$!")
done

declare -A started_ticks started_switches
jobs=(countdown network processor playback battery ends_pid ends_name)
for job in "${jobs[@]}"; do
    home=$work/$job
    mkdir -p "$home/.config/quorvane" "$home/run"
    chmod 700 "$home/run"
    printf '<?xml version="1.0" encoding="utf-8"?>\n<channel><updates>0</updates></channel>\n' \
        >"$home/.config/quorvane/settings.xml"
    case $job in
    countdown) moment=(--in 1440) ;;
    ends_pid) moment=(--when-ends "$target") ;;
    ends_name) moment=(--when-ends qv-bench-target) ;;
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
printf '%-10s %12s %14s %12s   over %s s, %s other processes\n' kind "cpu ms" "wake-ups/min" "x countdown" "$seconds" "$crowd"
floor_wakes=
for job in "${jobs[@]}"; do
    pid_var=pid_$job
    pid=${!pid_var}
    [ -n "${started_ticks[$job]:-}" ] && kill -0 "$pid" 2>/dev/null && ! grep -q . "$work/$job.log" || continue
    cpu=$(( ($(ticks "$pid") - started_ticks[$job]) * 1000 / hz ))
    wakes=$(( ($(switches "$pid") - started_switches[$job]) * 60 / seconds ))
    [ "$job" = countdown ] && floor_wakes=$wakes
    ratio=$(awk -v w="$wakes" -v f="$floor_wakes" 'BEGIN { if (f > 0) printf "%.2f", w / f; else print "-" }')
    printf '%-10s %12s %14s %12s\n' "$job" "$cpu" "$wakes" "$ratio"
    eval "cpu_$job=$cpu wakes_$job=$wakes"
done
if [ -n "${wakes_ends_name:-}" ] && [ -n "${wakes_ends_pid:-}" ]; then
    awk -v nc="$cpu_ends_name" -v pc="$cpu_ends_pid" -v nw="$wakes_ends_name" -v pw="$wakes_ends_pid" \
        'BEGIN { printf "when a program ends, by name against by id: %s ms against %s ms of processor, %.2fx the wake-ups\n", nc, pc, (pw > 0 ? nw / pw : 0) }'
fi
