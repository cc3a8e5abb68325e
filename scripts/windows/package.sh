#!/usr/bin/env bash
# Makes what a Windows user downloads, from the cross build (scripts/windows/build.sh): the installer
# quorvane-setup-<version>.exe (NSIS) and the portable quorvane-<version>-portable.zip, both in
# build-windows/package/. With QUORVANE_WINDOWS_SIGN_CERT and ..._KEY set, quorvane.exe, fetchwick.exe,
# the uninstaller and the installer are signed (scripts/windows/sign.sh) and each is verified.
# Further arguments go to CMake's configure step (e.g. -DQUORVANE_UPDATE_CHANNEL_URL=...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
bash scripts/deps.sh nsis osslsigncode zip
dir=$(realpath -m "${BUILD_DIR:-build-windows}")
# fetchwick accepts updates signed by the certificate the package is signed with, and no other.
pin=()
if [ -n "${QUORVANE_WINDOWS_SIGN_CERT:-}" ]; then
    pin=(-DQUORVANE_UPDATE_SIGNER_SHA256="$(openssl x509 -in "$QUORVANE_WINDOWS_SIGN_CERT" -outform DER | sha256sum | cut -d' ' -f1)")
fi
BUILD_DIR=$dir bash "$here/build.sh" "${pin[@]}" "$@"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
out=$dir/package
stage=$out/quorvane-$version
rm -rf "$stage"
mkdir -p "$stage/languages"
for exe in quorvane.exe fetchwick.exe; do
    x86_64-w64-mingw32-strip -o "$stage/$exe" "$dir/bin/$exe"
done
cp "$dir/bin/fetchwick_bootstrap.json" "$dir/bin/quorvane_config.json" "$stage/"
cp "$dir"/bin/languages/*.po "$stage/languages/"

signing=${QUORVANE_WINDOWS_SIGN_CERT:+yes}
sign=()
if [ -n "$signing" ]; then
    bash "$here/sign.sh" "$stage/quorvane.exe" "$stage/fetchwick.exe"
    sign=(-DSIGN="bash $here/sign.sh %1")
fi
setup=$out/quorvane-setup-$version.exe
# QUORVANE_NSIS_COMPRESSOR packs the setup otherwise (zlib in CI's installer test: a sixth of the time).
compressor=()
if [ -n "${QUORVANE_NSIS_COMPRESSOR:-}" ]; then compressor=(-DCOMPRESSOR="$QUORVANE_NSIS_COMPRESSOR"); fi
makensis -V2 -DVERSION="$version" -DSOURCE="$stage" -DOUTFILE="$setup" "${sign[@]}" "${compressor[@]}" \
    "$PWD/dist/windows/quorvane.nsi"
zip=$out/quorvane-$version-portable.zip
rm -f "$zip"
(cd "$out" && zip -qr "$zip" "quorvane-$version")
if [ -n "$signing" ]; then
    for file in "$stage/quorvane.exe" "$stage/fetchwick.exe" "$setup"; do
        osslsigncode verify ${QUORVANE_WINDOWS_SIGN_CA:+-CAfile "$QUORVANE_WINDOWS_SIGN_CA"} -in "$file" >/dev/null ||
            { echo "signature of $file does not verify" >&2; exit 1; }
    done
fi
echo "installer: $setup"
echo "portable:  $zip"
