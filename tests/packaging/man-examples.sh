#!/usr/bin/env bash
# man-examples.sh BUILD_DIR WORK_DIR
# Every norvane-cli command in the EXAMPLES of the installed manual page, as
# man shows it, run by a shell as a user types it, against the drives it
# names: /media/dj/MUSIC an exFAT stick labelled MUSIC, /media/dj/SETS a
# tmpfs with a folder 2024. Each drive named is checked, nothing is left on
# them, and the run ends with 0 (a repeating one stopped by SIGTERM as Ctrl+C
# or systemd would). Runs in a mount namespace of its own, on a tmpfs over
# /media, so nothing it mounts is seen outside.
set -uo pipefail
build=$1 work=$2

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; failed=1; }
[ "$(id -u)" -eq 0 ] || skip "needs root to mount the drives the examples name"
for tool in man col unshare losetup mkfs.exfat mount.exfat-fuse; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install man-db bsdextrautils util-linux mount exfatprogs exfat-fuse)"
done
. "$(dirname "$0")/private-namespace.sh"
enter_private_namespace NORVANE_EXAMPLES_NAMESPACE "$0" "$@"

rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAILED: cmake --install"; exit 1; }
page=$prefix/share/man/man1/norvane-cli.1
mapfile -t examples < <(MANWIDTH=1000 LC_ALL=C man -l "$page" 2>/dev/null | col -b |
    awk '/^[A-Z]/ { on = $0 == "EXAMPLES"; next } on && /^ +norvane-cli / { sub(/^ +/, ""); print }')
[ ${#examples[@]} -gt 0 ] || { echo "FAILED: no norvane-cli command in the EXAMPLES of $page"; exit 1; }

loop=
cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    umount /media/dj/MUSIC 2>/dev/null
    [ -n "$loop" ] && losetup -d "$loop"
}
trap cleanup EXIT
mkdir -p /media && mount -t tmpfs norvane-media /media || { echo "FAILED: mount a tmpfs over /media"; exit 1; }
mkdir -p /media/dj/MUSIC /media/dj/SETS
truncate -s 16M "$work/music.img" && mkfs.exfat -L MUSIC "$work/music.img" >/dev/null &&
    loop=$(losetup -f --show "$work/music.img") && mount.exfat-fuse "$loop" /media/dj/MUSIC >/dev/null 2>&1 ||
    { echo "FAILED: an exFAT stick at /media/dj/MUSIC"; exit 1; }
mount -t tmpfs -o size=1m SETS /media/dj/SETS && mkdir /media/dj/SETS/2024 ||
    { echo "FAILED: a tmpfs at /media/dj/SETS"; exit 1; }
drives=(/media/dj/MUSIC /media/dj/SETS)
contents() { (cd /media/dj && find . | sort); }
before=$(contents)

failed=0
time_re='[0-9]{4}-[0-9]{2}-[0-9]{2} ([0-9]{2}:[0-9]{2}:[0-9]{2})'
for example in "${examples[@]}"; do
    out=$work/out err=$work/err
    # One probe line for each drive it names, or the list.
    expected=$(grep -o '/media/dj/' <<<"$example" | wc -l)
    PATH="$prefix/bin:$PATH" bash -c "$example" >"$out" 2>"$err" &
    pid=$!
    end=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null && [ "$(wc -l <"$out")" -lt "$expected" ] && [ $SECONDS -lt $end ]; do
        sleep 0.1
    done
    # Still running once every drive has its line: stopped as Ctrl+C would.
    kill -0 "$pid" 2>/dev/null && kill -INT "$pid"
    wait "$pid"
    status=$? pid=
    ok=1
    [ $status -eq 0 ] || { ok=0; fail "'$example' exited with $status: $(cat "$err")"; }
    if [[ "$example" == *--list* ]]; then
        # The stick with its UUID after a tab; the tmpfs has none.
        grep -qxE "/media/dj/MUSIC/ \[MUSIC, exfat\]"$'\t'"UUID=[0-9A-F]{4}-[0-9A-F]{4}" "$out" ||
            { ok=0; fail "'$example' does not list the stick MUSIC with its UUID in: $(cat "$out")"; }
        grep -qxF "/media/dj/SETS/ [SETS, tmpfs]" "$out" ||
            { ok=0; fail "'$example' does not list '/media/dj/SETS/ [SETS, tmpfs]' in: $(cat "$out")"; }
    else
        [ "$(wc -l <"$out")" -eq "$expected" ] || { ok=0; fail "'$example' printed $(wc -l <"$out") lines, not $expected"; }
        while IFS= read -r line; do
            [[ "$line" =~ ^$time_re$'\t'/media/dj/(MUSIC|SETS)/$'\t'"Drive checked at: "(.*)$ ]] &&
                [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[3]}" ] || { ok=0; fail "'$example' printed '$line'"; }
        done <"$out"
    fi
    [ "$(contents)" = "$before" ] || { ok=0; fail "'$example' left: $(contents)"; }
    [ $ok -eq 1 ] && echo "ran: $example"
done

[ $failed -eq 0 ] && echo "all ${#examples[@]} examples of $page ran as shown on ${drives[*]}"
exit $failed
