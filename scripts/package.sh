#!/usr/bin/env bash
# Builds a Release into build-release/ and makes the Debian package quorvane_<version>_amd64.deb there
# (cpack -G DEB), then lets lintian look at it. Build settings (QUORVANE_UPDATE_KEYRING=...,
# QUORVANE_UPDATE_CHANNEL_URL=...) may follow as -D arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh dpkg-dev file lintian
BUILD_TYPE=Release BUILD_DIR=build-release scripts/build.sh -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF "$@"
cd build-release
cpack -G DEB
deb=$(ls -t quorvane_*.deb | head -1)
echo "package: build-release/$deb"
# Findings explained in the README's install section are expected; anything else is worth a look.
lintian --tag-display-limit 0 "$deb" || true
