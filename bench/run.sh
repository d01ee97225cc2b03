#!/usr/bin/env bash
# What a probe costs the drive and what the program costs the machine.
# Builds into build-release/ (as scripts/run.sh), prints markdown tables and
# writes them to build-release/bench/results.md. Needs root (loop devices, mounts); installs nothing.
#   ROUNDS  probes per method and filesystem (default 10)
#   STARTS  start-ups per program (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-10}
STARTS=${STARTS:-7}
began=$(date +%s)

if [ "$(id -u)" -ne 0 ]; then
    echo "bench/run.sh must run as root: it makes loop devices and mounts them." >&2
    exit 1
fi
. scripts/deps.sh # BUILD_PACKAGES
missing=()
for p in "${BUILD_PACKAGES[@]}" libxcb1-dev strace xvfb xdotool coreutils g++-mingw-w64-x86-64 wine64 mount \
         e2fsprogs exfatprogs exfat-fuse ntfs-3g; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi

say() { echo "bench: $*" >&2; }
say "building (Release) into build-release/"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_BENCH=ON >/dev/null
cmake --build build-release -j2 --target probe_once >/dev/null
bin=$PWD/build-release/bin
mkdir -p build-release/bench
results=build-release/bench/results.md

work=$(mktemp -d /tmp/norvane-bench-XXXXXX)
mounts=() devices=() pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
    for d in "${devices[@]}"; do losetup -d "$d" 2>/dev/null || true; done
    rm -rf "$work"
    [ -z "${drive:-}" ] || rmdir "$drive" 2>/dev/null || true
}
trap cleanup EXIT

# make_drive FS DIR: a fresh 64 MiB image of FS on a loop device, mounted on
# DIR; sets made to the device. No lazy ext4 initialisation writing behind our back.
make_drive() {
    local fs=$1 dir=$2 dev
    truncate -s 64M "$work/$fs.img"
    dev=$(losetup --find --show "$work/$fs.img")
    devices+=("$dev")
    mkdir -p "$dir"
    case $fs in
        ext4) mkfs.ext4 -q -F -m 0 -E lazy_itable_init=0,lazy_journal_init=0 "$dev"
              mount -t ext4 "$dev" "$dir" ;;
        exfat) mkfs.exfat -L NORVANE "$dev" >/dev/null; mount.exfat-fuse "$dev" "$dir" 2>/dev/null ;;
        ntfs) mkfs.ntfs -q -F -f -L NORVANE "$dev" 2>/dev/null; ntfs-3g "$dev" "$dir" ;;
    esac
    mounts+=("$dir")
    made=$dev
}

# Completed write requests and sectors written (fields 5 and 7).
writes() { awk '{print $5, $7}' "/sys/block/${1#/dev/}/stat"; }

. bench/stats.sh # stats, cell

# ---------------------------------------------------------------- probe cost
methods=(floor ours touch-sync-rm dd plain)
declare -A label=(
    [floor]="floor: open O_DSYNC, write, close, unlink"
    [ours]="ours: keepalive::probeDrive"
    [touch-sync-rm]="touch; sync; rm"
    [dd]="dd oflag=dsync; rm"
    [plain]="plain write and close, no write-through"
)
filesystems=(ext4 exfat ntfs)
warm=$work/warm
mkdir -p "$warm" && mount -t tmpfs -o size=1m tmpfs "$warm" && mounts+=("$warm")
declare -A dev
for fs in "${filesystems[@]}"; do
    make_drive "$fs" "$work/$fs"
    dev[$fs]=$made
done

# System calls between the probe's two markers, of every process it started.
count_calls() {
    awk '/norvane-bench-begin/ { on = 1; next } /norvane-bench-end/ { on = 0 }
         on && !/resumed>/ && !/^[0-9]+ +(\+\+\+|---)/ { n++ } END { print n + 0 }' "$1"
}

say "probe cost: $ROUNDS rounds x ${#methods[@]} methods x ${#filesystems[@]} filesystems, interleaved"
probes=$work/probes.tsv
for ((r = 1; r <= ROUNDS; r++)); do
    for fs in "${filesystems[@]}"; do
        d=$work/$fs st=/sys/block/${dev[$fs]#/dev/}/stat
        # Rotate the order, so no method always follows the same one.
        for ((i = 0; i < ${#methods[@]}; i++)); do
            m=${methods[$(((i + r) % ${#methods[@]}))]}
            sync
            read -r w0 s0 < <(writes "${dev[$fs]}")
            read -r wall reached < <("$bin/probe_once" "$m" "$d" "$warm" "$st")
            read -r w1 s1 < <(writes "${dev[$fs]}")
            sync # what the method left for later reaches the device now
            read -r w2 s2 < <(writes "${dev[$fs]}")
            strace -f -qq -o "$work/trace" "$bin/probe_once" "$m" "$d" "$warm" >/dev/null
            calls=$(count_calls "$work/trace")
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$fs" "$m" "$r" "$wall" "$reached" \
                $((w1 - w0)) $((s1 - s0)) $((w2 - w0)) $((s2 - s0)) "$calls" >>"$probes"
        done
    done
done

col() { awk -F'\t' -v f="$1" -v m="$2" -v c="$3" '$1 == f && $2 == m { print $c }' "$probes"; }
# The method's wall time over the floor's, round by round.
vs_floor() {
    awk -F'\t' -v f="$1" -v m="$2" '$1 == f && $2 == "floor" { fl[$3] = $4 }
        $1 == f && $2 == m { w[$3] = $4 } END { for (r in w) print w[r] / fl[r] }' "$probes"
}
reached_cell() {
    col "$1" "$2" 5 | awk '{ n++; y += $1 == "yes" } END {
        print (y == n ? "yes" : y == 0 ? "no" : "mixed") " (" y "/" n ")" }'
}

{
    echo "## Probe cost, one probe, $ROUNDS rounds interleaved"
    echo
    echo "| filesystem | method | wall ms | wall × floor | system calls | device writes / sectors during the call | with what it left for later | write on the device at return |"
    echo "| --- | --- | --- | --- | --- | --- | --- | --- |"
    for fs in "${filesystems[@]}"; do
        for m in "${methods[@]}"; do
            echo "| $fs | ${label[$m]} | $(col "$fs" "$m" 4 | awk '{ print $1 / 1000 }' | cell 2)" \
                 "| $(vs_floor "$fs" "$m" | cell 2) | $(col "$fs" "$m" 10 | cell 0)" \
                 "| $(col "$fs" "$m" 6 | cell 0) / $(col "$fs" "$m" 7 | cell 0)" \
                 "| $(col "$fs" "$m" 8 | cell 0) / $(col "$fs" "$m" 9 | cell 0) | $(reached_cell "$fs" "$m") |"
        done
    done
    echo
    echo "Cells: median (minimum–maximum); one number when all agree. Wall time is measured inside"
    echo "probe_once around the probe (spawned commands included), after one probe of the same"
    echo "method on a tmpfs, as a running program has done; \"× floor\" divides by the floor"
    echo "probe of the same round. System calls: strace -f between two markers, child processes"
    echo "included. Device writes: /sys/block/loopN/stat fields 5 and 7 around the call, then"
    echo "again after a sync (\"what it left for later\"). At return: the device's completed"
    echo "write count, read right before and right after the write call (touch; sync; rm: before"
    echo "touch and after sync returned; touch writes no data at all, only the empty file)."
    echo
} >"$results"

# --------------------------------------------------------- program footprint
# A scratch drive at a short path, so the typed text fits the drive box.
drive=$(mktemp -d /tmp/nvXXXX)
make_drive ext4 "$drive"
# SLICES: 10-second slices of each idle window (6 unless set).
idle=$((${SLICES:-6} * 10))
bash bench/window.sh "$STARTS" "$idle" "$idle" "$drive" "$made" >>"$results"
echo "Run took $(($(date +%s) - began)) s (ROUNDS=$ROUNDS, STARTS=$STARTS)." >>"$results"
cat "$results"
