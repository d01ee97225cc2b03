#!/usr/bin/env bash
# Builds what users install, into build-package/ or the directory given:
#   norvane_<version>_amd64.deb, norvane-cli_<version>_amd64.deb   (Debian 12)
#   norvane-<version>-setup.exe   per-user Windows installer of the 32-bit window and sign-in companion
#   norvane-<version>-win32.zip   the 32-bit norvane.exe alone
# Installs what is missing first, as run.sh and test.sh do.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

out=$(realpath -m "${1:-build-package}")
# One version and its day, NEWS's newest; the changelog must agree.
read -r version day < <(cmake -P cmake/NewsVersion.cmake 2>&1)
changelog="$(dpkg-parsechangelog -S Version) $(date -u -d "@$(dpkg-parsechangelog -S Timestamp)" +%F)"
if [ "$changelog" != "$version $day" ]; then
    echo "debian/changelog is at $changelog, NEWS at $version $day: add a changelog entry" >&2
    exit 1
fi
mkdir -p "$out"
rm -f "$out"/norvane*

# Debian: dpkg-buildpackage writes beside the source tree, so it builds a
# copy of the tree as it is (without build directories) inside $out.
deb=$out/deb
rm -rf "$deb" && mkdir -p "$deb/norvane-$version"
# Without git, so that a tree from a tarball builds too; the same things as
# .gitignore stay out.
tar --exclude=./.git --exclude='./build*' --exclude=.cache --exclude='*.user' \
    --exclude=compile_commands.json -cf - . | tar -xf - -C "$deb/norvane-$version"
(cd "$deb/norvane-$version" && dpkg-buildpackage -us -uc -b -j"$(nproc)")
lintian --fail-on error,warning "$deb/norvane_${version}_amd64.changes" | tee "$out/lintian.txt"
cp "$deb"/norvane_"${version}"_amd64.deb "$deb"/norvane-cli_"${version}"_amd64.deb "$out"/

# Windows: the 32-bit window, companion and norvane-cli.exe, which run on 32- and 64-bit Windows alike.
win=$out/win32
cmake -S . -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_TESTS=OFF \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
cmake --build "$win" -j"$(nproc)" --target norvane norvane_signin norvane-cli
exe=$win/bin/norvane.exe
makensis -V2 -WX -DVERSION="$version" -DEXE="$exe" -DSIGNIN_EXE="$win/bin/norvane-signin.exe" \
         -DCLI_EXE="$win/bin/norvane-cli.exe" \
         -DOUTFILE="$out/norvane-$version-setup.exe" packaging/windows/norvane.nsi
zip -q -j -X "$out/norvane-$version-win32.zip" "$exe"

ls -l "$out"/norvane*
