#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; skips the work when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfreenect-dev libopencv-dev libmicrohttpd-dev libpoco-dev
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick curl iproute2
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
