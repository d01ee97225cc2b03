#!/usr/bin/env bash
# Installs what is missing, builds, and runs Norvane.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
# A build directory of its own, so that the tests' Debug build in build/ and
# this one never undo each other.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_TESTS=OFF
cmake --build build-release -j"$(nproc)" --target norvane
exec build-release/bin/norvane
