#!/bin/sh
# Runs a Windows program under Wine inside a virtual desktop on a private X
# display: without a window manager, Wine waits up to two seconds for each
# top-level window it hides, which a desktop of its own avoids.
# Usage: in-wine-desktop.sh [env VAR=VALUE...] WINE-LOADER -- PROGRAM [ARGS...]
set -u
wine=""
while [ "$1" != "--" ]; do wine="$wine $1"; shift; done
shift
# The server beside the loader, started with the same environment.
server="${wine% *} $(dirname "${wine##* }")/wineserver"
key='HKCU\Software\Wine\Explorer'
# The desktop is chosen when the prefix's first process starts.
$wine reg add "$key" /v Desktop /d Default /f >/dev/null 2>&1
$server -k
$wine "$@"
rc=$?
$wine reg delete "$key" /v Desktop /f >/dev/null 2>&1
$server -k
exit $rc
