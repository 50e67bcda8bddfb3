#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, and nothing when they are all there; uses sudo
# when not root (and says what to do where there is none). Purposes: run (build and start the
# program: the default), test (run, plus what the tests need), bench (run, plus what the
# benchmarks need).
#   scripts/setup.sh [run|test|bench]          install what is missing
#   scripts/setup.sh --list [run|test|bench]   print the packages, one a line
set -euo pipefail

run=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxcb-xinput-dev
     fonts-liberation2)
x_session=(xvfb openbox x11-utils x11-xserver-utils xdotool)
test=("${run[@]}" "${x_session[@]}" libgtest-dev googletest libxcb-xtest0-dev xclip python3 clang clang-format clang-tidy libclang-rt-14-dev
      e2fsprogs util-linux acl attr desktop-file-utils git g++-mingw-w64-x86-64-posix wine wine64 fonts-dejavu-core
      locales fluxbox mutter marco mate-settings-daemon-common xfwm4 icewm i3-wm picom dbus-daemon sway xwayland wtype)
bench=("${run[@]}" "${x_session[@]}" libbenchmark-dev libx11-dev time python3 g++-mingw-w64-x86-64-posix googletest wine wine64)

list=false
if [ "${1:-}" = "--list" ]; then list=true; shift; fi
purpose=${1:-run}
case "$purpose" in
  run) packages=("${run[@]}") ;;
  test) packages=("${test[@]}") ;;
  bench) packages=("${bench[@]}") ;;
  *) echo "usage: $0 [--list] [run|test|bench]" >&2; exit 2 ;;
esac
if $list; then printf '%s\n' "${packages[@]}"; exit 0; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  # A Debian installed with a root password has no sudo.
  if ! command -v sudo >/dev/null; then
    echo "setup.sh: installing ${missing[*]} needs root, and sudo is not installed: install sudo (as root: apt-get install sudo, then adduser $(id -un) sudo and log in again), or run scripts/setup.sh $purpose as root" >&2
    exit 1
  fi
  sudo="sudo"
fi

# Another apt or dpkg (an update, unattended-upgrades) holding the package lock is waited for.
apt() {
  local log said=false
  log=$(mktemp)
  for _ in $(seq 360); do
    # Through env: sudo resets the environment, and would drop a variable set before it.
    if $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$log"; then rm -f "$log"; return 0; fi
    if ! grep -qE "Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock" "$log"; then
      cat "$log" >&2; rm -f "$log"; return 1
    fi
    $said || echo "Waiting for another apt or dpkg process to let go of the package lock..."
    said=true
    sleep 5
  done
  cat "$log" >&2; rm -f "$log"; return 1
}

echo "Installing for $purpose: ${missing[*]}"
apt update -qq
apt install -y -qq --no-install-recommends "${missing[@]}"
