#!/usr/bin/env bash
# Builds Qt's base module (static, Release) for 64-bit Windows from Debian's own source, once.
# The result is cached and reused: $QUORVANE_WINDOWS_QT, by default ~/.cache/quorvane/qt6-mingw-6.4.2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
version=6.4.2
prefix=${QUORVANE_WINDOWS_QT:-$HOME/.cache/quorvane/qt6-mingw-$version}
if [ -f "$prefix/.complete" ]; then
    echo "Qt $version for Windows: $prefix (cached)"
    exit 0
fi
bash "$here/../deps.sh" g++-mingw-w64-x86-64-posix ninja-build dpkg-dev

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
sources=/etc/apt/sources.list.d/quorvane-bookworm-src.sources
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: $version"; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
        "${sudo_cmd[@]}" tee "$sources" >/dev/null
    "${sudo_cmd[@]}" apt-get update -qq
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-qt.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# The same source as the host tools it is built with.
apt-get source -qq "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)" >/dev/null
src=$(find "$work" -maxdepth 1 -type d -name "qt6-base-*" | head -n1)

# OpenGL, tablets, D-Bus, SQL, printing and QtConcurrent are not used; without dynamicgl off the
# Windows platform plugin fails to build with OpenGL off, and tablets need a header the source drops.
cmake -G Ninja -S "$src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_openssl=OFF \
    >"$work/configure.log" || { tail -n 40 "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j"$(nproc)"
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
# Marked at the end, so an interrupted build is never taken for a finished one.
touch "$prefix/.complete"
echo "Qt $version for Windows: $prefix"
