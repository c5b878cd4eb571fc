#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillavine need.
# (gdb prints the stacks of a widget test program that stops answering.)
# Idempotent: installs only what is missing, and refreshes the package lists
# at most once per run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  zlib1g-dev
  libmuparser-dev
  libpcre2-dev libcurl4-openssl-dev
  libpng-dev
  libjpeg62-turbo-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libzip-dev
  nlohmann-json3-dev
  ffmpeg python3-pil python3-numpy
  qt6-base-dev qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good xvfb xauth xdotool x11-xkb-utils
  python3
  uuid-dev
  imagemagick
  libgif-dev giflib-tools gifsicle
  libtbb-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  lld
  clang libclang-rt-14-dev
  netpbm
  unrtf
  poppler-utils
  gdb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
