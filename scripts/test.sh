#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
TEST_PACKAGES=(libgtest-dev xvfb xauth xdotool strace
               e2fsprogs exfatprogs exfat-fuse ntfs-3g util-linux squashfs-tools
               desktop-file-utils appstream
               g++-mingw-w64-x86-64 googletest wine64 debootstrap)
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

# Both halves run whatever the other gave, so one failure hides nothing.
linux() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVANE_BUILD_BENCH=OFF &&
    cmake --build build -j"$(nproc)" &&
    ctest --test-dir build --output-on-failure --timeout 300
}
# The core again, built for 64-bit Windows and run under Wine.
windows() {
    cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVANE_BUILD_GUI=OFF \
          -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake &&
    cmake --build build-win -j"$(nproc)" &&
    ctest --test-dir build-win --output-on-failure --timeout 300
}

mkdir -p build-logs
summary=()
failed=0
for half in linux windows; do
    "$half" 2>&1 | tee "build-logs/$half.log" && result=passed || { result=FAILED; failed=1; }
    counts=$(grep 'tests passed' "build-logs/$half.log" | tail -1)
    summary+=("$half: $result${counts:+ ($counts)}")
done
echo
echo "Summary:"
printf '  %s\n' "${summary[@]}"
exit "$failed"
