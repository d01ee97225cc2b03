#!/usr/bin/env bash
# The real norvane.exe under Wine on Xvfb, driven as a person would: a drive
# letter mapped to a scratch directory is typed, the slider's keys move the
# minutes box along (read back by DIALOG-ITEMS), Start probes it, the About
# and instructions dialogs open from the pictures and the system menu, and
# Escape ends the program with exit code 0. Screenshots of the three dialogs
# go to SHOTS. Wine must load Common Controls 6 for it and say nothing about
# its activation context. As root with exfat-fuse, the program starts beside
# an exFAT drive whose FUSE process is stopped: its window must not wait for it.
# Usage: window_end_to_end.sh SHOTS DIALOG-ITEMS [env VAR=VALUE...] WINE-LOADER PROGRAM
set -uo pipefail
. "$(dirname "$0")/../packaging/display.sh"
. "$(dirname "$0")/../packaging/frozen_fuse.sh"
shots=$1 dialog_items=$2; shift 2
program=${*: -1}
wine=("${@:1:$#-1}")

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in Xvfb xdotool strace import; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install xvfb xdotool strace imagemagick)"
done
prefix=$(printf '%s\n' "${wine[@]}" | sed -n 's/^WINEPREFIX=//p')
[ -d "$prefix/dosdevices" ] || fail "no Wine prefix at '$prefix'"

work=$(mktemp -d /tmp/nv-wine-e2e-XXXXXX)
drive="$work/drive"
letter="$prefix/dosdevices/q:"
mkdir -p "$drive" "$shots"
# Wine's processes of the prefix belong to one X display: none may outlive it.
server=("${wine[@]:0:$#-2}" "$(dirname "${wine[-1]}")/wineserver")
"${server[@]}" -k 2>/dev/null; "${server[@]}" -w 2>/dev/null
cleanup() {
    [ -n "${frozen_pid:-}" ] && kill -CONT "$frozen_pid"
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    "${server[@]}" -k 2>/dev/null
    if [ -n "${frozen_dev:-}" ]; then
        umount "$work/frozen" 2>/dev/null || umount -l "$work/frozen"
        losetup -d "$frozen_dev"
    fi
    stop_display
    rm -f "$letter"
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
ln -sfn "$drive" "$letter"

start_display "$work" 1024x768

if [ "$(id -u)" -eq 0 ] && command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null \
    && [ -e /dev/loop-control ]; then
    truncate -s 16M "$work/frozen.img"
    frozen_dev=$(losetup --find --show "$work/frozen.img") || fail "losetup failed"
    mkdir "$work/frozen"
    mkfs.exfat "$frozen_dev" >/dev/null && mount.exfat-fuse "$frozen_dev" "$work/frozen" \
        || fail "could not mount an exFAT drive"
    frozen_pid=$(fuse_daemon "$work/frozen")
    [ -n "$frozen_pid" ] || fail "no exfat-fuse process for $work/frozen"
    # Continued and unmounted even if this script is killed.
    guard_fuse "$frozen_pid" "$work/frozen" "$frozen_dev"
    sync -f "$work/frozen"
    echo 3 >/proc/sys/vm/drop_caches
    kill -STOP "$frozen_pid"
    echo "beside an exFAT drive whose FUSE process is stopped: $work/frozen"
else
    echo "not root or no exfat-fuse: no stopped drive beside the program"
fi

# The manifest's errors and which comctl32 came, whatever the runner silenced.
channels=-all,err+actctx,fixme+actctx,err+sxs,fixme+sxs,+loaddll
strace -f -qq -s 80 -e trace=openat,write,pwrite64 -o "$work/trace" \
    "${wine[@]:0:${#wine[@]}-1}" WINEDEBUG=$channels "${wine[-1]}" "$program" 2>"$work/wine.log" &
app=$!

# A first start in a fresh prefix takes seconds.
main=""
for _ in $(seq 360); do
    main=$(xdotool search --onlyvisible --name '^VORN$' 2>/dev/null | head -1)
    [ -n "$main" ] && break; sleep 0.5
done
[ -n "$main" ] || fail "no window titled VORN"
if [ -n "${frozen_pid:-}" ]; then
    # Wine's own volume queries wait on it too, the probe's among them.
    kill -CONT "$frozen_pid"
    echo "the window opened while the exFAT drive's FUSE process was stopped"
fi
# focus WINDOW: gives WINDOW the keyboard, and waits until the server says so.
focus() { timeout 30 xdotool windowfocus --sync "$1" || fail "window $1 did not take the focus"; }
focus "$main"
import -window "$main" "$shots/main-idle.png"

title_is() {
    for _ in $(seq 100); do [ "$(xdotool getwindowname "$main")" = "$1" ] && return 0; sleep 0.1; done
    return 1
}

# The loader's verdict on the manifest, now that the window is up.
grep -E ':(err|fixme):(actctx|sxs):' "$work/wine.log" && fail "Wine complains about the activation context"
grep -iE 'loaded l".*comctl32\.dll"' "$work/wine.log" | grep -qiE 'winsxs(\\)+[^\\]*common-controls_6595b64144ccf1df_6\.0\.' ||
    fail "comctl32 was not loaded from Common Controls 6: $(grep -i 'comctl32' "$work/wine.log")"
echo "manifest: Common Controls 6 loaded, no complaint about the activation context"

# items TITLE ID...: what the running window's controls show.
items() { "${wine[@]}" "$dialog_items" "$@" 2>/dev/null | tr -d '\r'; }
# shows EXPECTED: the minutes box and the slider ("box position") come to EXPECTED.
shows() {
    local seen=""
    for _ in $(seq 50); do
        seen=$(items VORN 1003 1004 | paste -sd' ')
        [ "$seen" = "$1" ] && return 0; sleep 0.2
    done
    fail "minutes box and slider show '$seen', not '$1'"
}

# Focus starts on Close; Shift+Tab reaches the drive list with its text
# selected, once more Start Timer, once more the slider.
xdotool key --window "$main" shift+Tab
xdotool type --window "$main" --delay 30 'Q:\'
xdotool key --window "$main" shift+Tab shift+Tab
# The trackbar's own keys: Page Down, then End and Home, which it notifies
# with codes of their own; the box follows each.
shows "3 3"
for row in "Next|8" "End|30" "Home|1" "Right|2" "End|30"; do
    xdotool key --window "$main" "${row%|*}"
    shows "${row#*|} ${row#*|}"
done
echo "slider keys: the minutes box followed Page Down, End, Home and Right"
drive_changed=$(stat -c %y "$drive")
xdotool key --window "$main" Tab space
title_is "VORN - Running..." || fail "title is '$(xdotool getwindowname "$main")', not 'VORN - Running...'"

# Wine opens the file without O_SYNC whatever FILE_FLAG_WRITE_THROUGH asks,
# so here the file's effects are checked; that the bytes reach the device
# is proved by the Linux tests.
# Wine has several threads: strace may split a call into an unfinished part
# and its resumption, so the result is read from either.
# traced CALL RESULT TEXT...: a CALL whose arguments hold every TEXT returned RESULT.
traced() {
    awk -v call="$1" -v result="$2" -v texts="$(printf '%s\n' "${@:3}")" '
        BEGIN { n = split(texts, text, "\n") }
        function holds(   i) { for (i = 1; i <= n; i++) if (!index($0, text[i])) return 0; return 1 }
        index($0, " " call "(") && holds() {
            if ($0 ~ /<unfinished \.\.\.>$/) waiting[$1] = 1
            else if ($0 ~ "= " result "$") found = 1
            next
        }
        ($1 in waiting) && index($0, "<... " call " resumed>") {
            if ($0 ~ "= " result "$") found = 1
            delete waiting[$1]
        }
        END { exit !found }' "$work/trace"
}
# The probe runs on a worker thread: its calls may come after the title.
for _ in $(seq 300); do traced write 47 '"VORN test file' && [ -z "$(ls -A "$drive")" ] && break; sleep 0.1; done
# The file is made through a handle on Q:'s folder, so the folder's own time
# tells where it was made.
traced openat '[0-9]+' '/VORN-' O_CREAT || fail "no probe file created"
[ "$(stat -c %y "$drive")" != "$drive_changed" ] || fail "the probe file was not made on Q: ($drive)"
traced write 47 '"VORN test file, used for keeping drive spinning", 47' \
    || fail "the 47-byte line was not written"
[ -z "$(ls -A "$drive")" ] || fail "left behind: $(ls -A "$drive")"
echo "probe: created and wrote VORN-HHMMSS.txt on Q:, nothing left"
import -window "$main" "$shots/main-running.png"

# The pictures, placed by the template: the maker's at (222, 110), the
# question mark at (139, 85) of 319 x 131 dialog units.
eval "$(xdotool getwindowgeometry --shell "$main")"
# The program's own windows: a nameless window as big as the screen, of no
# process, has shown up beside it, and the instructions dialog has no name either.
owner=$(xdotool getwindowpid "$main") || fail "the main window names no process"
visible() {
    xdotool search --onlyvisible --name '.*' 2>/dev/null | while read -r w; do
        [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$owner" ] && echo "$w"; done | sort
}
open_and_escape() {
    local name=$1 title=$2 shot=$3; shift 3
    local before dialog=""
    before=$(visible)
    "$@"
    # The new window over the main one: the instructions dialog has no title.
    for _ in $(seq 100); do
        dialog=$(comm -13 <(echo "$before") <(visible) | while read -r w; do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$title" ] && echo "$w"; done | head -1)
        [ -n "$dialog" ] && break; sleep 0.2
    done
    [ -n "$dialog" ] || fail "$name did not open a window titled '$title'"
    focus "$dialog"
    [ -z "$shot" ] || import -window "$dialog" "$shots/$shot"
    xdotool key --window "$dialog" Escape
    for _ in $(seq 300); do visible | grep -qx "$dialog" || break; sleep 0.1; done
    visible | grep -qx "$dialog" && fail "$name did not close on Escape"
    echo "$name: opened and closed"
}
click_at() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
open_and_escape "About from the picture" "About VORN" about.png \
    click_at $((WIDTH * 222 / 319 + 20)) $((HEIGHT * 110 / 131 + 8))
open_and_escape "Instructions from the picture" "" instructions.png \
    click_at $((WIDTH * 139 / 319 + 12)) $((HEIGHT * 85 / 131 + 12))
# Wine's system menu holds an "About Wine" item of its own; ours is the last.
system_menu_about() {
    focus "$main"
    local before; before=$(visible)
    xdotool key alt+space
    # The menu is a window of its own: the keys go to it once it shows.
    for _ in $(seq 100); do [ "$(visible)" != "$before" ] && break; sleep 0.1; done
    [ "$(visible)" != "$before" ] || fail "the system menu did not open"
    xdotool key End Return
}
open_and_escape "About from the system menu" "About VORN" "" system_menu_about
# F1 anywhere in the window: the question mark takes no focus.
help_key() { focus "$main"; xdotool key F1; }
open_and_escape "Instructions from F1" "" "" help_key

title_is "VORN - Running..." || fail "the main window changed its title"
focus "$main"
xdotool key --window "$main" Escape 2>/dev/null # the window may be gone before the key is up
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Escape did not end the program"
wait "$app"; rc=$?
app=
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "ended with exit code 0; screenshots in $shots"
