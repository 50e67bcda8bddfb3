#!/usr/bin/env bash
# What each purpose of scripts/setup.sh installs: building and running need only the compiler,
# CMake, Ninja, Qt's and X's development packages and the font; the tests and the benchmarks
# add their own on top, and the run list holds none of theirs.
set -euo pipefail
setup="$(dirname "$0")/../../scripts/setup.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
run=$("$setup" --list run)
test=$("$setup" --list test)
bench=$("$setup" --list bench)
for p in cmake ninja-build g++ qt6-base-dev libxcb-xinput-dev fonts-liberation2; do
  grep -qx "$p" <<<"$run" || fail "run lacks $p"
done
for p in wine wine64 g++-mingw-w64-x86-64-posix clang libclang-rt-14-dev libgtest-dev libbenchmark-dev xvfb openbox; do
  ! grep -qx "$p" <<<"$run" || fail "run installs $p, which only the tests or benchmarks need"
done
for p in $run; do
  grep -qx "$p" <<<"$test" || fail "test lacks $p"
  grep -qx "$p" <<<"$bench" || fail "bench lacks $p"
done
for p in wine g++-mingw-w64-x86-64-posix libgtest-dev xvfb openbox xdotool git; do grep -qx "$p" <<<"$test" || fail "test lacks $p"; done
# Every window manager the window-manager suite starts, and the compositor it runs beside two of them.
for p in openbox fluxbox mutter marco xfwm4 icewm i3-wm picom; do
  grep -qx "$p" <<<"$test" || fail "test lacks $p"
  ! grep -qx "$p" <<<"$run" || fail "run installs $p, which only the tests need"
done
for p in libbenchmark-dev xvfb time; do grep -qx "$p" <<<"$bench" || fail "bench lacks $p"; done
"$setup" --list nonsense >/dev/null 2>&1 && fail "an unknown purpose is accepted" || [ $? -eq 2 ] || fail "an unknown purpose does not exit 2"
echo "ok: package lists by purpose"
