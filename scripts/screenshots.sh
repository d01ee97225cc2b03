#!/usr/bin/env bash
# Makes the pictures of both windows in docs/images/ from the real programs:
# the Linux window under Xvfb with the fonts our scripts install, and the
# Windows window (64-bit Release) under Wine. Run it again after a change of
# look. Builds into build-release/ and build-win-release/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" xvfb xdotool imagemagick g++-mingw-w64-x86-64 wine64
. tests/packaging/display.sh

out=docs/images
mkdir -p "$out"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target norvane
cmake -S . -B build-win-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_TESTS=OFF \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-win-release -j"$(nproc)" --target norvane

work=$(mktemp -d /tmp/nv-shots-XXXXXX)
app=
cleanup() {
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    WINEPREFIX=$work/wine /usr/lib/wine/wineserver -k 2>/dev/null || true
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
start_display "$work" 1024x768

# shoot PNG: waits for the main window, lets it paint, and saves it.
shoot() {
    local main
    main=$(timeout 120 xdotool search --sync --onlyvisible --name '^VORN$' | head -1)
    [ -n "$main" ] || { echo "no window titled VORN" >&2; exit 1; }
    # The banner and the list are filled after the first frame.
    for _ in $(seq 50); do
        import -window "$main" "rgb:$work/a.rgb"; sleep 0.2
        import -window "$main" "rgb:$work/b.rgb"
        cmp -s "$work/a.rgb" "$work/b.rgb" && break
    done
    import -window "$main" -strip "$1"
    xdotool windowfocus --sync "$main" key Escape
    wait "$app" || true
    app=
    echo "$1"
}

build-release/bin/norvane &
app=$!
shoot "$out/norvane-linux.png"

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wine64 build-win-release/bin/norvane.exe 2>/dev/null &
app=$!
shoot "$out/norvane-windows.png"
