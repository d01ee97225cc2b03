#!/usr/bin/env bash
# check-install.sh BUILD_DIR PREFIX HAS_WINDOW_PROGRAM VERSION FORTIFIED
# Installs the build into PREFIX and checks what a desktop and a package expect.
set -uo pipefail
build=$1 prefix=$2 has_window=$3 version=$4 fortified=$5

tools=(desktop-file-validate appstreamcli hardening-check)
[ "$has_window" = 1 ] && tools+=(gio Xvfb xdotool)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null ||
        { echo "SKIP: $tool is missing (desktop-file-utils, appstream, devscripts, libglib2.0-bin, xvfb, xdotool)"; exit 77; }
done

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# launch_from_menu DESKTOP_FILE TITLE PROGRAM: the entry started as a
# desktop's menu starts it (gio parses Exec by the desktop entry rules and
# runs it from PATH, where the prefix comes first): the installed PROGRAM
# shows a window titled TITLE. The window closes on Escape; the login
# companion, which lives on in the panel, is ended here.
launch_from_menu() {
    local work main pid exe
    work=$(mktemp -d) || return 1
    . "$(dirname "$0")/display.sh"
    start_display "$work"
    mkdir -m 700 "$work/runtime"
    PATH="$prefix/bin:$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/run/no-session-bus \
        gio launch "$1" >"$work/launch.log" 2>&1 || fail "gio launch $1: $(cat "$work/launch.log")"
    main=$(timeout 60 xdotool search --sync --onlyvisible --name "^$2\$" 2>/dev/null | head -1)
    if [ -z "$main" ]; then
        fail "$1 started no window titled $2: $(cat "$work/launch.log")"
    else
        pid=$(xdotool getwindowpid "$main") exe=$(readlink "/proc/$pid/exe")
        [ "$exe" = "$prefix/bin/$3" ] || fail "$1 started $exe, not $prefix/bin/$3"
        if [ "$3" = norvane ]; then xdotool windowfocus --sync "$main" key Escape; else kill "$pid"; fi
        timeout 30 tail --pid="$pid" -f /dev/null || fail "$prefix/bin/$3 did not end"
        echo "started from $(basename "$1"): $exe, its window $2 shown"
    fi
    stop_display
    rm -rf "$work"
}

# The window's entry, and beside it the login companion's.
desktop=()
for entry in "$prefix"/share/applications/*.desktop; do
    [[ $entry == *.SignIn.desktop ]] || desktop+=("$entry")
done
[ ${#desktop[@]} -eq 1 ] && [ -f "${desktop[0]}" ] || { echo "FAIL: not one desktop entry: ${desktop[*]}"; exit 1; }
id=$(basename "${desktop[0]}" .desktop)
companion="$prefix/share/applications/$id.SignIn.desktop"

[ -x "$prefix/bin/norvane-cli" ] || fail "bin/norvane-cli"
"$prefix/bin/norvane-cli" --version | grep -q '^norvane-cli [0-9]' || fail "installed norvane-cli does not run"
programs=(norvane-cli)
if [ "$has_window" = 1 ]; then
    [ -x "$prefix/bin/norvane" ] || fail "bin/norvane"
    [ -x "$prefix/bin/norvane-signin" ] || fail "bin/norvane-signin"
    programs+=(norvane norvane-signin)
fi
for program in "${programs[@]}"; do
    # help2man quotes the section.
    grep -Eq "^\.TH ${program^^} \"?1\"? " "$prefix/share/man/man1/$program.1" || fail "manual page of $program"
    bash "$(dirname "$0")/hardening.sh" installed "$fortified" "$prefix/bin/$program" || fail "hardening of bin/$program"
done

desktop-file-validate "${desktop[0]}" || fail "desktop-file-validate"
if [ "$has_window" = 1 ]; then
    launch_from_menu "${desktop[0]}" VORN norvane
    desktop-file-validate "$companion" || fail "desktop-file-validate $companion"
    grep -qx "Name=Norvane at login" "$companion" || fail "$companion is not named Norvane at login"
    launch_from_menu "$companion" "Norvane at login: choose drives" norvane-signin
fi
grep -qx "Icon=$id" "${desktop[0]}" || fail "Icon is not $id"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "share/metainfo/$id.metainfo.xml"
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate --pedantic"
# Each screenshot a software centre shows is one that scripts/screenshots.sh
# made into docs/images/.
shots=$(sed -n 's|.*<image[^>]*>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || fail "no screenshot in the metadata"
for shot in $shots; do
    [ -f "$(dirname "$0")/../../docs/images/$shot" ] || fail "screenshot $shot is not in docs/images/"
done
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

# The unit is run by a user manager in login_unit.
for unit in norvane-cli@.service norvane-cli-volume@.service; do
    [ -f "$prefix/lib/systemd/user/$unit" ] || fail "lib/systemd/user/$unit"
done

[ $failed -eq 0 ] && echo "installed and valid: $id under $prefix"
exit $failed
