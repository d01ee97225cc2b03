#!/usr/bin/env bash
# windows-installer.sh SOURCE_DIR PACKAGES_DIR VERSION WORK_DIR
# The Windows installer under Wine, as an administrator rolls it out: a silent
# install into a fresh prefix puts the program, its shortcut and its entry in
# the list of installed programs where Windows expects them; while the program
# runs, neither a silent uninstall nor a silent install over it changes
# anything, and they say so by their exit code (the install's, and the
# uninstall command the entry registers); the installed program starts and
# shows its window; the registered silent uninstall then exits 0, and with the
# restart that Windows needs to drop the uninstaller's copies in Temp,
# leaves the prefix's files and registry exactly as they were before. The
# sign-in companion comes with it: an upgrade over it running keeps its
# choice and Run value and starts it again; the uninstall ends it and
# removes both.
# The installer runs as from a download folder, and both installs and the
# last uninstall from a working directory, that hold DLLs of the names in
# planted-dlls.sh (the uninstall's Temp too), built here to leave a file
# when loaded, with Wine told to prefer them to its own: none may be loaded.
set -uo pipefail
. "$(dirname "$0")/display.sh"
. "$(dirname "$0")/../win32/planted-dlls.sh"
source_dir=$1 packages=$2 version=$3 work=$4

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; failed=1; }
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
for tool in "$wine" Xvfb xdotool makensis; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install wine64 xvfb xdotool nsis)"
done
setup=$packages/norvane-$version-setup.exe
zip=$packages/norvane-$version-win32.zip
for f in "$setup" "$zip"; do [ -f "$f" ] || { echo "FAILED: $f was not built"; exit 1; }; done

rm -rf "$work" && mkdir -p "$work"
# The program it carries is the one in the portable zip.
exe=$work/norvane.exe
unzip -p "$zip" norvane.exe >"$exe" && [ -s "$exe" ] || { echo "FAILED: no norvane.exe in $zip"; exit 1; }
# The installer is 32-bit, so that it runs on every Windows. Where this
# machine cannot run 32-bit code, the same script is built as a 64-bit
# installer of the 64-bit program and tested in its place.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "NOTE: this machine cannot run 32-bit x86 code (no wine32, or the kernel's IA-32 emulation is off):"
    echo "      testing the same installer script built for x86-64 instead of $setup"
    cmake -S "$source_dir" -B "$work/win64" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_TESTS=OFF \
          -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" >"$work/win64.log" 2>&1 &&
        cmake --build "$work/win64" --target norvane norvane_signin norvane-cli >>"$work/win64.log" 2>&1 ||
        { tail -20 "$work/win64.log"; echo "FAILED: the 64-bit norvane.exe"; exit 1; }
    setup=$work/norvane-$version-setup-x64.exe exe=$work/win64/bin/norvane.exe compiler=x86_64-w64-mingw32-g++-posix
    makensis -V2 -WX -DTARGET=amd64-unicode -DVERSION="$version" -DEXE="$exe" \
             -DSIGNIN_EXE="$work/win64/bin/norvane-signin.exe" -DCLI_EXE="$work/win64/bin/norvane-cli.exe" -DOUTFILE="$setup" "$source_dir/packaging/windows/norvane.nsi" || { echo "FAILED: makensis"; exit 1; }
fi

# The planted DLLs, of the installer's own architecture.
marker=$work/marker.dll
"${compiler:-i686-w64-mingw32-g++-posix}" -shared -static -O2 -o "$marker" "$source_dir/tests/win32/MarkerDll.cpp" ||
    { echo "FAILED: could not build the marker DLL"; exit 1; }
download=$work/download planted_cwd=$work/cwd
plant_dlls "$marker" "$download" "$planted_cwd" && cp "$setup" "$download/" && setup=$download/$(basename "$setup") ||
    { echo "FAILED: could not plant the DLLs"; exit 1; }

# Nothing reaches the host's desktop: Wine's menu builder would copy the
# shortcut into the home directory's menus.
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# in_prefix PATTERN: the processes of this prefix whose command line matches,
# never those of another test's Wine beside this one.
in_prefix() {
    local pid
    for pid in $(pgrep -f "$1"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
}
mkdir -p "$HOME"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    "$wineserver" -k 2>/dev/null
    stop_display
}
trap cleanup EXIT
start_display "$work"

# Runs a Windows program and waits until every process of the prefix is done,
# as the uninstaller hands its work to a copy of itself.
run() { "$wine" "$@"; local status=$?; "$wineserver" -w; return $status; }
# Leaves out the empty folder of the uninstaller's copy in Temp: Windows
# deletes the copy at restart but keeps its folder.
snapshot() {
    (cd "$WINEPREFIX/drive_c" && find . -printf '%y %P\n' | grep -v '/Temp/~nsu[^/]*\.tmp$' | sort) >"$work/files.$1"
    run regedit /E "$work/hkcu.$1" HKEY_CURRENT_USER
    run regedit /E "$work/hklm.$1" 'HKEY_LOCAL_MACHINE\Software'
}
start=$SECONDS
run wineboot -i >/dev/null 2>&1 || { echo "FAILED: wineboot"; exit 1; }
echo "fresh prefix: $((SECONDS - start)) s"
snapshot before

failed=0
start=$SECONDS
# planted COMMAND...: from the working directory with planted DLLs, which
# Wine takes before its own.
planted() { (cd "$planted_cwd" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$(planted_overrides)" "$@"); }
planted run "$setup" /S || fail "silent install exited with $?"
echo "silent install: $((SECONDS - start)) s"

user=$(id -un)
profile=$WINEPREFIX/drive_c/users/$user
dir=$profile/AppData/Local/Programs/Norvane
windir="C:\\users\\$user\\AppData\\Local\\Programs\\Norvane"
cmp -s "$exe" "$dir/norvane.exe" || fail "no norvane.exe in $dir, or not the one built"
[ -f "$dir/uninstall.exe" ] || fail "no uninstall.exe in $dir"
lnk="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Norvane.lnk"
[ -f "$lnk" ] || fail "no Start-menu shortcut $lnk"
[ -f "$dir/norvane-signin.exe" ] || fail "no norvane-signin.exe in $dir"
[ -f "$dir/norvane-cli.exe" ] || fail "no norvane-cli.exe in $dir"
[ -f "$(dirname "$lnk")/Norvane at sign-in.lnk" ] || fail "no Start-menu shortcut Norvane at sign-in.lnk"

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvane'
"$wine" reg query "$key" | tr -d '\r' >"$work/uninstall-entry.txt"
value() { awk -v n="$1" '$1 == n { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }' "$work/uninstall-entry.txt"; }
size_kib=$(( ($(stat -c %s "$dir/norvane.exe") + $(stat -c %s "$dir/norvane-signin.exe") + $(stat -c %s "$dir/norvane-cli.exe")
             + $(stat -c %s "$dir/uninstall.exe") + 1023) / 1024 ))
while IFS='|' read -r name expected; do
    [ "$(value "$name")" = "$expected" ] || fail "uninstall entry $name is '$(value "$name")', not '$expected'"
done <<ROWS
DisplayName|Norvane
DisplayVersion|$version
Publisher|Halvorix Audio Software
DisplayIcon|$windir\\norvane.exe,0
InstallLocation|$windir
UninstallString|"$windir\\uninstall.exe" _?=$windir
QuietUninstallString|"$windir\\uninstall.exe" /S _?=$windir
ROWS
estimated=$(( $(value EstimatedSize) ))
[ $((estimated - size_kib)) -ge -1 ] && [ $((estimated - size_kib)) -le 1 ] ||
    fail "EstimatedSize is $estimated KiB, the installed files take $size_kib KiB"

# The silent uninstall as package managers run it: the registered command line,
# a quoted program and its arguments (no spaces in them here).
quiet_uninstall() {
    local line prog
    line=$(value QuietUninstallString) prog=${line#\"} prog=${prog%%\"*}
    # shellcheck disable=SC2086
    "$wine" "$prog" ${line#\"$prog\" }
}
uninstaller_md5=$(md5sum <"$dir/uninstall.exe")

# The installed program, started from its Start-menu shortcut as the shell
# starts it: start.exe hands the link to ShellExecuteEx, which reads its
# target, arguments and working folder; /wait gives the program's exit code.
"$wine" start /wait /unix "$lnk" &
app=$!
# installed: the program's files, its shortcut and its entry, byte for byte.
# A reg.exe that could not run says nothing of the entry: it is said, with
# Wine's lines, and run again (once seen in a run beside a loaded machine:
# the entry's lines missing, and there again at the next look).
installed() {
    (cd "$dir" && find . -type f -exec md5sum {} + | sort) && md5sum "$lnk" || return
    local attempt entry status
    for attempt in 1 2 3; do
        entry=$("$wine" reg query "$key" 2>"$work/reg.err")
        status=$?
        [ "$status" -eq 0 ] && { printf '%s\n' "$entry"; return 0; }
        echo "reg query $key: exit status $status (attempt $attempt): $(cat "$work/reg.err")" >&2
    done
    return 1
}
# A first start in a fresh prefix takes long on a busy machine.
main=$(timeout 180 xdotool search --sync --onlyvisible --name '^VORN$' 2>/dev/null | head -1)
if [ -z "$main" ]; then
    fail "the Start-menu shortcut shows no window titled VORN"
else
    # The window's process is the installed program (Wine names it by its Windows path).
    started=$(tr '\0' ' ' <"/proc/$(xdotool getwindowpid "$main")/cmdline")
    [[ "${started,,}" == *"${windir,,}\\norvane.exe"* ]] || fail "the shortcut started '$started', not $windir\\norvane.exe"
    failed_before=$failed failed=0
    installed >"$work/installed.before"
    # NSIS's uninstaller hands its work to a copy of itself in Temp and returns
    # at once; the copy's verdict is seen in what it leaves.
    "$wine" "$windir\\uninstall.exe" /S
    for _ in $(seq 300); do [ -n "$(in_prefix 'Au_\.exe')" ] || break; sleep 0.2; done
    installed | diff "$work/installed.before" - || fail "uninstall /S while norvane.exe runs changed the installation"
    # Run in place, as registered, the uninstaller's exit code is its own.
    quiet_uninstall
    status=$?
    [ $status -ne 0 ] || fail "the registered silent uninstall while norvane.exe runs exited with 0"
    installed | diff "$work/installed.before" - || fail "the registered silent uninstall while norvane.exe runs changed the installation"
    planted "$wine" "$setup" /S
    status=$?
    [ $status -ne 0 ] || fail "install /S over a running norvane.exe exited with 0"
    installed | diff "$work/installed.before" - || fail "install /S over a running norvane.exe changed the installation"
    [ $failed -eq 0 ] && echo "norvane.exe running: silent uninstall and install changed nothing"
    failed=$((failed | failed_before))
fi
window_closes_on_escape "the installed norvane.exe"
"$wineserver" -w

# The installed norvane-cli.exe, run as a console user runs it, holds the
# installation as the window does.
"$wine" "$windir\\norvane-cli.exe" --interval 30 'C:\' >"$work/cli.out" 2>&1 &
cli=$!
for _ in $(seq 300); do grep -q 'C:\\' "$work/cli.out" && break; sleep 0.2; done
if ! grep -q 'C:\\' "$work/cli.out"; then
    fail "the installed norvane-cli.exe printed no check of C:\\: $(cat "$work/cli.out")"
else
    installed >"$work/installed.before"
    quiet_uninstall
    status=$?
    [ $status -ne 0 ] || fail "the registered silent uninstall while norvane-cli.exe runs exited with 0"
    installed | diff "$work/installed.before" - || fail "the registered silent uninstall while norvane-cli.exe runs changed the installation"
fi
kill "$cli" $(in_prefix 'norvane-cli\.exe') 2>/dev/null; wait "$cli" 2>/dev/null
"$wineserver" -w

# The sign-in companion with a choice and its Run value, as its dialog
# leaves them: an upgrade keeps both and starts it again; the uninstall
# ends it and removes both (the registry is compared below).
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
choice_key='HKCU\Software\Halvorix\Norvane'
"$wine" reg add "$choice_key\Drives\0" /v VolumePath /d '\\?\Volume{00000000-0000-0000-0000-000000000043}\' /f >/dev/null
"$wine" reg add "$choice_key" /v Minutes /t REG_DWORD /d 3 /f >/dev/null
"$wine" reg add "$run_key" /v Norvane /d "\"$windir\\norvane-signin.exe\"" /f >/dev/null
# Started by its Start-menu shortcut, as the user starts it.
"$wine" start /unix "$(dirname "$lnk")/Norvane at sign-in.lnk"
signin_running() { [ -n "$(in_prefix 'norvane-signin\.exe')" ]; }
for _ in $(seq 300); do signin_running && break; sleep 0.2; done
signin_running || fail "the shortcut Norvane at sign-in did not start the installed norvane-signin.exe"
# Not run(): the companion it starts again keeps running.
planted "$wine" "$setup" /S || fail "the upgrade over a running companion exited with $?"
"$wine" reg query "$choice_key\Drives\0" /v VolumePath >/dev/null 2>&1 || fail "the upgrade lost the choice"
"$wine" reg query "$run_key" /v Norvane >/dev/null 2>&1 || fail "the upgrade lost the Run value"
for _ in $(seq 300); do signin_running && break; sleep 0.2; done
signin_running || fail "the upgrade did not start the companion again"

start=$SECONDS
temp=$profile/Temp
plant_dlls "$marker" "$temp"
planted quiet_uninstall || fail "the registered silent uninstall exited with $?"
"$wineserver" -w
echo "silent uninstall: $((SECONDS - start)) s"
[ ! -e "$dir" ] || fail "$dir is still there after the uninstall: $(ls -A "$dir")"
signin_running && fail "the uninstall left norvane-signin.exe running"
# Run in place, the uninstaller cannot delete its own running file: it leaves
# that to a copy of itself in Temp, which Windows deletes at restart, as it
# does the copy that the plain uninstall.exe /S above ran from (in a folder of
# its own). The copy is there now, and gone after the restart.
loaded=$(planted_dlls_loaded "$download" "$planted_cwd" "$temp")
[ -z "$loaded" ] || fail "planted DLLs were loaded: $loaded"
for name in "${planted_names[@]}"; do rm -f "$temp/$name.dll"; done
copy=$(find "$temp" -maxdepth 1 -type f -exec md5sum {} + | grep -F "${uninstaller_md5%% *}")
[ -n "$copy" ] || fail "no copy of the uninstaller in $temp"
run wineboot -r >/dev/null 2>&1
snapshot after
diff "$work/files.before" "$work/files.after" || fail "files differ from before the install"
# A hive as text, without the font lists that Wine's GDI writes for each
# architecture the first time a program of it draws (the 32-bit installer,
# where the prefix has run no 32-bit program yet): Wine's, not the installer's.
hive_text() {
    iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' |
        awk 'BEGIN { RS = ""; ORS = "\n\n" } $0 !~ /^\[[^]\n]*\\CurrentVersion\\Fonts\]/'
}
for hive in hkcu hklm; do
    diff <(hive_text "$work/$hive.before") <(hive_text "$work/$hive.after") ||
        fail "$hive registry differs from before the install"
done

[ $failed -eq 0 ] && echo "installed, found, started and uninstalled without a trace: $(basename "$setup")"
exit $failed
