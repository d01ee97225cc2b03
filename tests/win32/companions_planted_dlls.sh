#!/usr/bin/env bash
# norvane-signin.exe and norvane-cli.exe run from a folder a stranger could
# write to (a download folder), beside DLLs of the names in planted-dlls.sh
# that leave a file when loaded, started from a folder of the same: the
# companion opens "Choose drives…" (the common controls and the shell) and
# is ended, norvane-cli.exe lists the drives (the shell's names). Neither
# may load a planted DLL.
# Usage: companions_planted_dlls.sh MARKER-DLL CONTROL [env VAR=VALUE...] WINE-LOADER SIGNIN CLI
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../packaging/display.sh"
. "$here/planted-dlls.sh"
marker=$1 control=$2; shift 2
signin=${*: -2:1} cli=${*: -1}
wine=("${@:1:$#-2}")

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install xvfb xdotool)"
done
prefix=$(printf '%s\n' "${wine[@]}" | sed -n 's/^WINEPREFIX=//p')
[ -d "$prefix/dosdevices" ] || fail "no Wine prefix at '$prefix'"
server=("${wine[@]:0:${#wine[@]}-1}" "$(dirname "${wine[-1]}")/wineserver")
"${server[@]}" -k 2>/dev/null; "${server[@]}" -w 2>/dev/null

work=$(mktemp -d /tmp/nv-planted-XXXXXX)
ctl() { "${wine[@]}" "$control" "$@"; }
reg() { "${wine[@]}" reg "$@"; }
choice_key='HKCU\Software\Halvorix\Norvane'
theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    reg delete "$choice_key" /f >/dev/null 2>&1
    reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
    reg add "$theme_key" /v ThemeActive /d 1 /f >/dev/null 2>&1
    "${server[@]}" -k 2>/dev/null
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
start_display "$work" 1024x768 || fail "no X display"

download=$work/download cwd=$work/cwd
plant_dlls "$marker" "$download" "$cwd" || fail "could not plant the DLLs"
cp "$signin" "$download/norvane-signin.exe" && cp "$cli" "$download/norvane-cli.exe" || fail "could not copy the programs"
launch=("${wine[@]:0:${#wine[@]}-1}" "WINEDLLOVERRIDES=$(planted_overrides)" "${wine[-1]}")
# Wine's own theming (uxtheme) loads msimg32 through a delayed import that
# ignores the process's DLL directories, where Windows honours them; without
# a theme it never does. The desktop gives the companion a notification area.
reg add "$theme_key" /v ThemeActive /d 0 /f >/dev/null 2>&1
reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
reg delete "$choice_key" /f >/dev/null 2>&1

# Nothing chosen: the companion opens its dialog at once.
(cd "$cwd" && exec "${launch[@]}" "$download/norvane-signin.exe") 2>"$work/signin.log" &
app=$!
ctl wait-window -t "Norvane at sign-in: choose drives" || fail "no Choose drives dialog"
ctl cancel && ctl close || fail "could not end the companion"
wait "$app"; app=

# A planted DLL that is loaded crashes it into Wine's debugger, which waits.
(cd "$cwd" && exec timeout 120 "${launch[@]}" "$download/norvane-cli.exe" --list) >"$work/list.out" 2>"$work/cli.log" ||
    fail "norvane-cli.exe --list exited with $?: $(cat "$work/cli.log")"
grep -q ':\\' "$work/list.out" || fail "norvane-cli.exe listed no drive: $(cat "$work/list.out")"

loaded=$(planted_dlls_loaded "$download" "$cwd")
[ -z "$loaded" ] || fail "planted DLLs were loaded: $loaded"
echo "norvane-signin.exe and norvane-cli.exe run from a folder with planted ${planted_names[*]}: none loaded"
