#!/usr/bin/env bash
# The real program in a real window under Xvfb: a probe reaches a scratch
# drive, the About and instructions dialogs open and close, Escape ends it
# with exit code 0 and no settings file.
set -uo pipefail
. "$(dirname "$0")/../packaging/display.sh"
program=$1

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in Xvfb xdotool strace dbus-run-session; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install xvfb xdotool strace dbus-daemon)"
done
[ "$(id -u)" -eq 0 ] || skip "needs root to mount a scratch drive"

work=$(mktemp -d /tmp/nv-e2e-XXXXXX)
drive=$(mktemp -d /tmp/nvXXXX)
cleanup() {
    [ -n "${app:-}" ] && kill -- "-$app" 2>/dev/null
    stop_display
    umount "$drive" 2>/dev/null
    rm -rf "$work" "$drive"
}
trap cleanup EXIT
mount -t tmpfs -o size=1m tmpfs "$drive" || skip "cannot mount a tmpfs"

start_display "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# A session bus of its own: without one Qt would start one through
# dbus-launch (dbus-x11), a daemon that outlives the window. The bus stays
# outside strace, which follows the program and its threads only; a process
# group of their own, so that nothing stays when the test stops.
setsid dbus-run-session -- strace -f -qq -y -s 80 -e trace=openat,write,unlink,unlinkat -o "$work/trace" "$program" &
app=$!

main=$(timeout 60 xdotool search --sync --onlyvisible --name '^VORN$' | head -1)
[ -n "$main" ] || fail "no window titled VORN"
timeout 30 xdotool windowfocus --sync "$main"

title_is() {
    for _ in $(seq 300); do [ "$(xdotool getwindowname "$main")" = "$1" ] && return 0; sleep 0.1; done
    return 1
}

# Focus starts on Close; Shift+Tab reaches the drive list, once more Start Timer.
xdotool key --window "$main" shift+Tab ctrl+a BackSpace
xdotool type --window "$main" --delay 20 "$drive"
xdotool key --window "$main" shift+Tab space
title_is "VORN - Running..." || fail "title is '$(xdotool getwindowname "$main")', not 'VORN - Running...'"

# The probe runs on a worker thread: its last call may come after the title.
# Two minutes at most: under ThreadSanitizer and strace -f on a busy machine,
# it once came later than half a minute.
for _ in $(seq 1200); do grep -q "unlinkat([0-9]*<$drive>, \"VORN-" "$work/trace" && break; sleep 0.1; done
# Made and removed through a handle on the drive's directory (-y names it).
create=$(grep "openat([0-9]*<$drive>, \"VORN-[0-9]\{6\}\.txt\".* = [0-9]" "$work/trace")
[ -n "$create" ] || fail "no probe file created in $drive"
for flag in O_WRONLY O_CREAT O_EXCL O_NOFOLLOW O_DSYNC O_CLOEXEC 0600; do
    [[ $create == *$flag* ]] || fail "created without $flag: $create"
done
grep -q 'write([0-9]*<[^>]*>, "VORN test file, used for keeping drive spinning", 47) = 47' "$work/trace" \
    || fail "the 47-byte line was not written"
grep -q "unlinkat([0-9]*<$drive>, \"VORN-[0-9]\{6\}\.txt\", 0) = 0" "$work/trace" || fail "the probe file was not deleted"
[ -z "$(ls -A "$drive")" ] || fail "left behind: $(ls -A "$drive")"
echo "probe: $(grep -c "$drive/VORN" "$work/trace") calls on $drive, nothing left"

# The dialog's pictures, placed by the template: the maker's at (222, 110),
# the question mark at (139, 85) of 319 x 131 dialog units.
eval "$(xdotool getwindowgeometry --shell "$main")"
click_at() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
open_and_escape() {
    local name=$1 x=$2 y=$3
    local before; before=$(xdotool search --onlyvisible --name '.*' | wc -l)
    if [ "$x" = F1 ]; then xdotool key --window "$main" F1; else click_at "$x" "$y"; fi
    for _ in $(seq 300); do
        [ "$(xdotool search --onlyvisible --name '.*' | wc -l)" -gt "$before" ] && break; sleep 0.1
    done
    local now; now=$(xdotool search --onlyvisible --name '.*' | wc -l)
    [ "$now" -gt "$before" ] || fail "$name did not open"
    [ -z "$4" ] || xdotool search --onlyvisible --name "^$4\$" >/dev/null || fail "no window titled '$4'"
    xdotool key Escape
    for _ in $(seq 300); do
        [ "$(xdotool search --onlyvisible --name '.*' | wc -l)" -eq "$before" ] && break; sleep 0.1
    done
    [ "$(xdotool search --onlyvisible --name '.*' | wc -l)" -eq "$before" ] || fail "$name did not close on Escape"
    echo "$name: opened and closed"
}
# F1 opens the instructions from the keyboard; the question mark takes no focus.
open_and_escape "Instructions from F1" F1 - " "
open_and_escape "About" $((WIDTH * 222 / 319 + 20)) $((HEIGHT * 110 / 131 + 8)) "About VORN"
# The instructions' caption is blank: an empty one would show the program's name.
open_and_escape "Instructions" $((WIDTH * 139 / 319 + 12)) $((HEIGHT * 85 / 131 + 12)) " "

title_is "VORN - Running..." || fail "the main window changed its title"
timeout 30 xdotool windowfocus --sync "$main"
xdotool key --window "$main" Escape 2>/dev/null # the window may be gone before the key is up
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Escape did not end the program"
wait "$app"; rc=$?
app=
[ "$rc" -eq 0 ] || fail "exit code $rc"
settings=$(find "$XDG_CONFIG_HOME" -type f 2>/dev/null)
[ -z "$settings" ] || fail "settings left behind: $settings"
echo "ended with exit code 0, no settings file"
