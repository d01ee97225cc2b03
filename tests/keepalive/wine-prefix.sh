#!/usr/bin/env bash
# wine-prefix.sh WINE PREFIX
# Makes (or updates) the Wine prefix every Windows test runs in. A start that
# fails is shown with Wine's own error lines, and the prefix is made again
# from nothing: a first start that died half-way leaves a prefix in which
# every later start fails too. Wine's first start on a fresh machine was seen
# to fail once ("could not load kernel32.dll") while another build loaded it.
set -u
wine=$1 prefix=$2
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
export WINEPREFIX=$prefix
for attempt in 1 2 3; do
    out=$(WINEDEBUG=err+all "$wine" wineboot 2>&1)
    status=$?
    if [ "$status" -eq 0 ]; then
        [ "$attempt" -gt 1 ] && echo "the prefix was made at attempt $attempt"
        exit 0
    fi
    echo "wineboot failed (attempt $attempt, exit status $status):"
    printf '%s\n' "$out" | grep -v ':fixme:'
    ls -la "$prefix/dosdevices" 2>&1
    # Its server ends before the prefix goes, so that the next start gets a new one.
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
    rm -rf "$prefix"
done
echo "Wine made no prefix at $prefix; kernel $(uname -r), $(stat -f -c '%T' "$(dirname "$prefix")") file system, $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
exit 1
