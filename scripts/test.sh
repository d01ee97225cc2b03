#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
TEST_PACKAGES=(libgtest-dev qt6-base-private-dev xvfb xauth xdotool strace
               e2fsprogs exfatprogs exfat-fuse ntfs-3g util-linux squashfs-tools
               desktop-file-utils appstream
               g++-mingw-w64-x86-64 g++-mingw-w64-i686-posix googletest wine64 wine32 imagemagick
               debootstrap icoutils libxml2-utils ccache
               at-spi2-core gir1.2-atspi-2.0 python3-gi dbus
               dunst dex trayer x11-utils python3-dbus libglib2.0-bin
               orca python3-pyatspi openbox speech-dispatcher
               devscripts dbus-daemon
               systemd libglib2.0-bin man-db bsdextrautils
               clang clang-14 libclang-rt-14-dev llvm-14
               libxcb1-dev)
# wine32 is an i386 package: the architecture is added once, before apt looks.
if [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
# Several builds compile the same sources with the same flags (the installers'
# and the benchmark's Release builds, the 32-bit Windows build): each is
# compiled once, whichever build asks first, and again only when it changes.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

# Every half runs whatever the others gave, so one failure hides nothing.
linux() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVANE_BUILD_BENCH=OFF &&
    cmake --build build -j"$(nproc)" &&
    ctest --test-dir build --output-on-failure --timeout 300
}
# The core and the Windows window, built for 64-bit Windows and run under Wine;
# then norvane.exe for 32-bit Windows, run under Wine where this kernel runs
# 32-bit programs; its checks that need no Wine (label "host") run everywhere.
windows() {
    local failed=0
    # The 32-bit build runs whatever the 64-bit tests gave.
    { cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Debug \
          -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake &&
    cmake --build build-win -j"$(nproc)" &&
    ctest --test-dir build-win --output-on-failure --timeout 300; } || failed=1
    { cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake &&
    cmake --build build-win32 -j"$(nproc)" &&
    if /usr/lib/wine/wine --version >/dev/null 2>&1; then
        ctest --test-dir build-win32 --output-on-failure --timeout 300
    else
        echo "32-bit Windows tests under Wine SKIPPED: this kernel runs no 32-bit programs (no IA-32 emulation); build-win32/bin/norvane.exe is built" &&
        ctest --test-dir build-win32 --output-on-failure --timeout 300 -L host
    fi; } || failed=1
    return "$failed"
}
# The Linux suite built with clang's AddressSanitizer and UBSan (leaks
# included, every finding stops the test), and the tests that run threads
# built with ThreadSanitizer. Left out of both: what builds or installs the
# packages (built with GCC and dpkg-buildflags, and run by the linux half)
# and the checks of GCC's hardening flags; out of TSan: the tests that run no
# thread of ours.
sanitizers() {
    local supp=$PWD/tests/sanitizers
    local packaging='install_layout|program_hardening|login_unit|man_examples'
    # Without the leak check, which stops every thread by ptrace at exit: one
    # runs the program under strace, and the other's norvane-cli ends on a
    # signal while a probe waits on a stopped FUSE drive, a thread that
    # ptrace cannot stop (LeakSanitizer then waits for ever).
    local untraced='window_end_to_end|frozen_drive_tests'
    local clang=(-DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14
                 -DCMAKE_BUILD_TYPE=Debug -DNORVANE_BUILD_BENCH=OFF -DNORVANE_PACKAGE_TESTS=OFF)
    # Suppressions name functions: without llvm-14's symbolizer no frame has a
    # name, and every report shown false in tests/sanitizers/tsan.supp fails a test.
    local symbolizer=external_symbolizer_path=/usr/lib/llvm-14/bin/llvm-symbolizer
    export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:$symbolizer
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:$symbolizer
    export LSAN_OPTIONS=suppressions=$supp/lsan.supp
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:$symbolizer
    local failed=0
    # TSan runs whatever ASan gave.
    { cmake -S . -B build-asan -G Ninja "${clang[@]}" -DNORVANE_SANITIZE=address,undefined &&
    cmake --build build-asan -j"$(nproc)" &&
    ctest --test-dir build-asan --output-on-failure --timeout 300 -E "^($packaging|$untraced)\$" &&
    ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:$symbolizer \
        ctest --test-dir build-asan --output-on-failure --timeout 300 -R "^($untraced)\$"; } || failed=1
    { cmake -S . -B build-tsan -G Ninja "${clang[@]}" -DNORVANE_SANITIZE=thread &&
    cmake --build build-tsan -j"$(nproc)" --target keepalive_tests device_tests cli_tests \
        frozen_drive_tests tst_keepalivedialog tst_secondarydialogs tst_frozendrive tst_accessibility tst_statusannouncer \
        tst_drivelistfollowsmounts tst_signin norvane norvane_signin &&
    ctest --test-dir build-tsan --output-on-failure --timeout 300 \
        -E "^($packaging|tst_offscreendc|tst_plixheader|tst_dialoglook|accessibility_end_to_end|orca_end_to_end|signin_orca_end_to_end)\$"; } || failed=1
    return "$failed"
}

# Each parser's fuzz target (tests/fuzz), built with clang, ASan and UBSan,
# for 45 seconds on its seeds, two at a time; a crash or a broken property
# fails it and leaves the input in build-fuzz/tests/fuzz/artifacts/.
fuzz() {
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DNORVANE_FUZZ=ON -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_GUI=OFF &&
    cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets &&
    ctest --test-dir build-fuzz --output-on-failure -L fuzz -j"$(nproc)"
}

# The benchmark's short mode (Release, into build-release/): few rounds, every
# table made and printed, no figure judged; it fails only when it cannot finish.
bench() {
    if [ ! -e /dev/loop-control ]; then
        echo "bench SKIPPED: its drives are loop devices, and this machine has none (no /dev/loop-control)"
        return 0
    fi
    bash bench/run.sh --short
}

# half [quiet]: runs one half into build-logs/<half>.log, shown as it goes
# unless quiet; its result into build-logs/<half>.result.
run_half() {
    local half=$1 started=$SECONDS result
    if [ "${2:-}" = quiet ]; then
        "$half" >"build-logs/$half.log" 2>&1
    else
        "$half" 2>&1 | tee "build-logs/$half.log"
    fi && result=passed || result=FAILED
    echo "$result in $((SECONDS - started)) s" >"build-logs/$half.result"
}

# Halves in one group run side by side: much of each is waiting (on Wine,
# on a drive, on the network), which the other fills. The benchmark runs
# alone. The first half of a group is shown as it goes, the others' logs
# once the group is done.
run_group() {
    local half pids=()
    for half in "${@:2}"; do run_half "$half" quiet & pids+=($!); done
    run_half "$1"
    for half in "${pids[@]}"; do wait "$half" || true; done
    for half in "${@:2}"; do cat "build-logs/$half.log"; done
}

mkdir -p build-logs
rm -f build-logs/*.result
halves=("$@")
for half in "${halves[@]}"; do
    case "$half" in linux|windows|sanitizers|fuzz|bench) ;; *) echo "unknown half: $half (linux, windows, sanitizers, fuzz, bench)" >&2; exit 2 ;; esac
done
if [ ${#halves[@]} -gt 0 ]; then
    for half in "${halves[@]}"; do run_half "$half"; done
else
    halves=(linux windows sanitizers fuzz bench)
    run_group linux windows
    run_group sanitizers fuzz
    run_half bench
fi

summary=()
failed=0
for half in "${halves[@]}"; do
    result=$(cat "build-logs/$half.result" 2>/dev/null || echo FAILED)
    [[ $result = passed* ]] || failed=1
    # Every CTest run of the half: the Windows half has one for each build,
    # the bench half none.
    counts=$(grep 'tests passed' "build-logs/$half.log" | paste -sd ';' | sed 's/;/; /g' || true)
    summary+=("$half: $result${counts:+ ($counts)}")
done
echo
echo "Summary:"
printf '  %s\n' "${summary[@]}"
exit "$failed"
