#!/usr/bin/env bash
# "When idle" on a real Wayland session: headless sway (run as an unprivileged user when this runs as
# root: sway refuses root), a terminal that gets keys from wtype, and quorvane twice, with Qt on its
# Wayland plugin and with Qt on sway's Xwayland. A one-minute idle job must not fire during 90 s of
# typing into the terminal, and fires about a minute after the typing stops. Meanwhile a tray host
# (the stand-in's StatusNotifierWatcher on a private session bus) that starts 4 s after quorvane on
# Wayland still gets its icon.
#   wayland_idle.sh QUORVANE FAKE_LOGIN1
set -euo pipefail
quorvane=$1
fake=$2
for tool in sway wtype weston-terminal Xwayland; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    { echo "skipped: Qt's Wayland plugin (qt6-wayland) is not installed"; exit 77; }

dir=$(mktemp -d)
chmod 755 "$dir"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$dir"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # What they started in turn (quorvane's helpers, the bus) names this folder.
    pkill -f -- "$dir" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
# Every process of the test as that user, with nothing of the caller's session.
run() { "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$dir" LANG=C.UTF-8 "$@"; }
# In the background, with the program's own process id kept for the end.
run_bg() {
    local log=$1
    shift
    (exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$dir" LANG=C.UTF-8 "$@" >"$log" 2>&1) &
    pids+=($!)
}
run mkdir -m 700 "$dir/run"
# The build's programs, where that user may run them whatever the checkout's folders allow.
cp -r "$(dirname "$quorvane")" "$dir/bin"
cp "$fake" "$dir/bin/"
chmod -R a+rX "$dir/bin"
quorvane=$dir/bin/$(basename "$quorvane")
fake=$dir/bin/$(basename "$fake")
cat >"$dir/bus.conf" <<EOF
<busconfig><type>session</type><listen>unix:path=$dir/bus</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF
run_bg "$dir/bus.log" dbus-daemon --config-file="$dir/bus.conf" --nofork
bus=unix:path=$dir/bus
cat >"$dir/sway.conf" <<EOF
xwayland enable
exec sh -c 'echo "\$DISPLAY" > $dir/display.tmp && mv $dir/display.tmp $dir/display'
EOF
run_bg "$dir/sway.log" XDG_RUNTIME_DIR="$dir/run" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$dir/sway.conf"
for _ in $(seq 100); do [ -S "$dir/run/wayland-1" ] && [ -s "$dir/display" ] && break; sleep 0.1; done
[ -S "$dir/run/wayland-1" ] || { cat "$dir/sway.log"; echo "sway did not start"; exit 1; }
[ -s "$dir/display" ] || { cat "$dir/sway.log"; echo "sway started no Xwayland"; exit 1; }
wayland=$dir/run/wayland-1
display=$(cat "$dir/display")

# One quorvane per Qt plugin, each in folders of its own (one instance per runtime folder).
start_quorvane() {
    local plugin=$1 home=$dir/$1
    run mkdir -m 700 "$home" "$home/run"
    local session=()
    [ "$plugin" = wayland ] && session=(DBUS_SESSION_BUS_ADDRESS="$bus")
    run_bg "$home/log" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        "${session[@]}" WAYLAND_DISPLAY="$wayland" DISPLAY="$display" QT_QPA_PLATFORM="$plugin" \
        "$quorvane" --action run --file /usr/bin/touch --parameters "$dir/fired-$plugin" --idle 1 --no-warn --start
}
status_of() {
    local home=$dir/$1
    run XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        "$quorvane" --status 2>&1 || true
}
for _ in $(seq 100); do [ -S "$dir/bus" ] && break; sleep 0.1; done
start_quorvane wayland
start_quorvane xcb
run_bg "$dir/fake.log" "$fake" "$bus" "$dir/tray.log" --tray-watcher-after 4000
for plugin in wayland xcb; do
    for _ in $(seq 100); do status_of "$plugin" | grep -q "idle" && break; sleep 0.1; done
    status_of "$plugin" | grep -q "idle" || { cat "$dir/$plugin/log"; echo "quorvane ($plugin) armed nothing"; exit 1; }
done
armed=$(date +%s)

# The terminal opens last and so has the keyboard: input to another program, not to quorvane.
run_bg "$dir/terminal.log" XDG_RUNTIME_DIR="$dir/run" WAYLAND_DISPLAY="$wayland" weston-terminal
sleep 1
for _ in $(seq 30); do
    run XDG_RUNTIME_DIR="$dir/run" WAYLAND_DISPLAY="$wayland" wtype "typing "
    stopped=$(date +%s)
    for plugin in wayland xcb; do
        if [ -e "$dir/fired-$plugin" ]; then
            echo "FAIL: the idle job ($plugin) fired $(($(date +%s) - armed)) s after arming, while the user typed"
            exit 1
        fi
    done
    sleep 3
done
echo "typed for $((stopped - armed)) s; nothing fired"
if ! grep -q "RegisterStatusNotifierItem ." "$dir/tray.log" 2>/dev/null; then
    cat "$dir/wayland/log"
    echo "FAIL: the tray host that started 4 s after quorvane got no icon"
    exit 1
fi
echo "the late tray host got the icon"

for plugin in wayland xcb; do
    for _ in $(seq 900); do [ -e "$dir/fired-$plugin" ] && break; sleep 0.1; done
    [ -e "$dir/fired-$plugin" ] || { cat "$dir/$plugin/log"; echo "FAIL: the idle job ($plugin) never fired"; exit 1; }
    after=$(($(stat -c %Y "$dir/fired-$plugin") - stopped))
    echo "$plugin: fired $after s after the typing stopped"
    if [ "$after" -lt 55 ] || [ "$after" -gt 75 ]; then
        echo "FAIL: expected about a minute"
        exit 1
    fi
done
