#!/usr/bin/env bash
# The real norvane.exe under Wine on Xvfb, read and worked from another
# process as a screen reader does it (ACCESSIBLE-ITEMS): every control's name
# and role; every field's value read whole; both pictures pressed through
# their default action, named "Press", which comes back at once while the
# dialog it opens is up, and that dialog's text read by its name and whole;
# Start and Stop clicked, and both the status and the button's new name
# followed through the changes a screen reader listens for. Escape then ends
# the program with exit code 0.
# With --planted MARKER-DLL it runs as from a download folder: a copy of the
# program beside DLLs of the names in planted-dlls.sh that leave a file when
# loaded, started from a working directory that holds them too, and Wine
# told to take such a file before its own DLL. All of the above must still
# work, and no planted DLL may have been loaded.
# Usage: accessibility_end_to_end.sh [--planted MARKER-DLL] ACCESSIBLE-ITEMS [env VAR=VALUE...] WINE-LOADER PROGRAM
set -uo pipefail
here=$(dirname "$0")
. "$here/../packaging/display.sh"
. "$here/planted-dlls.sh"
marker=""
[ "$1" = --planted ] && { marker=$2; shift 2; }
items_exe=$(realpath "$1"); shift
program=$(realpath "${*: -1}")
wine=("${@:1:$#-1}")

skip() { echo "SKIPPED: $*"; exit 77; }
failed=0
fail() { echo "FAILED: $*"; failed=1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install xvfb xdotool)"
done
server=("${wine[@]:0:${#wine[@]}-1}" "$(dirname "${wine[-1]}")/wineserver")
work=$(mktemp -d /tmp/nv-wine-a11y-XXXXXX)
theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    [ -n "$marker" ] && "${wine[@]}" reg add "$theme_key" /v ThemeActive /d 1 /f >/dev/null 2>&1
    "${server[@]}" -k 2>/dev/null
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
"${server[@]}" -k 2>/dev/null; "${server[@]}" -w 2>/dev/null
start_display "$work"

cwd=$work
launch=("${wine[@]}")
if [ -n "$marker" ]; then
    download=$work/download cwd=$work/cwd
    plant_dlls "$marker" "$download" "$cwd" || { echo "FAILED: could not plant the DLLs"; exit 1; }
    cp "$program" "$download/norvane.exe" && program=$download/norvane.exe
    launch=("${wine[@]:0:${#wine[@]}-1}" "WINEDLLOVERRIDES=$(planted_overrides)" "${wine[-1]}")
    # Wine's own theming (uxtheme) loads msimg32 through a delayed import
    # that ignores the process's DLL directories, where Windows honours
    # them; without a theme it never does.
    "${wine[@]}" reg add "$theme_key" /v ThemeActive /d 0 /f >/dev/null 2>&1
fi
(cd "$cwd" && exec "${launch[@]}" "$program") 2>"$work/wine.log" &
app=$!
main=$(timeout 180 xdotool search --sync --onlyvisible --name '^VORN$' 2>/dev/null | head -1)
[ -n "$main" ] || { echo "FAILED: no window titled VORN"; cat "$work/wine.log"; exit 1; }

# items TITLE ARGS...: the helper on the dialog titled TITLE. It runs from a
# folder without planted DLLs, with Wine's own; a screen reader's query that
# does not come back in a minute has frozen the window.
items() { (cd "$work" && timeout 60 "${wine[@]}" "$items_exe" "$@" 2>&1 | tr -d '\r'); }

# Every control the Tab key or the mouse reaches, in template order.
expected="Close|push button
Status|text
Timer (mins):|text
Adjust Timer|slider
Start Timer|push button
About Norvane|push button
Choose drive to check:|combo box
VORN Instructions|push button"
seen=$(items VORN 2 1000 1003 1004 1007 1008 1012 1014)
[ "$seen" = "$expected" ] || fail "names and roles read from outside:
$(diff <(echo "$expected") <(echo "$seen"))"

# Every field's value, whole (the helper fails on a value short of the
# field's text).
# The drive list's edit, which has the focus in it, reads as the list.
seen=$(items VORN --values 1000 1003 1012 1012/Edit)
mapfile -t line <<<"$seen"
[ ${#line[@]} = 4 ] && [ "${line[0]}" = "Status|Idle" ] && [ "${line[1]}" = "Timer (mins):|3" ] &&
    [[ "${line[2]}" == "Choose drive to check:|"[A-Z]:\\?* ]] && [ "${line[3]}" = "${line[2]}" ] ||
    fail "the fields' values read from outside: $seen"

# The program's own windows: a nameless window as big as the screen, of no
# process, has shown up beside it, and the instructions dialog has no name either.
owner=$(xdotool getwindowpid "$main") || fail "the main window names no process"
visible() {
    xdotool search --onlyvisible --name '.*' 2>/dev/null | while read -r w; do
        [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$owner" ] && echo "$w"; done | sort
}
# press ID TITLE TEXT NAME: the picture's default action, named "Press",
# opens the dialog titled TITLE, whose text box TEXT is read by NAME and whole.
press() {
    local before dialog="" action text
    before=$(visible)
    # A call that ran the dialog's loop would not return while it is open.
    timeout 30 "${wine[@]}" "$items_exe" VORN --press "$1" >"$work/press.log" 2>&1 ||
        { fail "pressing item $1 failed or did not return: $(tr -d '\r' <"$work/press.log")"; return; }
    action=$(head -1 "$work/press.log" | tr -d '\r')
    [ "$action" = Press ] || fail "item $1's default action is named '$action'"
    for _ in $(seq 100); do
        dialog=$(comm -13 <(echo "$before") <(visible) | while read -r w; do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ] && echo "$w"; done | head -1)
        [ -n "$dialog" ] && break; sleep 0.2
    done
    [ -n "$dialog" ] || { fail "pressing item $1 opened no window titled '$2'"; return; }
    text=$(items "$2" --values "$3")
    [[ "$text" == "$4|"?* ]] || fail "the text of '$2' read from outside: ${text:0:200}"
    xdotool windowfocus --sync "$dialog" key Escape
    for _ in $(seq 300); do visible | grep -qx "$dialog" || break; sleep 0.1; done
    visible | grep -qx "$dialog" && fail "the dialog item $1 opened did not close on Escape"
    echo "item $1 pressed: '$2' opened and closed"
}
press 1008 "About VORN" 1010 "Terms of Use"
press 1014 "" 1016 "Instructions" # the instructions dialog has no title

# Browse (a hidden button, clicked by its message) opens the system's Open
# dialog, whose library the program loads only then; Escape closes it.
before=$(visible)
items VORN --post-click 1002 >/dev/null || fail "Browse's click could not be posted"
opened=""
for _ in $(seq 150); do
    opened=$(comm -13 <(echo "$before") <(visible) | while read -r w; do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Open ] && echo "$w"; done | head -1)
    [ -n "$opened" ] && break; sleep 0.2
done
if [ -n "$opened" ]; then
    xdotool windowfocus --sync "$opened" key Escape
    for _ in $(seq 300); do visible | grep -qx "$opened" || break; sleep 0.1; done
    visible | grep -qx "$opened" && fail "the Open dialog did not close on Escape"
    echo "Browse opened the Open dialog, and Escape closed it"
else
    fail "Browse opened no window titled Open"
fi

# Each click: the status's value change and the button's name change, read
# as the events come.
seen=$(items VORN --click-and-watch 1007 1000:value 1007:name)
mapfile -t line <<<"$seen"
[ ${#line[@]} = 2 ] && [ "${line[1]}" = "Stop Timer" ] &&
    grep -qxE 'Checking drive status\.\.\.|Drive checked at: [0-9]{2}:[0-9]{2}:[0-9]{2}' <<<"${line[0]}" ||
    fail "Start clicked, the status and the button announced: $seen"
[ "$(xdotool getwindowname "$main")" = "VORN - Running..." ] || fail "Start did not start the timer"
seen=$(items "VORN - Running..." --click-and-watch 1007 1000:value 1007:name)
[ "$seen" = "Stopped...
Start Timer" ] || fail "Stop clicked, the status and the button announced: $seen"
[ $failed -eq 0 ] && echo "names, roles, values, pictures and their texts, the status and the button read from outside"

xdotool windowfocus --sync "$main" key Escape
timeout 60 tail --pid="$app" -f /dev/null || fail "Escape did not end the program"
wait "$app"; status=$? app=
[ $status -eq 0 ] || fail "norvane.exe exited with $status after Escape"
# Wine's complaints about what our exe asked of it (the helper's own calls
# go to its log, not this one).
complaints=$(grep -E '^[0-9a-f:.]*(err|fixme):' "$work/wine.log" | tr -d '\r')
[ -z "$complaints" ] || fail "Wine complains about norvane.exe:
$complaints"
if [ -n "$marker" ]; then
    loaded=$(planted_dlls_loaded "$download" "$cwd")
    [ -z "$loaded" ] || fail "planted DLLs were loaded: $loaded"
    [ -z "$loaded" ] && echo "run from a folder with planted ${planted_names[*]}: none loaded"
fi
exit $failed
