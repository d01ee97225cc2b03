#!/usr/bin/env bash
# The manifest that Windows' side-by-side loader reads: the RT_MANIFEST
# resource 1 inside the built exe, not the file the build wrote. Its
# architecture must be the one in the exe's PE header, in the identity and in
# the Common Controls dependency, or Windows refuses to start the program.
# Usage: manifest.sh EXE
set -uo pipefail
exe=$1
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; failed=1; }
for tool in wrestool xmllint od; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install icoutils libxml2-utils)"
done
[ -f "$exe" ] || { echo "FAILED: no $exe"; exit 1; }

# The PE header's machine field: at the offset that the DOS header keeps at 0x3c, after "PE\0\0".
u32() { od -An -tu4 -j "$1" -N4 "$exe" | tr -d ' '; }
pe=$(u32 60)
[ "$(od -An -c -j "$pe" -N2 "$exe" | tr -d ' ')" = PE ] || { echo "FAILED: $exe is no PE file"; exit 1; }
machine=$(od -An -tx2 -j $((pe + 4)) -N2 "$exe" | tr -d ' ')
case $machine in
    014c) arch=x86 ;;
    8664) arch=amd64 ;;
    *) echo "FAILED: unknown machine type 0x$machine"; exit 1 ;;
esac

manifest=$(mktemp)
trap 'rm -f "$manifest"' EXIT
wrestool -x --raw --type=24 --name=1 "$exe" >"$manifest" 2>/dev/null
[ -s "$manifest" ] || { echo "FAILED: $exe carries no manifest resource 1"; exit 1; }
xmllint --noout "$manifest" || { echo "FAILED: the manifest is not well-formed XML"; exit 1; }

failed=0
# attr XPATH-TO-ELEMENT ATTRIBUTE: the attribute's value, namespaces aside.
attr() { xmllint --xpath "string($1/@$2)" "$manifest"; }
count() { xmllint --xpath "count($1)" "$manifest"; }
identity="/*[local-name()='assembly']/*[local-name()='assemblyIdentity']"
dependency="/*[local-name()='assembly']/*[local-name()='dependency']/*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity']"
[ "$(count "$identity")" = 1 ] || fail "not one identity"
[ "$(count "$dependency")" = 1 ] || fail "not one dependency"
while IFS='|' read -r element name expected; do
    path=$identity; [ "$element" = dependency ] && path=$dependency
    value=$(attr "$path" "$name")
    [ "$value" = "$expected" ] || fail "$element $name is '$value', not '$expected'"
done <<ROWS
identity|processorArchitecture|$arch
identity|version|1.0.0.0
identity|name|Program Name
identity|type|win32
dependency|processorArchitecture|$arch
dependency|name|Microsoft.Windows.Common-Controls
dependency|version|6.0.0.0
dependency|type|win32
dependency|publicKeyToken|6595b64144ccf1df
dependency|language|*
ROWS
# Every narrow call of the program takes and gives UTF-8 (Windows 10 1903 and later).
codepage=$(xmllint --xpath "string(//*[local-name()='activeCodePage'])" "$manifest")
[ "$codepage" = "UTF-8" ] || fail "the active code page is '$codepage', not UTF-8"
description=$(xmllint --xpath "string(/*[local-name()='assembly']/*[local-name()='description'])" "$manifest")
[ "$description" = "Program Description" ] || fail "description is '$description'"
[ $failed -eq 0 ] && echo "manifest of a $arch exe (machine 0x$machine): identity and Common Controls 6 dependency for $arch"
exit $failed
