#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only those missing.
# Arguments name further packages a particular script needs (the fuzzers' clang, for example).
set -euo pipefail
packages=("$@"
    cmake g++ make ninja-build ccache pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev libxss-dev libwayland-dev libwayland-bin qt6-wayland
    libgettextpo-dev gettext libssl-dev
    curl gpgv gnupg iproute2 python3 libfaketime libglib2.0-bin
    dbus-daemon xdg-utils
    xvfb xauth
    sway xwayland wtype weston
    desktop-file-utils appstream man-db
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
