#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing vuly need,
# skipping those already present. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsndfile1-dev libsoxr-dev libpng-dev zlib1g-dev
  console-setup-linux
  libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev libkissfft-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool
  pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
