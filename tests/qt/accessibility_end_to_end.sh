#!/usr/bin/env bash
# The real program under Xvfb as a screen reader reads it through AT-SPI, on
# a session bus and an accessibility bus of its own.
set -uo pipefail
. "$(dirname "$0")/../packaging/display.sh"
program=$1
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install xvfb xdotool dbus)"
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || skip "no accessibility bus: $launcher is missing (apt-get install at-spi2-core)"
# Debian's Python, whatever python3 comes first on PATH: it has gi.
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null ||
    skip "no AT-SPI for Python (apt-get install python3-gi gir1.2-atspi-2.0)"

work=$(mktemp -d /tmp/nv-a11y-XXXXXX)
cleanup() {
    [ -n "${bus_launcher:-}" ] && kill "$bus_launcher" 2>/dev/null && wait "$bus_launcher" 2>/dev/null
    [ -s "$work/bus-pid" ] && kill "$(cat "$work/bus-pid")" 2>/dev/null
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

start_display "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus-pid" ||
    skip "no session bus could be started"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
"$launcher" --launch-immediately 2>"$work/launcher.log" &
bus_launcher=$!
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 ||
    skip "no accessibility bus could be started: $(cat "$work/launcher.log")"

# A running Start needs a drive the probe may write to: the one this
# directory lies on, where its root is writable (as root).
root=$(findmnt -n -o TARGET --target "$work" 2>/dev/null)
[ -n "$root" ] && [ -w "$root" ] && export DRIVE_OF_TEST=$work

/usr/bin/python3 "$here/atspi_window.py" "$program" || {
    status=$?
    echo "Xvfb on $DISPLAY said:"; cat "$work/xvfb.log"
    exit $status
}
