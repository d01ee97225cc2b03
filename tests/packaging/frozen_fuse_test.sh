#!/usr/bin/env bash
# A script that stops an exFAT drive's FUSE process through frozen_fuse.sh and
# is then killed (SIGKILL, as a test runner's time limit kills it) leaves that
# process running and its drive unmounted and detached.
set -uo pipefail
here=$(dirname "$0")
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make and mount loop devices"
for tool in mkfs.exfat mount.exfat-fuse losetup mountpoint setsid; do
    command -v "$tool" >/dev/null || skip "missing $tool (install exfatprogs, exfat-fuse, util-linux)"
done
[ -e /dev/loop-control ] || skip "this machine has no loop devices"

work=$(mktemp -d /tmp/norvane-guard-XXXXXX)
mount=$work/frozen
# Whatever the guard left undone, so that a failing run leaves nothing either.
cleanup() {
    [ -s "$work/report" ] && read -r fuse device <"$work/report" && kill -CONT "$fuse" 2>/dev/null
    mountpoint -q "$mount" && umount -l "$mount"
    [ -n "${device:-}" ] && [ "$(losetup -nO BACK-FILE "$device" 2>/dev/null)" = "$work/frozen.img" ] \
        && losetup -d "$device"
    rm -rf "$work"
}
trap cleanup EXIT

# The killed script, as the Wine end-to-end test does it.
bash -c '
    . "$1/frozen_fuse.sh"
    work=$2
    truncate -s 16M "$work/frozen.img"
    device=$(losetup --find --show "$work/frozen.img") || exit 1
    mkdir "$work/frozen"
    mkfs.exfat "$device" >/dev/null && mount.exfat-fuse "$device" "$work/frozen" || exit 1
    fuse=$(fuse_daemon "$work/frozen") || exit 1
    guard_fuse "$fuse" "$work/frozen" "$device"
    kill -STOP "$fuse"
    echo "$fuse $device" >"$work/report.new" && mv "$work/report.new" "$work/report"
    while :; do sleep 1; done
' frozen-drive-script "$here" "$work" &
script=$!

# A generous while for a busy machine: here, until the drive is stopped.
stopped() { [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = T ]; }
for _ in $(seq 600); do
    [ -s "$work/report" ] && read -r fuse device <"$work/report" && stopped "$fuse" && break
    kill -0 "$script" 2>/dev/null || fail "the script could not make a stopped exFAT drive"
    sleep 0.1
done
stopped "${fuse:-0}" || fail "the drive's FUSE process was not stopped"

kill -KILL "$script"
wait "$script" 2>/dev/null

released() {
    ! stopped "$fuse" && ! mountpoint -q "$mount" \
        && [ "$(losetup -nO BACK-FILE "$device" 2>/dev/null)" != "$work/frozen.img" ]
}
for _ in $(seq 600); do released && break; sleep 0.1; done
stopped "$fuse" && fail "the FUSE process $fuse is still stopped"
mountpoint -q "$mount" && fail "$mount is still mounted"
[ "$(losetup -nO BACK-FILE "$device" 2>/dev/null)" = "$work/frozen.img" ] && fail "$device is still bound"
echo "killed script: its FUSE process runs again, $mount is unmounted and $device detached"
