#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Installs nothing when everything is already present; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils xclip time python3
  clang libclang-rt-14-dev e2fsprogs util-linux desktop-file-utils
  g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
