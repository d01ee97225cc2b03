#!/usr/bin/env bash
# The real program under Xvfb with Orca, Debian's screen reader, reading it:
# a session bus, an accessibility bus, openbox and Orca of its own, speech to
# speech-dispatcher's dummy module on a null sound device, and what Orca says
# read from its debug log.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

. "$here/orca-session.sh"

reading /usr/bin/python3 "$here/orca_window.py" "$program" "$work/orca.log"
