#!/usr/bin/env bash
# Start time (launch to window mapped) and resident memory of quorvane against an empty Qt 6 window,
# under a private Xvfb. Usage: bench/startup.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${BENCH_INNER:-}" ]; then
    scripts/deps.sh
    command -v xdotool >/dev/null || { [ "$(id -u)" -eq 0 ] && apt-get install -y -qq xdotool >/dev/null || sudo apt-get install -y -qq xdotool >/dev/null; }
    scripts/build.sh -DQUORVANE_BUILD_BENCH=ON >/dev/null
    BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
runs=${1:-7}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/quorvane"
# An existing settings file without the updater, so that no message box or child process interferes.
cat > "$XDG_CONFIG_HOME/quorvane/settings.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<channel><updates>0</updates><rememberInputs>0</rememberInputs><warn>0</warn><action>0</action><file/><parameters/><scheduleType>one time</scheduleType><oneTimeHour>01</oneTimeHour><oneTimeMin>00</oneTimeMin><countDownMin>10</countDownMin><idleMin>10</idleMin><warnTimeOut>45</warnTimeOut><language>en</language></channel>
XML

# Waits until process $1 shows a window titled $2; gives up (and ends the bench) when it died or
# after 20 s.
await_window() {
    local since
    since=$(date +%s%N)
    # --sync polls only twice a second; this looks every 5 ms.
    until xdotool search --onlyvisible --name "$2" >/dev/null 2>&1; do
        if ! kill -0 "$1" 2>/dev/null || (( $(date +%s%N) - since > 20000000000 )); then
            echo "bench: no window \"$2\" from process $1" >&2
            kill "$1" 2>/dev/null || true
            exit 1
        fi
        sleep 0.005
    done
}

# Prints "milliseconds kilobytes" for one start of $1 (with arguments $3...) until a window titled
# $2 is visible.
measure() {
    local start end pid rss
    start=$(date +%s%N)
    "$1" "${@:3}" >/dev/null 2>&1 &
    pid=$!
    await_window "$pid" "$2"
    end=$(date +%s%N)
    sleep 0.3
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$(( (end - start) / 1000000 )) $rss"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

q_ms=(); q_kb=(); e_ms=(); e_kb=(); l_ms=(); l_kb=()
for _ in $(seq "$runs"); do
    read -r ms kb < <(measure build/bin/quorvane '^Quorvane ')
    q_ms+=("$ms"); q_kb+=("$kb")
    read -r ms kb < <(measure build/bench/bench_empty_window '^Empty Qt window$')
    e_ms+=("$ms"); e_kb+=("$kb")
    read -r ms kb < <(measure build/bench/bench_empty_window '^Labelled Qt window$' labelled)
    l_ms+=("$ms"); l_kb+=("$kb")
done
qm=$(printf '%s\n' "${q_ms[@]}" | median); qk=$(printf '%s\n' "${q_kb[@]}" | median)
em=$(printf '%s\n' "${e_ms[@]}" | median); ek=$(printf '%s\n' "${e_kb[@]}" | median)
lm=$(printf '%s\n' "${l_ms[@]}" | median); lk=$(printf '%s\n' "${l_kb[@]}" | median)
echo "quorvane start to window: ${qm} ms, resident memory: ${qk} kB (median of $runs)"
echo "empty Qt window:          ${em} ms, resident memory: ${ek} kB"
echo "labelled Qt window:       ${lm} ms, resident memory: ${lk} kB (a small form: text, five controls)"
awk -v a="$qm" -v b="$em" -v c="$qk" -v d="$ek" \
    'BEGIN {printf "ratio: start %.2fx (aim 1.2x), memory %.2fx (aim 1.3x)\n", a / b, c / d}'
awk -v a="$qm" -v b="$lm" -v c="$qk" -v d="$lk" \
    'BEGIN {printf "against the labelled window: start %.2fx, memory %.2fx\n", a / b, c / d}'

# Where one start spends its time (QUORVANE_STARTUP_TRACE marks), and --status against a running
# instance (aim: under 100 ms).
QUORVANE_STARTUP_TRACE=1 timeout 5 build/bin/quorvane 2>&1 | grep '^startup' || true
build/bin/quorvane >/dev/null 2>&1 &
pid=$!
await_window "$pid" '^Quorvane '
s_ms=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    build/bin/quorvane --status >/dev/null || true
    s_ms+=($(( ($(date +%s%N) - start) / 1000000 )))
done
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "quorvane --status against the running one: $(printf '%s\n' "${s_ms[@]}" | median) ms (median of $runs, aim 100 ms)"

# What an armed job costs at idle: the tray's tooltip is offered each second (a harmless job, ended
# before it is due). Without a tray host (plain Xvfb) the tooltip itself is not sent.
build/bin/quorvane --action run --file /bin/true --in 600 --start >/dev/null 2>&1 &
pid=$!
await_window "$pid" '^Quorvane '
sleep 2
cpu0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
wake0=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status")
sleep 30
cpu1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
wake1=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "armed at idle for 30 s: $(( (cpu1 - cpu0) * 1000 / $(getconf CLK_TCK) )) ms of CPU, $((wake1 - wake0)) wake-ups"
