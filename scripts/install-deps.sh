#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that vuly needs, skipping those already present.
# Runs apt-get through sudo when not root.
#
#   scripts/install-deps.sh run    building and running the program
#   scripts/install-deps.sh test   that, and the tests, benchmarks and fuzzing (default),
#                                  the page and its tests in Chromium and under node
#   scripts/install-deps.sh web    the page (make web): emscripten, the font, Python
#                                  for make serve-web, Chromium to look at it headless;
#                                  GoogleTest's sources for the unit tests under node
set -euo pipefail

set_name=${1:-test}

# The program: the compiler and CMake, the libraries it links (SDL2, libsndfile,
# libsoxr, libpng, libpulse) and the console font its text is drawn with.
packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsndfile1-dev libsoxr-dev libpng-dev libpulse-dev zlib1g-dev
  console-setup-linux
)
case "$set_name" in
  run) ;;
  web)
    packages=(cmake ninja-build build-essential zlib1g-dev console-setup-linux emscripten python3 googletest)
    ;;
  test)
    packages+=(
      libgtest-dev libgmock-dev libbenchmark-dev
      libfftw3-dev libkissfft-dev
      clang libclang-rt-14-dev
      xvfb xauth xdotool x11-utils xfonts-base
      pulseaudio pulseaudio-utils
      man-db desktop-file-utils
      chromium flac
      emscripten googletest python3
    )
    # npm installs the browser test's puppeteer-core; a node that came without
    # it gets Debian's.
    command -v npm >/dev/null || packages+=(npm)
    ;;
  *)
    echo "usage: install-deps.sh [run|test|web]" >&2
    exit 2
    ;;
esac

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
