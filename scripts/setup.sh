#!/bin/sh
# setup.sh - install every Debian package that building, running and testing
# zemu needs. Safe to run again: apt-get skips what is already there.
# Runs as root, or through sudo when started by another user.
# Packages are installed without their recommendations, so every package
# used is named here, also those that another one only recommends (xvfb-run
# needs xauth). Checked on a minimal Debian 12 (debootstrap --variant=minbase).
set -e

PACKAGES="build-essential g++ cmake ninja-build pkg-config git
googletest libgtest-dev libgmock-dev
liballegro4-dev allegro4-doc libx11-dev
xvfb xauth x11-apps imagemagick xdotool
xa65 acme bison
gzip bzip2 unzip zip lhasa util-linux
cc1541 cbmconvert
sox
clang libclang-rt-14-dev"

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "setup.sh: run as root or install sudo" >&2
    exit 1
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi
