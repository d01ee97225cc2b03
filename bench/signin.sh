#!/usr/bin/env bash
# What the login companion, norvane-signin, costs the machine while it waits
# between its checks, next to its floor, one status icon built the same way
# (bench/qt_tray.cpp): under Xvfb, on a session bus of its own with a
# StatusNotifierWatcher as panels have it (tests/qt/sni_host.py), two ext4
# drives chosen at 30 minutes. Prints a markdown table on standard output.
# Usage: signin.sh STARTS IDLE_SECONDS DRIVE_DIR DRIVE_DIR
#   STARTS         start-ups of each program, interleaved
#   IDLE_SECONDS   both idle side by side, counting wake-ups
#   DRIVE_DIR      two mounted ext4 drives with a filesystem UUID (bench/run.sh
#                  makes them on loop devices before norvane-cli starts)
# Builds into build-release/ (configured by bench/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# A session bus of its own, for all it starts.
if [ -z "${NV_BENCH_BUS:-}" ]; then
    NV_BENCH_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
starts_n=$1 idle_s=$2
drives=("${@:3}")
say() { echo "bench: $*" >&2; }
[ $# -eq 4 ] || { say "usage: signin.sh STARTS IDLE_SECONDS DRIVE_DIR DRIVE_DIR"; exit 2; }

cmake --build build-release -j2 --target norvane_signin qt_tray >/dev/null
sync # no dirty page of a binary just written counted as the program's own
bin=$PWD/build-release/bin

work=$(mktemp -d /tmp/norvane-signin-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { say "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

: >"$work/items"
/usr/bin/python3 tests/qt/sni_host.py watcher "$work/items" >"$work/watcher.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/watcher.log" && break; sleep 0.1; done
grep -q ready "$work/watcher.log" || { say "the StatusNotifierWatcher did not start: $(cat "$work/watcher.log")"; exit 1; }

# The choice as the companion's dialog saves it: each drive by its
# filesystem's UUID, 30 minutes.
device_of() { findmnt -n -o SOURCE --mountpoint "$1"; }
entries=()
for d in "${drives[@]}"; do
    uuid=$(blkid -o value -s UUID "$(device_of "$d")")
    [ -n "$uuid" ] || { say "$d has no filesystem UUID"; exit 1; }
    entries+=("{\"volume\": \"UUID=$uuid\", \"label\": \"\"}")
done
mkdir -p "$XDG_CONFIG_HOME/norvane"
printf '{"minutes": 30, "drives": [%s, %s]}\n' "${entries[@]}" >"$XDG_CONFIG_HOME/norvane/choice.json"
writes() { awk '{ print $5 }' "/sys/block/$(basename "$(device_of "$1")")/stat"; }

. bench/stats.sh # stats, cell

# tray_start NAME PROGRAM: starts it, waits for its item on the watcher and,
# for the companion, for a write on each drive (its first checks); then 2 s.
# Sets app.
tray_start() {
    local before=() registered i
    registered=$(wc -l <"$work/items" 2>/dev/null || echo 0)
    for d in "${drives[@]}"; do before+=("$(writes "$d")"); done
    "$2" --login >"$work/$1.log" 2>&1 &
    app=$!
    pids+=("$app")
    for _ in $(seq 300); do
        [ "$(wc -l <"$work/items" 2>/dev/null || echo 0)" -gt "$registered" ] && break
        sleep 0.1
    done
    [ "$(wc -l <"$work/items" 2>/dev/null || echo 0)" -gt "$registered" ] ||
        { say "$1 registered no status icon: $(cat "$work/$1.log")"; exit 1; }
    if [ "$1" = ours ]; then
        for i in 0 1; do
            for _ in $(seq 300); do [ "$(writes "${drives[i]}")" -gt "${before[i]}" ] && break; sleep 0.1; done
            [ "$(writes "${drives[i]}")" -gt "${before[i]}" ] ||
                { say "norvane-signin wrote nothing to ${drives[i]}: $(cat "$work/$1.log")"; exit 1; }
        done
    fi
    sleep 2
}
tray_stop() { kill "$app"; wait "$app" 2>/dev/null || true; }
memory() {
    awk '/^Rss:/ { r = $2 } /^Private_(Clean|Dirty):/ { p += $2 } /^Private_Dirty:/ { d = $2 }
         END { print r / 1024, p / 1024, d / 1024 }' "/proc/$1/smaps_rollup"
}
# Each thread's voluntary and involuntary switches: TID NAME VOLUNTARY INVOLUNTARY.
threads() {
    local t
    for t in /proc/"$1"/task/*; do
        awk -v t="${t##*/}" '/^Name:/ { n = $2 } /^voluntary_ctxt/ { v = $2 } /^nonvoluntary_ctxt/ { i = $2 }
            END { print t, n, v, i }' "$t/status" 2>/dev/null || true
    done
}
switches() { threads "$1" | awk '{ v += $3; n += $4 } END { print v + 0, n + 0 }'; }

say "login companion: $starts_n start-ups of it and of a bare status icon under Xvfb, interleaved"
programs=(ours floor)
declare -A command=([ours]="$bin/norvane-signin" [floor]="$bin/qt_tray")
for ((i = 1; i <= starts_n; i++)); do
    for ((j = 0; j < 2; j++)); do
        who=${programs[$(((i + j) % 2))]}
        tray_start "$who" "${command[$who]}"
        read -r rss priv dirty < <(memory "$app")
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$who" "$i" "$rss" "$priv" "$dirty" \
            "$(ls /proc/"$app"/task | wc -l)" "$(wc -l <"/proc/$app/maps")" >>"$work/tray.tsv"
        tray_stop
    done
done

tray_start floor "$bin/qt_tray"; floor=$app
tray_start ours "$bin/norvane-signin"; ours=$app
# Past the first checks' lines; a check that answered is looked at again
# only at its next turn, so from here on nothing should wake it.
sleep 3
say "wake-ups of the companion: $idle_s s idle, its drives' next check 30 minutes away"
threads "$ours" >"$work/ours.before"; threads "$floor" >"$work/floor.before"
read -r ov on < <(switches "$ours") && read -r fv fn < <(switches "$floor")
left=$idle_s s=0
while ((left > 0)); do
    slice=$((left < 10 ? left : 10)) left=$((left - slice)) s=$((s + 1))
    sleep "$slice"
    read -r ov2 on2 < <(switches "$ours") && read -r fv2 fn2 < <(switches "$floor")
    printf '%s\t%s\t%s\t%s\t%s\n' "$s" $((ov2 - ov)) $((on2 - on)) $((fv2 - fv)) $((fn2 - fn)) >>"$work/switches.tsv"
    ov=$ov2 on=$on2 fv=$fv2 fn=$fn2
done
threads "$ours" >"$work/ours.after"; threads "$floor" >"$work/floor.after"
for p in "$ours" "$floor"; do
    [ -d "/proc/$p" ] || { say "a program ended during its idle window: its wake-ups are not all counted"; exit 1; }
done
tray_stop; app=$floor; tray_stop

# woken WHO: the threads that switched while idle, "name (voluntary/involuntary)".
woken() {
    awk 'NR == FNR { v[$1] = $3; n[$1] = $4; next }
         { dv = $3 - v[$1]; dn = $4 - n[$1]; if (dv || dn) printf "%s%s (%d/%d)", (k++ ? ", " : ""), $2, dv, dn }
         END { if (!k) printf "none" }' "$work/$1.before" "$work/$1.after"
}
col() { awk -F'\t' -v p="$1" -v c="$2" '$1 == p { print $c }' "$work/tray.tsv"; }
row() {
    echo "| $1 | $(col ours "$2" | cell "$3") | $(col floor "$2" | cell "$3")" \
         "| $(awk -F'\t' -v c="$2" '{ v[$1, $2] = $c; n[$2] } END {
              for (i in n) if (v["floor", i] > 0) print v["ours", i] / v["floor", i] }' "$work/tray.tsv" | cell 2) |"
}
swcol() { awk -F'\t' -v c="$1" '{ print $c }' "$work/switches.tsv"; }
total() { swcol "$1" | awk '{ t += $1 } END { print t + 0 }'; }

echo "## norvane-signin idle under Xvfb (Release), two drives at 30 minutes, $starts_n start-ups each, interleaved"
echo
echo "| measure | ours (norvane-signin) | floor (qt_tray) | ours / floor |"
echo "| --- | --- | --- | --- |"
row "resident (Rss), MiB" 3 1
row "private (Private_Clean + Private_Dirty), MiB" 4 1
row "of which Private_Dirty, MiB" 5 1
row "threads" 6 0
row "mapped regions (/proc/PID/maps)" 7 0
for kind in "voluntary 2 4" "involuntary 3 5"; do
    read -r text oc fc <<<"$kind"
    ot=$(total "$oc") ft=$(total "$fc")
    echo "| context switches, $idle_s s idle, $text | $ot; per 10 s $(swcol "$oc" | cell 0)" \
         "| $ft; per 10 s $(swcol "$fc" | cell 0)" \
         "| $(awk -v a="$ot" -v b="$ft" 'BEGIN { print b ? sprintf("%.2f", a / b) : "-" }') |"
done
echo
echo "Threads that switched while idle (voluntary/involuntary): ours $(woken ours); floor $(woken floor)."
echo
echo "The floor (bench/qt_tray.cpp) is a QApplication with one QSystemTrayIcon and its tooltip,"
echo "the companion's icon, built and linked as norvane-signin is. Both run under Xvfb on a session"
echo "bus of their own, their icons registered with a StatusNotifierWatcher (tests/qt/sni_host.py)."
echo "Memory: /proc/PID/smaps_rollup 2 s after the icon registered and, for the companion, both"
echo "drives written (its first checks). Context switches: the sum over /proc/PID/task/*/status,"
echo "both side by side from 3 s after that; the companion's next check is 30 minutes away, so"
echo "every switch counted is a wake-up between checks."
echo
