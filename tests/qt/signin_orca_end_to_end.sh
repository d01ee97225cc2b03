#!/usr/bin/env bash
# norvane-signin's "Choose drives…" as Orca reads it, in a session of its own
# (orca-session.sh), with nothing chosen yet so that the dialog opens at the
# first start. A tmpfs mounted for it in a mount namespace of this test's
# own is a drive the list shows under a known name, whatever the machine
# has mounted (as root; skipped otherwise).
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${NV_SIGNIN_ORCA_NS:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIPPED: needs root to mount a scratch drive for the list"; exit 77; }
    command -v unshare >/dev/null || { echo "SKIPPED: unshare is missing (apt-get install util-linux)"; exit 77; }
    NV_SIGNIN_ORCA_NS=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

. "$here/orca-session.sh"

drive="$work/media/NVORCA"
mkdir -p "$drive"
mount -t tmpfs -o size=1m nvorca "$drive" || skip "could not mount a tmpfs at $drive"
mounts+=("$drive")
reading /usr/bin/python3 "$here/orca_signin.py" "$program" "$work/orca.log" "$drive" \
    "$XDG_CONFIG_HOME/norvane/choice.json"
