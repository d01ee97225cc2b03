#!/usr/bin/env bash
# norvane-signin as a desktop has it, under Xvfb on a session bus of its own:
# a StatusNotifierWatcher as panels have it (tests/qt/sni_host.py) and dunst,
# a real notification server. The drives chosen in "Choose drives…" with the
# keyboard; a loop-mounted ext4 stick labelled DJ… whose completed
# writes rise; its tooltip and menu read and pressed over the bus as a host
# does; a second start; the stick swapped for another with the same label at
# its mount point: never written, and one notification over two failed
# checks; the chosen stick at a new mount point; "Exit"; the autostart entry run by dex as a desktop
# runs it; "Stop keeping drives awake at login"; then the XEmbed icon in
# trayer's tray, and no status-icon host at all.
set -uo pipefail
here=$(dirname "$0")
. "$here/../packaging/display.sh"
program=$1
host=(/usr/bin/python3 "$here/sni_host.py")

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
[ -x "$program" ] || fail "$program is not built"
for tool in Xvfb xdotool xwininfo dbus-run-session dbus-send dunst dunstctl dex trayer mkfs.ext4 mkfs.exfat mount.exfat-fuse; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install xvfb xdotool x11-utils dbus dunst dex trayer e2fsprogs exfatprogs exfat-fuse)"
done
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || skip "Debian's python3 has no dbus or gi (apt-get install python3-dbus python3-gi)"
[ "$(id -u)" -eq 0 ] || skip "needs root to loop-mount a stick"
[ -e /dev/loop-control ] || skip "no /dev/loop-control"

# A session bus of its own, for this script and all it starts.
if [ -z "${NV_SIGNIN_BUS:-}" ]; then
    NV_SIGNIN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d /tmp/nv-signin-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    stop_display
    for m in "$work/media/DJSTICK" "$work/media/DJSTICK1"; do umount "$m" 2>/dev/null; done
    [ -n "${loop:-}" ] && losetup -d "$loop"
    [ -n "${other:-}" ] && losetup -d "$other"
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/media/DJSTICK" "$work/media/DJSTICK1" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
choice="$XDG_CONFIG_HOME/norvane/choice.json"
entry="$XDG_CONFIG_HOME/autostart/com.halvorix.Norvane.SignIn.desktop"

# A label of this run's own: a stick another run left mounted (one killed
# at its timeout has no cleanup) or mounts beside it is never the one typed.
label=DJ$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)
truncate -s 16M "$work/stick.img"
mkfs.ext4 -q -L "$label" "$work/stick.img" || fail "mkfs.ext4"
loop=$(losetup --find --show "$work/stick.img") || skip "no free loop device"
mount "$loop" "$work/media/DJSTICK" || fail "could not mount $loop"
# writes [DEVICE]: the loop device's completed writes, the chosen stick's by default.
writes() { local d=${1:-$loop}; awk '{ print $5 }' "/sys/block/${d#/dev/}/stat"; }
# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
    local end=$((SECONDS + $1)); shift
    while [ "$SECONDS" -lt "$end" ]; do "$@" && return 0; sleep 0.1; done
    "$@"
}
writes_rise_from() { [ "$(writes)" -gt "$1" ]; }
nothing_left() { [ -z "$(ls -A "$1" | grep -v '^lost+found$')" ] || fail "left on the stick: $(ls -A "$1")"; }

start_display "$work" || fail "no Xvfb"
"${host[@]}" watcher "$work/items" >"$work/watcher.log" 2>&1 &
pids+=($!)
wait_for 30 grep -q ready "$work/watcher.log" || fail "the watcher did not start: $(cat "$work/watcher.log")"
dunst >"$work/dunst.log" 2>&1 &
pids+=($!)
has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$1" \
        2>/dev/null | grep -q true
}
wait_for 30 has_owner org.freedesktop.Notifications || fail "dunst took no bus name: $(cat "$work/dunst.log")"

dialog_title='^Norvane at login: choose drives$'
# The newest one: a closed dialog's window may still be listed a moment.
dialog() { timeout 60 xdotool search --sync --onlyvisible --name "$dialog_title" | tail -1; }
escape() { xdotool windowfocus --sync "$1" key Escape; }
no_dialog() { [ -z "$(xdotool search --onlyvisible --name "$dialog_title")" ]; }
item() { tail -1 "$work/items"; }
# The tooltip's drive line (Qt puts the whole tooltip in its title).
tooltip() { "${host[@]}" tooltip "$(item)" | sed -n 2p; }
menu() { "${host[@]}" menu "$(item)"; }
press() { "${host[@]}" press "$(item)" "$1" || fail "could not press $1"; }

# Started from the menu with nothing chosen: "Choose drives…". The stick
# picked by typing its name in the list, then 1 minute, then Enter.
QT_LOGGING_RULES="qt.qpa.dbusmenu=true" "$program" >"$work/first.log" 2>&1 &
app=$!
pids+=($app)
window=$(dialog)
[ -n "$window" ] || fail "no \"Choose drives…\" at the first start"
before=$(writes)
xdotool windowfocus --sync "$window"
xdotool type --window "$window" --delay 50 "$label"
xdotool key --window "$window" Tab ctrl+a
xdotool type --window "$window" 1
xdotool key --window "$window" Return
wait_for 30 no_dialog || fail "the dialog stayed open"
[ -f "$entry" ] || fail "OK wrote no autostart entry"
grep -q '"minutes": 1' "$choice" && grep -q "\"label\": \"$label\"" "$choice" || fail "the choice is $(cat "$choice")"
wait_for 60 writes_rise_from "$before" || fail "no write reached $loop"
nothing_left "$work/media/DJSTICK"
echo "chosen with the keyboard; $loop written"

# The icon as a panel reads it.
[ -s "$work/items" ] || fail "no StatusNotifierItem registered"
line_checked() { tooltip | grep -q "^$label ($work/media/DJSTICK) checked at [0-9][0-9]:[0-9][0-9]$"; }
wait_for 60 line_checked || fail "tooltip: $(tooltip)"
expected="$label ($work/media/DJSTICK) checked at ..:.. (off)
-
Choose drives…
Open Norvane
Stop keeping drives awake at login
-
Exit"
[ "$(menu | sed 's/at [0-9][0-9]:[0-9][0-9]/at ..:../')" = "$expected" ] || fail "menu:
$(menu)"
press "Choose drives…"
window=$(dialog)
[ -n "$window" ] || fail "\"Choose drives…\" pressed over dbusmenu opened nothing; log: $(grep -v -e AboutToShow -e getLayout -e GetLayout "$work/first.log" | tail -30); windows: $(xdotool search --name . getwindowname %@ 2>&1)"
escape "$window"
wait_for 30 no_dialog || fail "Escape did not close the dialog: $(xdotool search --onlyvisible --name "$dialog_title")"
echo "tooltip and menu over the bus; Choose drives… pressed"

# A second start opens the first one's dialog and ends.
"$program" >"$work/second.log" 2>&1 &
second=$!
wait_for 60 bash -c "! kill -0 $second 2>/dev/null" || fail "the second start did not end"
wait "$second" || fail "the second start ended with $?"
window=$(dialog)
[ -n "$window" ] || fail "the second start opened no dialog"
kill -0 "$app" || fail "the first one ended"
escape "$window"
wait_for 30 no_dialog || fail "Escape did not close the dialog: $(xdotool search --onlyvisible --name "$dialog_title")"
echo "second start: the first one's dialog"

# Swapped for another stick with the same label, at the same device name (as
# in the same port) and mounted where the chosen one was: the chosen one is
# not connected, one notification over two failed
# checks (a minute apart, so the second one's time differs from the
# first's), and the other stick is never written. exFAT: its FUSE process
# writes nothing of its own, where ext4's journal would.
umount "$work/media/DJSTICK" || fail "umount"
truncate -s 16M "$work/other.img"
LC_ALL=C.UTF-8 mkfs.exfat -L "$label" "$work/other.img" >/dev/null || fail "mkfs.exfat"
losetup -d "$loop" || fail "could not detach $loop"
other=$loop loop=
wait_for 30 losetup "$other" "$work/other.img" || fail "could not attach the other stick at $other"
mount.exfat-fuse "$other" "$work/media/DJSTICK" || fail "could not mount the other stick"
sync
other_before=$(writes "$other")
told() { dunstctl history | grep -c "\"data\" : \"Norvane: $label ($work/media/DJSTICK)\""; }
notified() { [ "$(told)" -ge 1 ]; }
wait_for 150 notified || fail "no notification in dunst: $(dunstctl history)"
first=$(tooltip)
[[ $first == "$label not connected at "* || $first == "$label ($work/media/DJSTICK) not connected at "* ]] \
    || fail "tooltip after the stick left: $first"
checked_again() { local t; t=$(tooltip); [ "$t" != "$first" ] && [[ $t == *" not connected at "* ]]; }
wait_for 150 checked_again || fail "no second check: $(tooltip)"
count=$(told)
[ "$count" -eq 1 ] || fail "$count notifications over two failed checks"
dunstctl history | grep -q "\"data\" : \"$label ($work/media/DJSTICK) not connected at [0-9:]*\"" \
    || fail "body: $(dunstctl history)"
sync
[ "$(writes "$other")" -eq "$other_before" ] || fail "the other $label was written: $other_before -> $(writes "$other")"
nothing_left "$work/media/DJSTICK"
umount "$work/media/DJSTICK" || fail "umount the other stick"
echo "swapped for another $label at $other: never written; one notification over two failed checks"

# The chosen stick back, at another device name and another mount point.
loop=$(losetup --find --show "$work/stick.img") || fail "could not attach the chosen stick again"

before=$(writes)
mount "$loop" "$work/media/DJSTICK1" || fail "could not mount $loop again"
line_moved() { tooltip | grep -q "^$label ($work/media/DJSTICK1) checked at"; }
wait_for 90 line_moved || fail "not checked at its new mount point: $(tooltip)"
writes_rise_from "$before" || fail "no write reached $loop at its new mount point"
nothing_left "$work/media/DJSTICK1"
echo "the stick at a new mount point is kept awake"

# Exit ends this session only: the entry stays.
press Exit
wait_for 30 bash -c "! kill -0 $app 2>/dev/null" || fail "Exit did not end it"
wait "$app" || fail "it ended with $? on Exit"
[ -f "$entry" ] || fail "Exit removed the autostart entry"

# At login, as a desktop starts it: dex runs the user's autostart entries.
: >"$work/items"
before=$(writes)
dex --autostart --search-paths "$XDG_CONFIG_HOME/autostart" >"$work/dex.log" 2>&1 || fail "dex: $(cat "$work/dex.log")"
wait_for 60 test -s "$work/items" || fail "the entry started nothing that registered: $(cat "$work/dex.log")"
wait_for 60 writes_rise_from "$before" || fail "started by dex, it wrote nothing to $loop"
no_dialog || fail "started at login with a choice, it opened its dialog"
pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID \
      "string:$(item | cut -d' ' -f1)" | awk '/uint32/ { print $2 }')
[ -n "$pid" ] && grep -qa -- '--login' "/proc/$pid/cmdline" || fail "not started with --login"
echo "started by dex from the autostart entry"

# Stop keeping drives awake at login: the entry goes and it ends.
press "Stop keeping drives awake at login"
wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "it did not end"
[ ! -e "$entry" ] || fail "the autostart entry stayed"
echo "stopped at login"

# No StatusNotifierWatcher: the XEmbed icon in trayer's tray.
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null
trayer --expand false >"$work/trayer.log" 2>&1 &
trayer=$!
pids+=($trayer)
"$program" --login >"$work/xembed.log" 2>&1 &
app=$!
pids+=($app)
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
# A window of its own that is no top-level window: one trayer took in.
embedded() {
    local w parent
    for w in $(xdotool search --pid "$app" 2>/dev/null); do
        parent=$(xwininfo -id "$w" -tree 2>/dev/null | awk '/Parent window id:/ { print $4 }')
        [ -n "$parent" ] && [ "$parent" != "$root" ] && return 0
    done
    return 1
}
wait_for 60 embedded || fail "no icon of its in trayer's tray: $(cat "$work/trayer.log" "$work/xembed.log")"
kill "$app"
wait "$app" 2>/dev/null
echo "XEmbed icon in trayer's tray"

# No host at all: started from the menu it opens its dialog, and keeps the stick awake.
kill "$trayer"
before=$(writes)
"$program" >"$work/nohost.log" 2>&1 &
app=$!
pids+=($app)
[ -n "$(dialog)" ] || fail "with no status-icon host, no dialog at a start from the menu"
wait_for 60 writes_rise_from "$before" || fail "with no status-icon host, nothing written to $loop"
echo "no status-icon host: dialog, and the stick kept awake"
echo "PASSED"
