#!/usr/bin/env bash
# login-unit.sh WORK_DIR BUILD_DIR|NORVANE_CLI_DEB
# The installed user unit as a login runs it: the build installed by
# cmake --install into a prefix, or the norvane-cli package's files laid over
# /usr as installing it would; a systemd user manager of its own; and the
# README's `systemctl --user enable --now norvane-cli@$(systemd-escape --path …).service`
# for a scratch tmpfs mounted at a path with a space and non-ASCII letters.
# Mounted, the drive is checked; unmounted, the probe fails and nothing is
# written to the directory beneath; a stop by systemd is a clean exit 0.
# Then the volume unit, `systemctl --user enable --now norvane-cli-volume@UUID.service`,
# for an exFAT stick on a loop device: kept awake at a mount point it was
# never at before, and said to be mounted nowhere once it is unmounted.
# Runs in a mount namespace of its own, so nothing it mounts is seen outside.
set -uo pipefail
work=$1 from=$2

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; failed=1; }
[ "$(id -u)" -eq 0 ] || skip "needs root to mount a scratch tmpfs and a private /run/systemd"
manager=/lib/systemd/systemd
for tool in "$manager" systemctl systemd-escape unshare; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install systemd util-linux)"
done
. "$(dirname "$0")/private-namespace.sh"
enter_private_namespace NORVANE_UNIT_NAMESPACE "$0" "$@"

rm -rf "$work" && mkdir -p "$work"
if [[ "$from" == *.deb ]]; then
    # The package's files over /usr, seen in this namespace only: the unit
    # where systemd looks for it, naming the package's /usr/bin/norvane-cli.
    dpkg-deb -x "$from" "$work/deb" && mount -t overlay norvane-usr -o "lowerdir=$work/deb/usr:/usr" /usr ||
        { echo "FAILED: the files of $from over /usr"; exit 1; }
    units=/usr/lib/systemd/user
else
    cmake --install "$from" --prefix "$work/prefix" >/dev/null || { echo "FAILED: cmake --install"; exit 1; }
    units=$work/prefix/lib/systemd/user
fi
for unit in norvane-cli@.service norvane-cli-volume@.service; do
    [ -f "$units/$unit" ] || { echo "FAILED: no $units/$unit"; exit 1; }
done

# A user manager only starts on a system booted with systemd, which it
# recognises by /run/systemd/system; this namespace's own /run/systemd says so.
mount -t tmpfs norvane-run "/run/systemd" && mkdir /run/systemd/system || skip "cannot mount a private /run/systemd"
# Short paths: the manager's sockets live in the runtime directory.
scratch=$(mktemp -d /tmp/norvane-unit-XXXXXX) || exit 1
export XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR" && mkdir -p "$XDG_CONFIG_HOME" "$HOME"
unset DBUS_SESSION_BUS_ADDRESS
"$manager" --user >"$work/manager.log" 2>&1 &
manager_pid=$!
mp="$scratch/DJ Münster"
stick_mp="$scratch/MUSIC1" loop=
cleanup() {
    systemctl --user stop "norvane-cli@*.service" "norvane-cli-volume@*.service" 2>/dev/null
    kill "$manager_pid" 2>/dev/null && wait "$manager_pid"
    mountpoint -q "$stick_mp" && umount "$stick_mp"
    [ -z "$loop" ] || losetup -d "$loop"
    mountpoint -q "$mp" && umount "$mp"
    mountpoint -q "$mp" || mountpoint -q "$stick_mp" || rm -rf "$scratch"
}
trap cleanup EXIT

# until SECONDS COMMAND...: polls COMMAND until it succeeds or the time is up.
until_true() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}
until_true 60 systemctl --user is-system-running --quiet 2>/dev/null ||
    { cat "$work/manager.log"; skip "no systemd user manager runs here: $(systemctl --user is-system-running 2>&1)"; }

failed=0
out=$work/unit.out
for unit in norvane-cli@.service norvane-cli-volume@.service; do
    # A prefix is not where systemd looks: linked, as for any unit kept elsewhere.
    if [[ "$units" != /usr/* ]]; then
        systemctl --user link "$units/$unit" >/dev/null 2>&1 || { echo "FAILED: systemctl --user link $unit"; exit 1; }
    fi
    # No journal runs here: the unit's output goes to a file instead, and nothing else changes.
    mkdir -p "$XDG_CONFIG_HOME/systemd/user/$unit.d"
    printf '[Service]\nStandardOutput=append:%s\nStandardError=append:%s\n' "$out" "$work/unit.err" \
        >"$XDG_CONFIG_HOME/systemd/user/$unit.d/output.conf"
done
systemctl --user daemon-reload

mkdir -p "$mp"
mount -t tmpfs -o size=1m MUSIC "$mp" || { echo "FAILED: mount -t tmpfs $mp"; exit 1; }
service=norvane-cli@$(systemd-escape --path "$mp").service
echo "$service: $(systemctl --user show -p ExecStart --value "$service")"

# probe_line: the unit's first line, once it has one.
probe_line() {
    until_true 60 test -s "$out" || return 1
    head -1 "$out"
}
time_re='[0-9]{4}-[0-9]{2}-[0-9]{2} ([0-9]{2}:[0-9]{2}:[0-9]{2})'

# Mounted: checked, and its file gone again.
: >"$out"
systemctl --user enable --now "$service" >/dev/null 2>&1 || fail "systemctl --user enable --now $service"
line=$(probe_line)
if [[ "$line" =~ ^$time_re$'\t'"$mp/"$'\t'"Drive checked at: "(.*)$ ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]; then
    echo "mounted: $line"
else
    fail "mounted at $mp, the unit printed '$line', not that $mp/ was checked (errors: $(cat "$work/unit.err"))"
fi
[ -z "$(ls -A "$mp")" ] || fail "left on the drive: $(ls -A "$mp")"
systemctl --user is-active --quiet "$service" || fail "$service is not running after its first probe"

# Stopped by systemd (SIGTERM): a clean exit with status 0.
systemctl --user stop "$service"
status=$(systemctl --user show -p Result -p ExecMainCode -p ExecMainStatus "$service" | sort | paste -sd ' ')
[ "$status" = "ExecMainCode=1 ExecMainStatus=0 Result=success" ] || fail "stopped, $service gives $status"

# Unmounted: the probe fails and the directory beneath stays empty.
umount "$mp" || { echo "FAILED: umount $mp"; exit 1; }
: >"$out"
systemctl --user start "$service" || fail "systemctl --user start $service"
line=$(probe_line)
if [[ "$line" =~ ^$time_re$'\t'"$mp/"$'\t'"Error creating temp file"$ ]]; then
    echo "unmounted: $line"
else
    fail "unmounted, the unit printed '$line', not that creating the file on $mp/ failed"
fi
[ -z "$(ls -A "$mp")" ] || fail "written beneath the drive: $(ls -A "$mp")"
systemctl --user is-active --quiet "$service" || fail "$service did not go on after a failed probe"

systemctl --user stop "$service"

# The volume unit, on a stick of its own mounted where no unit was told of.
if ! command -v mkfs.exfat >/dev/null || ! command -v mount.exfat-fuse >/dev/null || [ ! -e /dev/loop-control ]; then
    echo "SKIPPED: the volume unit needs loop devices, mkfs.exfat and mount.exfat-fuse (exfatprogs, exfat-fuse)"
    [ $failed -eq 0 ] && echo "the installed unit keeps $mp awake while mounted and writes nothing beneath it"
    exit $failed
fi
truncate -s 16M "$work/stick.img" && loop=$(losetup --find --show "$work/stick.img") &&
    mkfs.exfat -L MUSIC "$loop" >/dev/null && mkdir -p "$stick_mp" && mount.exfat-fuse "$loop" "$stick_mp" ||
    { echo "FAILED: an exFAT stick on a loop device"; exit 1; }
uuid=$(blkid -p -s UUID -o value "$loop")
volume=norvane-cli-volume@$uuid.service
echo "$volume: $(systemctl --user show -p ExecStart --value "$volume")"
: >"$out"
systemctl --user enable --now "$volume" >/dev/null 2>&1 || fail "systemctl --user enable --now $volume"
line=$(probe_line)
if [[ "$line" =~ ^$time_re$'\t'"$stick_mp/"$'\t'"Drive checked at: "(.*)$ ]]; then
    echo "by its UUID at $stick_mp: $line"
else
    fail "the volume unit printed '$line', not that $stick_mp/ was checked (errors: $(cat "$work/unit.err"))"
fi
systemctl --user stop "$volume"
umount "$stick_mp" || { echo "FAILED: umount $stick_mp"; exit 1; }
: >"$out"
systemctl --user start "$volume" || fail "systemctl --user start $volume"
line=$(probe_line)
if [[ "$line" =~ ^$time_re$'\t'"UUID=$uuid"$'\t'"Error creating temp file: the drive is mounted nowhere"$ ]]; then
    echo "mounted nowhere: $line"
else
    fail "unmounted, the volume unit printed '$line', not that UUID=$uuid is mounted nowhere"
fi
[ -z "$(ls -A "$stick_mp")" ] || fail "written beneath the stick: $(ls -A "$stick_mp")"

[ $failed -eq 0 ] && echo "the installed units keep $mp awake while mounted and the stick UUID=$uuid wherever it is mounted, and write nothing beneath either"
exit $failed
