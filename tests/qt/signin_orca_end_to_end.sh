#!/usr/bin/env bash
# norvane-signin's "Choose drives…" as Orca reads it, in a session of its own
# (orca-session.sh), with nothing chosen yet so that the dialog opens at the
# first start. A tmpfs mounted for it in a mount namespace of this test's
# own is a drive the list shows under a known name, whatever the machine
# has mounted (as root; skipped otherwise).
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to mount a scratch drive for the list"
command -v unshare >/dev/null || skip "unshare is missing (apt-get install util-linux)"
. "$here/../packaging/private-namespace.sh"
enter_private_namespace NV_SIGNIN_ORCA_NS "$0" "$@"

. "$here/orca-session.sh"

drive="$work/media/NVORCA"
mkdir -p "$drive"
mount -t tmpfs -o size=1m nvorca "$drive" || skip "could not mount a tmpfs at $drive"
mounts+=("$drive")
reading /usr/bin/python3 "$here/orca_signin.py" "$program" "$work/orca.log" "$drive" \
    "$XDG_CONFIG_HOME/norvane/choice.json"
