#!/usr/bin/env bash
# What a probe costs the drive and what the program costs the machine.
# Builds into build-release/ (as scripts/run.sh), prints markdown tables and
# writes them to build-release/bench/results.md. Needs root (loop devices, mounts); installs nothing.
#   --short  few rounds and short idle windows, as CI runs it: every table is
#            made, no figure is judged (about two minutes after the build)
#   ROUNDS  probes per method and filesystem (default 10; 2 with --short)
#   STARTS  start-ups per program (default 7; 2 with --short)
#   SLICES  10-second slices of each idle window (default 6; 1 with --short)
# The login companion (bench/signin.sh): STARTS start-ups and a 60 s idle
# window; one start-up and 20 s with --short.
set -euo pipefail
cd "$(dirname "$0")/.."
short=0
case ${1:-} in
    --short) short=1 ;;
    '') ;;
    *) echo "usage: bench/run.sh [--short]" >&2; exit 2 ;;
esac
if ((short)); then
    ROUNDS=${ROUNDS:-2} STARTS=${STARTS:-2} SLICES=${SLICES:-1}
fi
ROUNDS=${ROUNDS:-10}
STARTS=${STARTS:-7}
SLICES=${SLICES:-6}
began=$(date +%s)

if [ "$(id -u)" -ne 0 ]; then
    echo "bench/run.sh must run as root: it makes loop devices and mounts them." >&2
    exit 1
fi
. scripts/deps.sh # BUILD_PACKAGES
missing=()
for p in "${BUILD_PACKAGES[@]}" libxcb1-dev strace xvfb xdotool dbus python3-dbus python3-gi coreutils g++-mingw-w64-x86-64 wine64 mount \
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
cmake --build build-release -j2 --target norvane-cli probe_once >/dev/null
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
    local fs=$1 dir=$2 dev img
    img=$work/$(basename "$dir").img # one image per drive: never one under another's mount
    truncate -s 64M "$img"
    dev=$(losetup --find --show "$img")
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
    [ours]="ours: a tick of keepalive (target, probeRoot)"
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

# The login companion's two drives, made before norvane-cli starts so that
# its mount table stays as it is through its ticks.
make_drive ext4 "$work/signin1"
make_drive ext4 "$work/signin2"

# ---------------------------------------------------------------- tick cost
# norvane-cli --interval 1 on a drive of its own, named as the list names it,
# under strace -f from the start: one tick is everything all its threads do
# from one probe's unlink to the next one's, the second tick (the first also
# holds its first line's one-time look at stdout). It runs beside the rest,
# asleep but for its three probes, a minute apart.
make_drive ext4 "$work/tick"
# The entry is the line's first field: the volume follows after a tab.
tick_entry=$("$bin/norvane-cli" --list | grep -F "$work/tick/ [" | cut -f1) && [ -n "$tick_entry" ] ||
    { say "the drive list has no $work/tick"; exit 1; }
# In a mount namespace of its own, so that the mounts made here meanwhile
# (and any other program's) do not change its table within the minute; where
# none can be had (a chroot whose / is no mount point) beside them, and a
# tick that finds the table changed reads it again.
own_namespace=(unshare -m --propagation private)
"${own_namespace[@]}" true 2>/dev/null || own_namespace=()
"${own_namespace[@]}" \
    strace -f -qq -o "$work/tick.trace" "$bin/norvane-cli" --interval 1 "$tick_entry" >"$work/tick.out" 2>&1 &
tick_strace=$!
pids+=("$tick_strace")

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

# The login companion idle beside its floor, while norvane-cli sleeps
# towards its third probe (it makes no mount); its table comes after the window's.
if ((short)); then signin=(1 20); else signin=("$STARTS" 60); fi
bash bench/signin.sh "${signin[@]}" "$work/signin1" "$work/signin2" >"$work/signin.md" &
signin_bench=$!
pids+=("$signin_bench")

say "tick cost: waiting for norvane-cli's third probe (two minutes after its first)"
for _ in $(seq 2700); do
    [ "$(grep -c 'unlinkat(.*VORN-' "$work/tick.trace")" -ge 3 ] && break
    sleep 0.1
done
kill "$(pgrep -P "$tick_strace" || echo 0)" 2>/dev/null || true
wait "$tick_strace" 2>/dev/null || true
[ "$(grep -c 'unlinkat(.*VORN-' "$work/tick.trace")" -ge 3 ] || { say "norvane-cli made no third probe"; cat "$work/tick.out" >&2; exit 1; }
# By kind, from the second probe's unlink (left out) to the third's (counted).
tick_calls() {
    awk '/unlinkat\(.*VORN-/ { n++; if (n == 3) { k["unlinkat"]++; exit } next }
         n == 2 && !/resumed>/ && !/^[0-9]+ +(\+\+\+|---)/ {
             c = $0; sub(/^[0-9]+ +/, "", c); sub(/\(.*/, "", c); k[c]++ }
         END { for (c in k) print k[c], c }' "$1" | sort -k1,1nr -k2
}
cp "$work/tick.trace" build-release/bench/tick.trace # kept for a look at the calls
tick_calls "$work/tick.trace" >"$work/tick.calls"
tick_total=$(awk '{ t += $1 } END { print t + 0 }' "$work/tick.calls")
floor_calls=$(col ext4 floor 10 | stats | awk '{ print $1 }')
{
    echo "## A tick of norvane-cli --interval 1 on one ext4 drive, all threads"
    echo
    echo "| measure | ours | floor | ours / floor |"
    echo "| --- | --- | --- | --- |"
    echo "| system calls, one probe's unlink to the next | $tick_total | $floor_calls (the floor probe above, ext4) |" \
         "$(awk -v a="$tick_total" -v b="$floor_calls" 'BEGIN { print b ? sprintf("%.2f", a / b) : "-" }') |"
    echo
    echo "By kind: $(awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }' "$work/tick.calls")."
    echo "The floor opens, writes, closes and unlinks and checks nothing; a safe probe also"
    echo "opens the root without links, checks its mount id and locks it. norvane-cli runs in a"
    echo "mount namespace of its own. A change of its mount table within the minute (poll"
    echo "in the list above returned POLLPRI, then the table is read again) costs the next"
    echo "tick the table, the mount point looked at and, for a listed entry, the volume's name"
    [ ${#own_namespace[@]} -gt 0 ] || echo "(Here it had no namespace of its own: the mounts made beside it may show in the count.)"
    echo "(libblkid: about 160 calls). The tick counted is the second; the first also holds"
    echo "the first line's one-time fstat of stdout. The trace is kept in build-release/bench/tick.trace."
    echo
} >>"$results"

# Ended before the window's start-ups are timed.
wait "$signin_bench" || { say "the login companion was not measured"; exit 1; }

# --------------------------------------------------------- program footprint
# A scratch drive at a short path, so the typed text fits the drive box.
drive=$(mktemp -d /tmp/nvXXXX)
make_drive ext4 "$drive"
idle=$((SLICES * 10))
bash bench/window.sh "$STARTS" "$idle" "$idle" "$drive" "$made" >>"$results"
cat "$work/signin.md" >>"$results"
echo "Run took $(($(date +%s) - began)) s (ROUNDS=$ROUNDS, STARTS=$STARTS, SLICES=$SLICES$( ((short)) && echo ", --short: figures from few rounds, not to be judged"))." >>"$results"
cat "$results"
