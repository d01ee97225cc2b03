#!/usr/bin/env bash
# check-install.sh BUILD_DIR PREFIX HAS_WINDOW_PROGRAM VERSION FORTIFIED
# Installs the build into PREFIX and checks what a desktop and a package expect.
set -uo pipefail
build=$1 prefix=$2 has_window=$3 version=$4 fortified=$5

for tool in desktop-file-validate appstreamcli hardening-check; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (desktop-file-utils, appstream, devscripts)"; exit 77; }
done

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }

desktop=("$prefix"/share/applications/*.desktop)
[ ${#desktop[@]} -eq 1 ] && [ -f "${desktop[0]}" ] || { echo "FAIL: not one desktop entry: ${desktop[*]}"; exit 1; }
id=$(basename "${desktop[0]}" .desktop)

[ -x "$prefix/bin/norvane-cli" ] || fail "bin/norvane-cli"
"$prefix/bin/norvane-cli" --version | grep -q '^norvane-cli [0-9]' || fail "installed norvane-cli does not run"
programs=(norvane-cli)
if [ "$has_window" = 1 ]; then
    [ -x "$prefix/bin/norvane" ] || fail "bin/norvane"
    programs+=(norvane)
fi
for program in "${programs[@]}"; do
    grep -q "^\.TH ${program^^} 1" "$prefix/share/man/man1/$program.1" || fail "manual page of $program"
    bash "$(dirname "$0")/hardening.sh" installed "$fortified" "$prefix/bin/$program" || fail "hardening of bin/$program"
done

desktop-file-validate "${desktop[0]}" || fail "desktop-file-validate"
grep -qx 'Exec=norvane' "${desktop[0]}" || fail "Exec is not norvane"
grep -qx "Icon=$id" "${desktop[0]}" || fail "Icon is not $id"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" || fail "no release $version in the metadata"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable is not $id.desktop"

# Width and height of a PNG, from its header.
png_size() {
    local b
    b=($(od -An -tu1 -j16 -N8 "$1" 2>/dev/null))
    [ ${#b[@]} -eq 8 ] && echo "$(( (b[2] << 8) | b[3] ))x$(( (b[6] << 8) | b[7] ))"
}
for size in 16 24 32 48; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "icon $png is not ${size}x${size}"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "scalable icon"

unit="$prefix/lib/systemd/user/norvane-cli@.service"
grep -q "^ExecStart=$prefix/bin/norvane-cli " "$unit" || fail "$unit does not start the installed norvane-cli"

[ $failed -eq 0 ] && echo "installed and valid: $id under $prefix"
exit $failed
