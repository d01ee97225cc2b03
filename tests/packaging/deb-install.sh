#!/usr/bin/env bash
# deb-install.sh PACKAGES_DIR VERSION WORK_DIR
# Installs both .deb files into a fresh Debian 12 chroot as a user would, with
# apt-get pulling every dependency, then checks that the programs run there,
# that the installed desktop entry and metadata are valid, and that a purge
# leaves no file of ours behind. The bare system is kept in WORK_DIR for the
# next run; every run installs into a fresh copy of it.
set -uo pipefail
. "$(dirname "$0")/display.sh"
packages=$1 version=$2 work=$3
mirror=http://deb.debian.org/debian

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; failed=1; }
[ "$(id -u)" -eq 0 ] || skip "needs root for debootstrap and chroot"
for tool in debootstrap Xvfb xdotool desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install debootstrap xvfb xdotool desktop-file-utils appstream)"
done
debs=("$packages/norvane_${version}_amd64.deb" "$packages/norvane-cli_${version}_amd64.deb")
for d in "${debs[@]}"; do [ -f "$d" ] || { echo "FAILED: $d was not built"; exit 1; }; done

base=$work/bookworm root=$work/root
mounts=()
# Never while anything is mounted in it: the host's /dev and /tmp are.
remove_root() {
    if grep -q " $root/" /proc/self/mounts; then
        echo "still mounted, so left in place: $(grep -o " $root/[^ ]*" /proc/self/mounts | tr '\n' ' ')"
        return 1
    fi
    rm -rf "$root"
}
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    stop_display
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"
    done
    remove_root
}
trap cleanup EXIT
mkdir -p "$work"
if [ ! -e "$base/.complete" ]; then
    rm -rf "$base"
    start=$SECONDS
    debootstrap --variant=minbase bookworm "$base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log"; echo "FAILED: debootstrap"; exit 1; }
    cat >"$base/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
    touch "$base/.complete"
    echo "debootstrap: $((SECONDS - start)) s"
fi
remove_root || exit 1
cp -a "$base" "$root"

# The host's display is the chroot's, so the window shows where xdotool looks.
start_display "$work"
mkdir -p "$root/tmp/.X11-unix"
for m in /proc /sys /dev /dev/pts /tmp/.X11-unix; do
    mount --bind "$m" "$root$m" && mounts+=("$root$m") || { echo "FAILED: bind $m"; exit 1; }
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A throw-away system: dpkg need not sync every file it unpacks.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

failed=0
mkdir -p "$root/tmp/debs" && cp "${debs[@]}" "$root/tmp/debs/"
dpkg-query --root="$root" -W -f='${Package}\n' | sort >"$work/before.txt"
start=$SECONDS
in_root apt-get update -qq || { echo "FAILED: apt-get update"; exit 1; }
in_root sh -c 'cd /tmp/debs && apt-get install -y -q ./norvane_*.deb ./norvane-cli_*.deb' >"$work/apt-install.log" 2>&1 || { tail -30 "$work/apt-install.log"; echo "FAILED: apt-get install"; exit 1; }
echo "apt-get install: $((SECONDS - start)) s"
dpkg-query --root="$root" -W -f='${Package}\n' | sort >"$work/after.txt"
comm -13 "$work/before.txt" "$work/after.txt" >"$work/pulled-in.txt"
echo "pulled in $(wc -l <"$work/pulled-in.txt") packages (list: $work/pulled-in.txt)"
grep -E '^(Need to get|After this operation)' "$work/apt-install.log"

# The programs, as a user of that system starts them.
[ "$(in_root norvane-cli --version)" = "norvane-cli $version" ] || fail "norvane-cli --version"
in_root norvane-cli --list >/dev/null || fail "norvane-cli --list"
# A bus that is deliberately not there: without any, Qt would start one
# through dbus-launch, a daemon that outlives the window in the chroot.
in_root env DISPLAY="$DISPLAY" HOME=/root DBUS_SESSION_BUS_ADDRESS=unix:path=/run/no-session-bus \
    norvane 2>"$work/norvane.err" &
app=$!
window_closes_on_escape "the installed norvane (its messages: $work/norvane.err)"

# The installed desktop entry and metadata, by the desktop's own validators.
desktop=$(in_root dpkg -L norvane | grep '^/usr/share/applications/.*\.desktop$')
metainfo=$(in_root dpkg -L norvane | grep '^/usr/share/metainfo/.*\.xml$')
[ "$(echo "$desktop" | grep -c .)" -eq 2 ] || fail "not the window's and the login companion's desktop entries: $desktop"
for entry in $desktop; do
    desktop-file-validate "$root$entry" || fail "desktop-file-validate $entry"
done
[ -n "$metainfo" ] && appstreamcli validate --pedantic --no-net "$root$metainfo" || fail "appstreamcli validate $metainfo"
grep -q "<release version=\"$version\"" "$root$metainfo" || fail "no release $version in $metainfo"

# Purged, nothing of ours stays: neither a file the packages listed nor any
# file named after us anywhere on the system.
in_root dpkg -L norvane norvane-cli | while read -r p; do [ -f "$root$p" ] && echo "$p"; done >"$work/files.txt"
in_root apt-get purge -y -q norvane norvane-cli >"$work/apt-purge.log" 2>&1 || fail "apt-get purge"
while read -r p; do [ -e "$root$p" ] && fail "$p stays after purge"; done <"$work/files.txt"
left=$(find "$root" -xdev \( -iname '*norvane*' -o -iname '*halvorix*' \) -not -path "$root/tmp/debs*")
[ -z "$left" ] || fail "left after purge: $left"

[ $failed -eq 0 ] && echo "installed $(wc -l <"$work/files.txt") files, ran, validated and purged in a fresh Debian 12"
exit $failed
