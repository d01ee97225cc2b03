#!/usr/bin/env bash
# norvane-signin.exe under Wine on Xvfb, in a Wine desktop whose notification
# area takes its icon. Started with nothing chosen, it opens "Choose drives…"
# at once; a screen reader reads each of its controls by name and role from
# another process (ACCESSIBLE-ITEMS), and Tab presses take the focus through
# them in order. The choice is made through the dialog's own controls from
# another process (CONTROL), which writes it and the Run value. A drive is probed (as
# root: a loop-mounted ext2 filesystem whose device's completed writes rise;
# otherwise a folder, the device part skipped with the reason). WM_CLOSE ends
# it; "wineboot", as a sign-in, starts it again from the Run value (where Wine
# runs no Run values it is started as the value says, and the test says so).
# The drive given another letter is still probed, the other volume put at its
# old letter never written. Its menu opens from the keyboard's message, and
# Its icon, taken away as a restarted Explorer has none, is there again once
# the taskbar's "made anew" message is broadcast.
# "Stop keeping drives awake at sign-in" (its S key) removes the Run value and
# ends it, the choice kept. A second start has the first open its dialog.
# Started with its drive unplugged, it raises one balloon for two checks.
# Usage: signin_end_to_end.sh CONTROL ACCESSIBLE-ITEMS [env VAR=VALUE...] WINE-LOADER PROGRAM
set -uo pipefail
. "$(dirname "$0")/../packaging/display.sh"
control=$1 items_exe=$2; shift 2
program=${*: -1}
wine=("${@:1:$#-1}")

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install xvfb xdotool)"
done
prefix=$(printf '%s\n' "${wine[@]}" | sed -n 's/^WINEPREFIX=//p')
[ -d "$prefix/dosdevices" ] || fail "no Wine prefix at '$prefix'"
server=("${wine[@]:0:${#wine[@]}-1}" "$(dirname "${wine[-1]}")/wineserver")
"${server[@]}" -k 2>/dev/null; "${server[@]}" -w 2>/dev/null

work=$(mktemp -d /tmp/nv-signin-e2e-XXXXXX)
ctl() { "${wine[@]}" "$control" "$@"; }
reg() { "${wine[@]}" reg "$@"; }
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
choice_key='HKCU\Software\Halvorix\Norvane'
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    for letter in w x; do rm -f "$prefix/dosdevices/$letter:"; done
    reg delete "$run_key" /v Norvane /f >/dev/null 2>&1
    reg delete "$choice_key" /f >/dev/null 2>&1
    reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
    "${server[@]}" -k 2>/dev/null
    if [ -n "${loop:-}" ]; then
        umount "$work/a" 2>/dev/null || umount -l "$work/a"
        losetup -d "$loop"
    fi
    stop_display
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
start_display "$work" 1024x768 || fail "no X display"
# The desktop, with its notification area, is chosen when the first process starts.
reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
reg delete "$run_key" /v Norvane /f >/dev/null 2>&1
reg delete "$choice_key" /f >/dev/null 2>&1

# The chosen drive a, and b, the other volume that will take a's letter.
mkdir -p "$work/a" "$work/b"
if [ "$(id -u)" -ne 0 ]; then
    reason="not root"
elif [ ! -e /dev/loop-control ] || ! command -v mkfs.ext2 >/dev/null; then
    reason="no /dev/loop-control or mkfs.ext2"
else
    reason=""
    truncate -s 8M "$work/a.img"
    loop=$(losetup --find --show "$work/a.img") || fail "losetup failed"
    mkfs.ext2 -q "$loop" && mount "$loop" "$work/a" || fail "could not mount ext2 on $loop"
fi
printf '1a2b3c4d' >"$work/a/.windows-serial"; printf 'NVTEST-A' >"$work/a/.windows-label"
printf '5e6f7a8b' >"$work/b/.windows-serial"; printf 'NVTEST-B' >"$work/b/.windows-label"
sync -f "$work/a"
writes() { awk '{ print $5 }' "/sys/block/${loop#/dev/}/stat"; }
# probed SINCE: a's folder changes (a probe file made and removed) after the
# state SINCE, and with a device its completed writes rise too.
state() { stat -c %.9Y "$work/a"; [ -n "$reason" ] || writes; }
probed() {
    local before=$1
    for _ in $(seq 150); do
        local now; now=$(stat -c %.9Y "$work/a")
        if [ "$now" != "$(head -1 <<<"$before")" ]; then
            [ -n "$reason" ] && return 0
            # Wine writes without O_SYNC: the bytes reach the device at writeback.
            for _ in $(seq 120); do
                [ "$(writes)" -gt "$(tail -1 <<<"$before")" ] && return 0
                sync -f "$work/a"; sleep 0.5
            done
            fail "the device's completed writes did not rise"
        fi
        sleep 1
    done
    return 1
}
[ -n "$reason" ] && echo "device part SKIPPED ($reason): a folder drive instead"

ctl define W "$work/a" || fail "could not define W:"
before=$(state)
"${wine[@]}" "$program" &
app=$!
ctl wait-window -t "Norvane at sign-in: choose drives" || fail "nothing chosen, and no Choose drives dialog"
# Every control the Tab key reaches, as a screen reader names it; then the
# focus the system holds for the dialog's thread after each real Tab press.
expected="Drives to keep awake|list
Minutes between checks|text
OK|push button
Cancel|push button"
seen=$(timeout 60 "${wine[@]}" "$items_exe" "Norvane at sign-in: choose drives" 1101 1102 1 2 2>&1 | tr -d '\r')
[ "$seen" = "$expected" ] || fail "Choose drives' names and roles read from outside:
$(diff <(echo "$expected") <(echo "$seen"))"
order=$(ctl tabs 4 | tr -d '\r')
[ "$order" = "1101 1102 1 2 1101" ] || fail "Tab took the focus through $order, not list, minutes, OK, Cancel, list"
echo "Choose drives read by name and role; Tab goes list, minutes, OK, Cancel"
ctl choose "NVTEST-A (W:)" 1 || fail "the choice was not taken"
expected="\"Z:$(tr / '\\\\' <<<"$program")\""
data=$(reg query "$run_key" /v Norvane 2>/dev/null | tr -d '\r' | sed -n 's/^ *Norvane *REG_SZ *//p')
[ "$data" = "$expected" ] || fail "Run value is '$data', not '$expected'"
reg query "$choice_key\\Drives\\0" /v Serial | tr -d '\r' | grep -q '0x1a2b3c4d' || fail "the choice lacks a's serial"
echo "chosen through the dialog: Run value $data"
probed "$before" || fail "W: was not probed"
if [ -n "$reason" ]; then echo "probed W: (a folder)"; else echo "probed W: (its device's completed writes rose)"; fi

ctl tray >/dev/null || fail "no notification area"
ctl key-select && ctl menu || fail "the icon's menu did not open from the keyboard's message"
ctl key Escape
echo "the icon's menu opened"
# Explorer restarted: its new notification area holds no icon until the
# companion hears the broadcast and adds it again.
ctl icon-gone || fail "the icon could not be taken away"
ctl taskbar-created && ctl icon-back || fail "the icon did not come back when the taskbar was made anew"
echo "the icon came back when the taskbar was made anew"
ctl close || fail "WM_CLOSE did not end it"
wait "$app"; rc=$?; app=
[ "$rc" -eq 0 ] || fail "it ended with $rc"

# A sign-in.
"${wine[@]}" wineboot
if ctl wait-window NorvaneSignIn; then
    echo "wineboot started it from the Run value"
else
    echo "wineboot ran no Run value: started as the value says"
    eval "command=($(tr '\\' / <<<"${data#\"Z:}" | sed 's/^/"/'))"
    "${wine[@]}" "${command[0]}" &
    app=$!
    ctl wait-window NorvaneSignIn || fail "not started from the Run value's data"
fi

# a moves to X:, b takes W:.
ctl undefine W "Z:$(tr / '\\\\' <<<"$work/a")" && ctl define X "$work/a" && ctl define W "$work/b" ||
    fail "could not move the letters"
b_before=$(ls -la --full-time "$work/b"; stat -c %.9Y "$work/b")
before=$(state)
probed "$before" || fail "a was not probed at its new letter X:"
[ "$(ls -la --full-time "$work/b"; stat -c %.9Y "$work/b")" = "$b_before" ] || fail "b, now at W:, was written"
echo "probed at X:; the other volume at W: untouched"

# Menu key, then S: Stop keeping drives awake at sign-in. The keys go in
# through the system's keyboard input (SendInput): with no window manager,
# Xvfb's keys reach no Wine window in front.
ctl key-select && ctl menu || fail "no menu"
ctl key s
ctl wait-gone NorvaneSignIn || fail "Stop keeping drives awake at sign-in did not end it"
reg query "$run_key" /v Norvane >/dev/null 2>&1 && fail "the Run value stayed"
reg query "$choice_key\\Drives\\0" /v VolumePath >/dev/null 2>&1 || fail "the choice was lost"
echo "Stop at sign-in: the Run value is gone, the choice kept"
[ -n "${app:-}" ] && { wait "$app"; app=; }

# One a user: a second start opens the first one's dialog and ends.
"${wine[@]}" "$program" &
app=$!
ctl wait-window NorvaneSignIn || fail "not started"
"${wine[@]}" "$program" || fail "the second start failed"
ctl wait-window -t "Norvane at sign-in: choose drives" || fail "the second start opened no dialog"
ctl cancel && ctl close || fail "could not end it"
wait "$app"; app=
echo "a second start opened the first one's Choose drives"

# a unplugged: its first check raises one balloon, and the next check, a
# minute on (the shortest interval, as chosen above), raises none.
ctl undefine X "Z:$(tr / '\\\\' <<<"$work/a")" || fail "could not take X: away"
"${wine[@]}" "$program" &
app=$!
ctl wait-window NorvaneSignIn || fail "not started"
seen=$(ctl balloons NVTEST-A 80 | tr -d '\r')
[ "$(grep -c 'not connected' <<<"$seen")" = 1 ] && [ "$(wc -l <<<"$seen")" = 1 ] ||
    fail "a drive not connected for two checks raised, not one balloon: '$seen'"
ctl close || fail "WM_CLOSE did not end it"
wait "$app"; app=
echo "a drive not connected for two checks raised one balloon: $seen"
