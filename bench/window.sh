#!/usr/bin/env bash
# What the window costs the machine next to its floor, a dialog with one
# label and one button in the default font: the Linux window under Xvfb, and
# norvane.exe under Wine (x86_64 Release) where MinGW-w64 and wine64 are
# installed. Prints markdown tables on standard output.
# Usage: window.sh STARTS IDLE_SECONDS [TIMER_SECONDS DRIVE_DIR DRIVE_DEVICE]
#   STARTS         start-ups of each program, interleaved
#   IDLE_SECONDS   both windows idle side by side, counting wake-ups
#   TIMER_SECONDS  then with the timer at 1 minute on DRIVE_DIR (a scratch
#                  drive at a short path, on DRIVE_DEVICE); 0 or absent: not run
# Builds into build-release/ (configured by bench/run.sh) and build-win-release/.
# OURS=PATH measures another build of the Linux window against the same floor;
# WIN_OURS=DIR another build's norvane.exe and norvane-signin.exe against theirs;
# WIN_BEFORE=DIR measures an earlier build's two exes beside ours, interleaved.
set -euo pipefail
cd "$(dirname "$0")/.."
starts_n=$1 idle_s=$2 timer_s=${3:-0} drive=${4:-} drive_dev=${5:-}
say() { echo "bench: $*" >&2; }

cmake --build build-release -j2 --target norvane floor_dialog controls_dialog first_frame >/dev/null
# A file just written has dirty pages in the cache, and smaps counts them as the
# mapping process's Private_Dirty: the measures begin with every binary on disk.
sync
bin=$PWD/build-release/bin
ours_bin=${OURS:-$bin/norvane}

work=$(mktemp -d /tmp/norvane-window-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -z "${wineserver:-}" ] || "${wineserver[@]}" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -br -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

. bench/stats.sh # stats, cell

# start NAME COMMAND...: starts COMMAND and waits for its first painted frame;
# sets app (its pid), watcher (first_frame's pid), map_ms, paint_ms and cpu_ms.
start() {
    local name=$1
    shift
    rm -f "$work/frame"
    "$bin/first_frame" "$work/frame" "$@" &
    watcher=$!
    pids+=("$watcher")
    for _ in $(seq 300); do [ -s "$work/frame" ] && break; sleep 0.1; done
    [ -s "$work/frame" ] || { say "$name never mapped a window"; exit 1; }
    read -r app map_ms paint_ms cpu_ms <"$work/frame"
    pids+=("$app")
    [ "$paint_ms" != "-1" ] || { say "$name never painted its window"; exit 1; }
}
stop() { kill "$app"; wait "$watcher" 2>/dev/null || true; }
memory() {
    awk '/^Rss:/ { r = $2 } /^Private_(Clean|Dirty):/ { p += $2 } /^Private_Dirty:/ { d = $2 }
         END { print r / 1024, p / 1024, d / 1024 }' "/proc/$1/smaps_rollup"
}
switches() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt/ { v += $2 } /^nonvoluntary_ctxt/ { n += $2 } END { print v, n }'; }

# measure_starts FILE NAME COMMAND... [-- NAME COMMAND...]...: STARTS start-ups
# of each program, in turn and in a rotating order, one row per start-up:
# who, round, Rss, private, Private_Dirty, map ms, paint ms, CPU ms, threads,
# mapped regions.
measure_starts() {
    local file=$1 i j n=0 arg
    shift
    local names=() commands=()
    for arg in "$@"; do
        if [ "$arg" = -- ]; then n=$((n + 1)); continue; fi
        if [ -z "${names[n]:-}" ]; then names[n]=$arg; else commands[n]+="$arg"$'\x1f'; fi
    done
    for ((i = 1; i <= starts_n; i++)); do
        for ((j = 0; j < ${#names[@]}; j++)); do
            local k=$(((i + j) % ${#names[@]})) cmd
            IFS=$'\x1f' read -r -a cmd <<<"${commands[k]}"
            start "${names[k]}" "${cmd[@]}"
            sleep "$settle" # let start-up finish before reading memory
            read -r rss priv dirty < <(memory "$app")
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "${names[k]}" "$i" "$rss" "$priv" "$dirty" \
                "$map_ms" "$paint_ms" "$cpu_ms" "$(ls /proc/"$app"/task | wc -l)" "$(wc -l <"/proc/$app/maps")" >>"$file"
            stop
        done
    done
}
# row FILE TEXT COLUMN DECIMALS: each program's column, then ours over each
# other program, start-up by start-up.
row() {
    local f=$1 text=$2 c=$3 d=$4 who line
    line="| $text |"
    for who in ${programs}; do
        line+=" $(awk -F'\t' -v p="$who" -v c="$c" '$1 == p { print $c }' "$f" | cell "$d") |"
    done
    for who in ${programs#ours }; do
        line+=" $(awk -F'\t' -v c="$c" -v p="$who" '{ v[$1, $2] = $c; n[$2] } END {
              for (i in n) if (v[p, i] > 0) print v["ours", i] / v[p, i] }' "$f" | cell 2) |"
    done
    echo "$line"
}
start_rows() {
    row "$1" "resident (Rss), MiB" 3 1
    row "$1" "private (Private_Clean + Private_Dirty), MiB" 4 1
    row "$1" "of which Private_Dirty, MiB" 5 1
    row "$1" "start to window mapped, ms" 6 0
    row "$1" "start to first painted frame, ms" 7 0
    row "$1" "processor time to the first painted frame, ms" 8 1
    row "$1" "threads" 9 0
    row "$1" "mapped regions (/proc/PID/maps)" 10 0
}

# ------------------------------------------------------------- Linux window
settle=1
say "Linux window: $starts_n start-ups of it and of the floor under Xvfb, interleaved"
programs="ours controls floor"
measure_starts "$work/linux.tsv" ours "$ours_bin" -- controls "$bin/controls_dialog" -- floor "$bin/floor_dialog"

# Both programs side by side, in slices of at most 10 s.
watch_switches() {
    local name=$1 left=$2 s=0 slice ov on fv fn ov2 on2 fv2 fn2
    read -r ov on < <(switches "$ours") && read -r fv fn < <(switches "$floor")
    while ((left > 0)); do
        slice=$((left < 10 ? left : 10)) left=$((left - slice)) s=$((s + 1))
        sleep "$slice"
        read -r ov2 on2 < <(switches "$ours") && read -r fv2 fn2 < <(switches "$floor")
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$s" $((ov2 - ov)) $((on2 - on)) $((fv2 - fv)) $((fn2 - fn)) >>"$work/switches.tsv"
        ov=$ov2 on=$on2 fv=$fv2 fn=$fn2
    done
}
start floor "$bin/floor_dialog"; floor=$app floor_watcher=$watcher
start ours "$ours_bin"; ours=$app ours_watcher=$watcher
sleep 2
say "wake-ups: $idle_s s idle"
watch_switches idle "$idle_s"

if ((timer_s > 0)); then
    # Focus starts on Close; Shift+Tab reaches the drive box, then Start Timer,
    # then the slider, whose Home is 1 minute; Tab goes back to Start Timer.
    win=$(xdotool search --onlyvisible --pid "$ours" --name '^VORN$' | head -1)
    xdotool windowfocus "$win"; sleep 0.5
    xdotool key --window "$win" shift+Tab ctrl+a BackSpace
    xdotool type --window "$win" --delay 20 "$drive"
    xdotool key --window "$win" shift+Tab shift+Tab Home Tab space
    sleep 1
    title=$(xdotool getwindowname "$win")
    [ "$title" = "VORN - Running..." ] || { say "the timer did not start: title '$title'"; exit 1; }
    # The start itself probes at once; the first tick comes about 60 s later.
    sleep 4
    say "wake-ups: $timer_s s with the timer at 1 minute"
    dw0=$(awk '{ print $5 }' "/sys/block/${drive_dev#/dev/}/stat")
    watch_switches timer "$timer_s"
    dw1=$(awk '{ print $5 }' "/sys/block/${drive_dev#/dev/}/stat")
fi
kill "$ours" "$floor"
wait "$ours_watcher" "$floor_watcher" 2>/dev/null || true

swcol() { awk -F'\t' -v w="$1" -v c="$2" '$1 == w { print $c }' "$work/switches.tsv"; }
total() { swcol "$1" "$2" | awk '{ t += $1 } END { print t + 0 }'; }
# switch_row WINDOW TEXT OURS_COLUMN OTHER_COLUMN [controls]: the other
# program idle beside ours is the floor, or with "controls" the same controls alone.
switch_row() {
    local ot ft o f r
    ot=$(total "$1" "$3") ft=$(total "$1" "$4")
    o="$ot; per 10 s $(swcol "$1" "$3" | cell 0)" f="$ft; per 10 s $(swcol "$1" "$4" | cell 0)"
    r=$(awk -v a="$ot" -v b="$ft" 'BEGIN { print b ? sprintf("%.2f", a / b) : "-" }')
    if [ "${5:-}" = controls ]; then
        echo "| context switches, $2 | $o | $f | - | $r | - |"
    else
        echo "| context switches, $2 | $o | - | $f | - | $r |"
    fi
}

echo "## The Linux window under Xvfb, $starts_n start-ups each, interleaved"
echo
echo "| measure | ours ($ours_bin) | the same controls alone | floor (one label, one button) | ours / the same controls | ours / floor |"
echo "| --- | --- | --- | --- | --- | --- |"
start_rows "$work/linux.tsv"
switch_row idle "$idle_s s idle, voluntary" 3 5
switch_row idle "$idle_s s idle, involuntary" 4 6
if ((timer_s > 0)); then
    switch_row timer "$timer_s s, timer at 1 min, voluntary" 3 5
    switch_row timer "$timer_s s, timer at 1 min, involuntary" 4 6
fi
echo
echo "Targets: resident and Private_Dirty at most 1.05 × the floor, processor time to the first"
echo "frame at most 1.10 ×, no voluntary context switch while idle. The same controls alone"
echo "(bench/controls_dialog) is the main dialog built from its template by the same builder,"
echo "banner included, with no drive list, no names, no timer: the part of the cost that is"
echo "the controls', and Qt's for them, not the program's. Memory: /proc/PID/smaps_rollup"
echo "(all threads) 1 s after the first painted frame, each program alone. Private_Clean is mostly"
echo "library code no other process maps at that moment; Private_Dirty is what the process alone"
echo "has written. bench/first_frame forks the program, polls the centre of its first mapped window"
echo "until a pixel is no longer the black of Xvfb -br, and reads the program's processor clock"
echo "(clock_getcpuclockid: every thread, ended ones too) right then. Context switches: the sum"
echo "of /proc/PID/task/*/status, both programs side by side; the floor stays idle throughout."
((timer_s == 0)) || echo "The scratch drive completed $((dw1 - dw0)) write requests during the timer window (0: no tick fell in it)."
echo

# ----------------------------------------------------------- Windows window
wine64=$(command -v /usr/lib/wine/wine64 wine64 | head -1 || true)
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ -z "$wine64" ]; then
    echo "The Windows window: not measured (apt-get install g++-mingw-w64-x86-64 wine64)."
    exit 0
fi
say "building norvane.exe and its floor (x86_64 Release) into build-win-release/"
[ -f build-win-release/CMakeCache.txt ] ||
    cmake -S . -B build-win-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_TESTS=OFF \
          -DNORVANE_BUILD_BENCH=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-win-release -j2 --target norvane norvane_signin win32_floor win32_controls win32_tray >/dev/null
wbin=$PWD/build-win-release/bin
ours_wbin=${WIN_OURS:-$wbin}
export WINEPREFIX=$PWD/build-win-release/wineprefix WINEDEBUG=-all
wineserver=("$(dirname "$wine64")/wineserver")
# A prefix made before the first start and a server that stays: neither
# program pays for them.
mkdir -p "$WINEPREFIX"
"${wineserver[@]}" -p
"$wine64" wineboot -i >/dev/null 2>&1
say "Windows window: $starts_n start-ups of it, of the same controls alone and of the floor under Wine, interleaved"
# The names of the drives come in on workers after the first frame: 2 s.
settle=2
before=()
[ -z "${WIN_BEFORE:-}" ] || before=(-- before "$wine64" "$WIN_BEFORE/norvane.exe")
programs="ours${WIN_BEFORE:+ before} controls floor"
measure_starts "$work/wine.tsv" ours "$wine64" "$ours_wbin/norvane.exe" "${before[@]}" \
    -- controls "$wine64" "$wbin/win32_controls.exe" -- floor "$wine64" "$wbin/win32_floor.exe"
# Idle side by side with the same controls alone, in that one's place.
start controls "$wine64" "$wbin/win32_controls.exe"; floor=$app floor_watcher=$watcher
start ours "$wine64" "$ours_wbin/norvane.exe"; ours=$app ours_watcher=$watcher
sleep 2
say "wake-ups under Wine: $idle_s s idle"
watch_switches wine-idle "$idle_s"
kill "$ours" "$floor"
wait "$ours_watcher" "$floor_watcher" 2>/dev/null || true

kib() { [ -f "$1" ] && echo $(($(stat -c %s "$1") / 1024)) || echo "-"; }
ratio() { [ -f "$1" ] && [ -f "$2" ] && awk -v a="$(stat -c %s "$1")" -v b="$(stat -c %s "$2")" 'BEGIN { printf "%.2f", a / b }' || echo "-"; }
# The 32-bit floors are built beside the norvane.exe scripts/test.sh built, as that one is.
if [ -f build-win32/bin/norvane.exe ]; then
    cmake -S . -B build-win32 -DNORVANE_BUILD_BENCH=ON >/dev/null &&
        cmake --build build-win32 -j2 --target win32_floor win32_controls win32_tray >/dev/null ||
        say "the i686 floors did not build"
fi
echo "## norvane.exe under Wine (x86_64 Release, wine64), $starts_n start-ups each, interleaved"
echo
if [ -n "${WIN_BEFORE:-}" ]; then
    # Its own table: the rows below have no column for it.
    echo "| measure | ours (norvane.exe) | before ($WIN_BEFORE/norvane.exe) | the same controls alone (win32_controls.exe) | floor (win32_floor.exe) | ours / before | ours / the same controls | ours / floor |"
    echo "| --- | --- | --- | --- | --- | --- | --- | --- |"
    start_rows "$work/wine.tsv"
    echo
fi
echo "| measure | ours (norvane.exe) | the same controls alone (win32_controls.exe) | floor (win32_floor.exe) | ours / the same controls | ours / floor |"
echo "| --- | --- | --- | --- | --- | --- |"
[ -n "${WIN_BEFORE:-}" ] || start_rows "$work/wine.tsv"
# Beside the same controls alone, which stays idle throughout.
switch_row wine-idle "$idle_s s idle, voluntary" 3 5 controls
switch_row wine-idle "$idle_s s idle, involuntary" 4 6 controls
size_row() {
    local width=$1 dir=$2
    if [ -f "$dir/norvane.exe" ]; then
        echo "| size $width Release, KiB | $(kib "$dir/norvane.exe") | $(kib "$dir/win32_controls.exe")" \
             "| $(kib "$dir/win32_floor.exe") | $(ratio "$dir/norvane.exe" "$dir/win32_controls.exe")" \
             "| $(ratio "$dir/norvane.exe" "$dir/win32_floor.exe") |"
    else
        echo "| size $width Release | not measured: $dir is not built (scripts/test.sh windows) | | | | |"
    fi
}
size_row x86_64 "$wbin"
size_row "i686 (build-win32/, as scripts/test.sh builds it)" build-win32/bin
echo
echo "All three exes: MinGW-w64, static, -Os, the same flags; each must stay under 512 KiB. The same"
echo "controls alone (bench/win32_controls.cpp) is norvane.exe's main dialog from its own resources"
echo "(template, bitmaps, icon, manifest with Common Controls 6 and the UTF-8 code page), written by"
echo "the same generator, with a dialog procedure that does nothing. The floor is a"
echo "dialog from a template in memory, in the dialog font, without Common Controls 6. Memory and"
echo "time are of the program's own Wine process (wineserver and the prefix's services run before"
echo "the first start and are shared); the processor time at the first frame includes Wine's own"
echo "start-up in that process."
echo

# ------------------------------------------------------ the sign-in companion
# norvane-signin.exe idle in a Wine desktop's notification area with two
# drives chosen (folders given letters by Wine's mount manager) at 30 minutes,
# beside a bare notification-area program built the same way. The drives are
# given through signin_control.exe, the companion's test helper (build-win/).
control=build-win/bin/signin_control.exe
if [ -f build-win/CMakeCache.txt ]; then
    cmake --build build-win -j2 --target signin_control >/dev/null || say "signin_control did not build"
fi
if [ ! -f "$control" ]; then
    echo "The sign-in companion: not measured (build-win/ is not built: scripts/test.sh windows)."
    exit 0
fi
say "sign-in companion: $starts_n start-ups of it and of a bare notification-area icon, interleaved"
reg() { "$wine64" reg "$@" >/dev/null 2>&1; }
ctl() { "$wine64" "$control" "$@"; }
choice_key='HKCU\Software\Halvorix\Norvane'
# The desktop, with its notification area, is chosen when the first process starts.
reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
"${wineserver[@]}" -k || true; "${wineserver[@]}" -w || true; "${wineserver[@]}" -p
reg delete "$choice_key" /f || true # none yet
reg add "$choice_key" /v Minutes /t REG_DWORD /d 30 /f
n=0
for letter in M N; do
    dir=$work/drive-$letter
    mkdir -p "$dir"
    printf '%08x' $((0x1a2b3c40 + n)) >"$dir/.windows-serial"; printf 'BENCH-%s' "$letter" >"$dir/.windows-label"
    ctl define "$letter" "$dir" >/dev/null
    # Wine gives a letter just made its volume path a moment later.
    guid=""
    for _ in $(seq 50); do
        guid=$(ctl volume "$letter:\\" 2>/dev/null | tr -d '\r' | sed -n 's/.*GUID path read ([0-9]*): \([^;]*\);.*/\1/p')
        [ -n "$guid" ] && break
        sleep 0.2
    done
    [ -n "$guid" ] || { say "Wine gave $letter: no volume path"; exit 1; }
    reg add "$choice_key\\Drives\\$n" /v VolumePath /d "$guid" /f
    reg add "$choice_key\\Drives\\$n" /v Serial /t REG_DWORD /d $((0x1a2b3c40 + n)) /f
    reg add "$choice_key\\Drives\\$n" /v Label /d "BENCH-$letter" /f
    n=$((n + 1))
done
# tray_start NAME EXE CLASS: starts EXE, waits for its window of CLASS and
# lets its start (the companion's first probes) end; sets app.
tray_start() {
    "$wine64" "$2" >/dev/null 2>&1 &
    app=$!
    pids+=("$app")
    ctl wait-window "$3" >/dev/null || { say "$1 made no window $3"; exit 1; }
    sleep 5
}
tray_stop() { kill "$app"; wait "$app" 2>/dev/null || true; }
tray_programs=(ours floor ${WIN_BEFORE:+before})
for ((i = 1; i <= starts_n; i++)); do
    for ((j = 0; j < ${#tray_programs[@]}; j++)); do
        who=${tray_programs[$(((i + j) % ${#tray_programs[@]}))]}
        case $who in
            ours) tray_start ours "$ours_wbin/norvane-signin.exe" NorvaneSignIn ;;
            before) tray_start before "$WIN_BEFORE/norvane-signin.exe" NorvaneSignIn ;;
            floor) tray_start floor "$wbin/win32_tray.exe" NorvaneTrayFloor ;;
        esac
        read -r rss priv dirty < <(memory "$app")
        printf '%s\t%s\t%s\t%s\t%s\t-\t-\t-\t%s\t%s\n' "$who" "$i" "$rss" "$priv" "$dirty" \
            "$(ls /proc/"$app"/task | wc -l)" "$(wc -l <"/proc/$app/maps")" >>"$work/tray.tsv"
        tray_stop
    done
done
tray_start floor "$wbin/win32_tray.exe" NorvaneTrayFloor; floor=$app
tray_start ours "$ours_wbin/norvane-signin.exe" NorvaneSignIn; ours=$app
sleep 15 # past the 10 s after which a check still running would be reported
say "wake-ups of the companion: 60 s idle, its drives' next check 30 minutes away"
watch_switches tray-idle 60
for p in "$ours" "$floor"; do
    [ -d "/proc/$p" ] || { say "a program ended during its idle window: its wake-ups are not all counted"; exit 1; }
done
kill "$ours" "$floor" 2>/dev/null || true
wait "$ours" "$floor" 2>/dev/null || true
rm -f "$WINEPREFIX/dosdevices/m:" "$WINEPREFIX/dosdevices/n:"
reg delete "$choice_key" /f || true
reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f || true

programs="ours floor"
echo "## norvane-signin.exe idle under Wine (x86_64 Release), two drives at 30 minutes, $starts_n start-ups each, interleaved"
echo
echo "| measure | ours (norvane-signin.exe) | floor (win32_tray.exe) | ours / floor |"
echo "| --- | --- | --- | --- |"
row "$work/tray.tsv" "resident (Rss), MiB" 3 1
row "$work/tray.tsv" "private (Private_Clean + Private_Dirty), MiB" 4 1
row "$work/tray.tsv" "of which Private_Dirty, MiB" 5 1
row "$work/tray.tsv" "threads" 9 0
row "$work/tray.tsv" "mapped regions (/proc/PID/maps)" 10 0
for kind in "voluntary 3 5" "involuntary 4 6"; do
    read -r text oc fc <<<"$kind"
    ot=$(total tray-idle "$oc") ft=$(total tray-idle "$fc")
    echo "| context switches, 60 s idle, $text | $ot; per 10 s $(swcol tray-idle "$oc" | cell 0)" \
         "| $ft; per 10 s $(swcol tray-idle "$fc" | cell 0) | - |"
done
tray_size() {
    [ -f "$2/norvane-signin.exe" ] || { echo "| size $1 Release | not measured: $2 is not built | | |"; return; }
    echo "| size $1 Release, KiB | $(kib "$2/norvane-signin.exe") | $(kib "$2/win32_tray.exe")" \
         "| $(ratio "$2/norvane-signin.exe" "$2/win32_tray.exe") |"
}
tray_size x86_64 "$wbin"
tray_size i686 build-win32/bin
echo
if [ -n "${WIN_BEFORE:-}" ]; then
    programs="ours before"
    echo "norvane-signin.exe before ($WIN_BEFORE), the same start-ups interleaved:"
    echo
    echo "| measure | ours | before | ours / before |"
    echo "| --- | --- | --- | --- |"
    row "$work/tray.tsv" "resident (Rss), MiB" 3 1
    row "$work/tray.tsv" "of which Private_Dirty, MiB" 5 1
    row "$work/tray.tsv" "threads" 9 0
    echo
    programs="ours floor"
fi
echo
echo "The floor (bench/win32_tray.cpp) is a hidden window with one icon and tooltip in the"
echo "notification area, the same resources, built and linked as the companion is. Memory 5 s"
echo "after each one's window is there (the companion's first checks of both drives made);"
echo "the idle window begins 15 s after that."
echo "Context switches: the sum over /proc/PID/task/*/status of each Wine process, both side by"
echo "side in a Wine desktop with its notification area, after that start; the companion's"
echo "next check is 30 minutes away, so every switch counted is a wake-up between ticks."
echo
