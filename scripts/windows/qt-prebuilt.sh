#!/usr/bin/env bash
# Unpacks a prebuilt Qt for Windows made by qt.sh itself, so that qt.sh then finds its result cached.
# Only a CI cache: used when ../shared/cache/ (beside the repository, or $QUORVANE_QT_ARCHIVE_DIR)
# holds the archive, its checksum matches, and it was made by this very qt.sh; otherwise nothing
# happens and qt.sh builds from source as always. This script lives beside qt.sh, not in it, so
# that qt.sh's own hash (what the archive is matched against) does not change with it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
version=6.4.2
prefix=${QUORVANE_WINDOWS_QT:-$HOME/.cache/quorvane/qt6-mingw-$version}
cache=${QUORVANE_QT_ARCHIVE_DIR:-$here/../../../shared/cache}
archive=$cache/qt6-mingw-$version.tar.xz
[ -f "$prefix/.complete" ] && exit 0
if [ ! -f "$archive" ] || [ ! -f "$cache/qt.sh.sha256" ]; then
    echo "no prebuilt Qt for Windows at $cache: qt.sh builds it"
    exit 0
fi
wanted=$(cut -d' ' -f1 "$cache/qt.sh.sha256")
actual=$(sha256sum "$here/qt.sh" | cut -d' ' -f1)
if [ "$wanted" != "$actual" ]; then
    echo "prebuilt Qt for Windows was made by another qt.sh ($wanted, this one is $actual): qt.sh builds it"
    exit 0
fi
if [ -f "$cache/SHA256SUMS" ] && ! (cd "$cache" && sha256sum --quiet -c SHA256SUMS); then
    echo "prebuilt Qt for Windows: checksum mismatch, not used: qt.sh builds it"
    exit 0
fi
parent=$(dirname "$prefix")
mkdir -p "$parent"
work=$(mktemp -d "$parent/.unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -C "$work" -xJf "$archive"
[ -f "$work/qt6-mingw-$version/.complete" ] || { echo "prebuilt Qt for Windows is incomplete: not used"; exit 0; }
rm -rf "$prefix"
mv "$work/qt6-mingw-$version" "$prefix"
echo "Qt $version for Windows: unpacked the prebuilt archive $archive into $prefix"
