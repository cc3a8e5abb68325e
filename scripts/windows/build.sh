#!/usr/bin/env bash
# Cross-builds quorvane.exe and fetchwick.exe for 64-bit Windows into build-windows/bin, static, with
# the Qt that scripts/windows/qt.sh made. Further arguments go to CMake's configure step.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
export QUORVANE_WINDOWS_QT=${QUORVANE_WINDOWS_QT:-$HOME/.cache/quorvane/qt6-mingw-6.4.2}
[ -f "$QUORVANE_WINDOWS_QT/.complete" ] || { echo "no Qt for Windows at $QUORVANE_WINDOWS_QT: run scripts/windows/qt.sh" >&2; exit 1; }
bash scripts/deps.sh g++-mingw-w64-x86-64-posix ninja-build
dir=${BUILD_DIR:-build-windows}
cmake -G Ninja -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
    -DCMAKE_PREFIX_PATH="$QUORVANE_WINDOWS_QT" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
