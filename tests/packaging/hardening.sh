#!/usr/bin/env bash
# hardening.sh WHERE FORTIFIED PROGRAM_OR_DEB...
# What the loader and hardening-check read from our programs: the hardening a
# Debian build has (fortified functions only when FORTIFIED is 1, as a build
# without optimisation has none), and a RUNPATH that never searches the
# current directory. WHERE is "build" (no empty or relative entry) or
# "installed" (no RUNPATH or RPATH at all: they use the system's libraries).
# A .deb stands for the programs in its /usr/bin.
set -uo pipefail
where=$1 fortified=$2
shift 2

command -v hardening-check >/dev/null || { echo "SKIPPED: hardening-check is missing (apt-get install devscripts)"; exit 77; }
failed=0
fail() { echo "FAILED: $*"; failed=1; }

unpacked=$(mktemp -d /tmp/nv-hardening-XXXXXX)
trap 'rm -rf "$unpacked"' EXIT
programs=()
for given in "$@"; do
    if [ -z "$given" ]; then
        continue # a program this build does not make
    elif [[ $given == *.deb ]]; then
        dpkg-deb -x "$given" "$unpacked/$(basename "$given")" || { fail "cannot unpack $given"; continue; }
        found=("$unpacked/$(basename "$given")"/usr/bin/*)
        [ -f "${found[0]}" ] || fail "$given has no program in /usr/bin"
        programs+=("${found[@]}")
    else
        programs+=("$given")
    fi
done

for program in "${programs[@]}"; do
    [ -f "$program" ] || { fail "$program does not exist"; continue; }
    # Debian 12's start files carry no CET property, so no program linked
    # there has one and hardening-check always says no: -fcf-protection shows
    # as the endbr64 that begins each of our functions instead (a program
    # without it has a handful, from the compiler's own start files).
    options=(--nocfprotection)
    [ "$fortified" = 1 ] || options+=(--nofortify)
    report=$(hardening-check "${options[@]}" "$program") || fail "$report"
    if [ "$(uname -m)" = x86_64 ]; then
        branch_targets=$(objdump -d "$program" | grep -c 'endbr64')
        [ "$branch_targets" -ge 100 ] || fail "$program: $branch_targets endbr64, not built with -fcf-protection"
    fi
    # -fstack-clash-protection leaves no mark hardening-check can always find;
    # the compiler records it for each of our sources in the debug
    # information, where there is one.
    if [[ $(readelf -S "$program") == *.debug_info* ]]; then
        readelf --debug-dump=info "$program" | grep 'DW_AT_producer.*GNU C++' >"$unpacked/producers"
        [ -s "$unpacked/producers" ] || fail "$program: no C++ source in its debug information"
        for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
            grep -v -e "$flag" "$unpacked/producers" | head -1 | grep . &&
                fail "$program: a source compiled without $flag"
        done
    fi

    paths=$(readelf -d "$program" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 [\2]/p')
    if [ "$where" = installed ]; then
        [ -z "$paths" ] || fail "$program: installed with $paths"
    else
        entries=$(sed -n 's/^[A-Z]* \[\(.*\)\]$/\1/p' <<<"$paths")
        if [ -n "$paths" ]; then
            IFS=: read -ra list <<<"$entries"
            # A trailing or doubled colon is an empty entry: the current directory.
            if [[ ":$entries:" == *::* ]]; then
                fail "$program: $paths has an empty entry"
            fi
            for entry in "${list[@]}"; do
                [[ -z $entry || $entry == /* || $entry == '$ORIGIN'* ]] || fail "$program: $paths has the relative entry '$entry'"
            done
        fi
    fi
    [ $failed -eq 0 ] && echo "$program: hardened${paths:+, $paths}"
done
exit $failed
