#!/usr/bin/env bash
# What a drive that stops answering costs everything else: an exFAT drive
# served by exfat-fuse is frozen (SIGSTOP) next to a healthy ext4 drive.
#  1. norvane-cli --interval 1 on both, the exFAT drive frozen for two
#     minutes: how late each of the healthy drive's probes came.
#  2. SIGTERM to norvane-cli while its probe waits on the frozen drive:
#     how long it took to end.
#  3. The window under Xvfb, its probe waiting on the frozen drive: how long
#     Escape took to end it.
# Needs root (loop devices, mounts) and a configured build/ (scripts/test.sh
# or bench/run.sh makes one). Takes about three minutes.
#   FREEZE  seconds the drive stays frozen in part 1 (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/packaging/frozen_fuse.sh
FREEZE=${FREEZE:-120}
[ "$(id -u)" -eq 0 ] || { echo "bench/frozen_drive.sh must run as root" >&2; exit 1; }
for tool in mkfs.ext4 mkfs.exfat mount.exfat-fuse losetup Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
cmake --build build -j2 --target norvane-cli norvane >/dev/null
bin=$PWD/build/bin

work=$(mktemp -d /tmp/norvane-frozen-XXXXXX)
fuse='' pids=() mounts=() devices=()
thaw() { [ -z "$fuse" ] || kill -CONT "$fuse" 2>/dev/null || true; }
cleanup() {
    thaw # first, whatever else fails
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" || true; done
    for d in "${devices[@]}"; do losetup -d "$d" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

drive() { # type name; sets mnt (not in a subshell: cleanup needs the arrays)
    local img=$work/$2.img dev
    mnt=$work/$2
    mkdir -p "$mnt"; truncate -s 16M "$img"
    dev=$(losetup --find --show "$img"); devices+=("$dev")
    if [ "$1" = ext4 ]; then
        mkfs.ext4 -q -F "$dev" && mount "$dev" "$mnt"
    else
        mkfs.exfat -L FROZEN "$dev" >/dev/null && mount.exfat-fuse "$dev" "$mnt" 2>/dev/null
    fi
    mounts+=("$mnt")
}
drive ext4 healthy; healthy=$mnt
drive exfat frozen; frozen=$mnt
fuse=$(fuse_daemon "$frozen") || { echo "no exfat-fuse process for $frozen" >&2; exit 1; }
# Continued and unmounted even if this script is killed.
guard_fuse "$fuse" "$frozen" "${devices[-1]}"
entry="$frozen/ [FROZEN, exfat]"
now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

# 1. The healthy drive's schedule while the other is frozen.
echo "bench: part 1, $FREEZE s frozen" >&2
log=$work/cli.log
kill -STOP "$fuse"
start=$(now)
"$bin/norvane-cli" --interval 1 "$entry" "$healthy" > >(while IFS= read -r line; do echo "$(now) $line"; done >"$log") &
cli=$!; pids+=("$cli")
sleep "$FREEZE"
thaw
sleep 2
kill -TERM "$cli"; wait "$cli" || true
arrivals=($(grep -F "	$healthy/	Drive checked" "$log" | cut -d' ' -f1))
first=${arrivals[0]}
worst=0
for k in "${!arrivals[@]}"; do
    late=$(ms $((first + k * 60000000000)) "${arrivals[$k]}")
    [ "$late" -gt "$worst" ] && worst=$late
done
silent=$(grep -c "Drive not responding" "$log" || true)
echo "bench: part 1: latest healthy probe $worst ms late over ${#arrivals[@]} probes; $silent not-responding lines" >&2

# 2. SIGTERM while a probe waits on the frozen drive.
echo "bench: part 2" >&2
term=()
for round in 1 2 3; do
    kill -STOP "$fuse"
    "$bin/norvane-cli" --interval 1 "$entry" >/dev/null 2>&1 &
    cli=$!; pids+=("$cli")
    sleep 2
    t0=$(now); kill -TERM "$cli"; wait "$cli" || true; t1=$(now)
    term+=("$(ms "$t0" "$t1")")
    thaw; sleep 1
done
echo "bench: part 2: SIGTERM to exit ${term[*]} ms" >&2

# 3. Escape in the window while its probe waits.
echo "bench: part 3" >&2
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=("$!")
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
escape=()
for round in 1 2 3; do
    "$bin/norvane" 2>/dev/null &
    app=$!; pids+=("$app")
    main=$(timeout 20 xdotool search --sync --onlyvisible --name '^VORN$' | head -1 || true)
    [ -n "$main" ] || { echo "bench: no window titled VORN" >&2; exit 1; }
    xdotool windowfocus "$main"; sleep 0.5
    xdotool key --window "$main" shift+Tab ctrl+a BackSpace
    xdotool type --window "$main" --delay 10 "$frozen"
    kill -STOP "$fuse"
    xdotool key --window "$main" shift+Tab space
    sleep 2
    title=$(xdotool getwindowname "$main")
    t0=$(now); xdotool key --window "$main" Escape 2>/dev/null || true
    # Ended once it is a zombie or reaped.
    until [ ! -e "/proc/$app" ] || grep -q ') Z' "/proc/$app/stat" 2>/dev/null \
          || [ "$(ms "$t0" "$(now)")" -gt 30000 ]; do
        sleep 0.005
    done
    t1=$(now); wait "$app" || true
    escape+=("$(ms "$t0" "$t1") (title while waiting: $title)")
    thaw; sleep 1
done
left=$(ls -A "$frozen")

cat <<EOF2

| measurement | result |
|---|---|
| healthy drive, latest probe against its schedule, other drive frozen $FREEZE s | $worst ms over ${#arrivals[@]} probes |
| "Drive not responding" lines for the frozen drive | $silent |
| SIGTERM to exit, probe waiting on the frozen drive (3 runs) | ${term[*]} ms |
| Escape to exit of the window, probe waiting on the frozen drive (3 runs) | ${escape[0]}; ${escape[1]}; ${escape[2]} ms |
| files left on the frozen drive after it answered again | ${left:-none} |
EOF2
