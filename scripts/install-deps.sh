#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the program.
# Only what is missing is installed; sudo is used only when not root.
set -euo pipefail

packages=(
    build-essential
    cmake
    make
    qt6-base-dev
    qt6-svg-dev
    libboost-math-dev
    libeigen3-dev
    libnlopt-cxx-dev
    qt6-qpa-plugins
    qt6-translations-l10n
    qt6-tools-dev
    qt6-l10n-tools
    libgl-dev
    libxcb1-dev
    libxtst-dev
    libxdamage-dev
    libbenchmark-dev
    fonts-ipafont-gothic
    xvfb
    xdotool
    x11-apps
    x11-utils
    x11-xserver-utils
    imagemagick
    clang-format
    lintian
    man-db
    desktop-file-utils
    appstream
    dpkg-dev
    clang
    libclang-rt-14-dev
    valgrind
    time
    mawk
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
