#!/usr/bin/env bash
# clang-tidy (.clang-tidy: bugprone-*, performance-*, cognitive complexity at most 25) on every
# source file of the program that the default build compiles; fails on any finding.
#   scripts/tidy.sh [BUILD_DIR]   (default build/default, configured with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure it first" >&2; exit 2; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The program's own sources; generated files and the tests are left out.
if ! run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$PWD/(app|commandline|forms|platform|store|ui)/" >"$log" 2>&1 ||
    grep -qE "(warning|error): " "$log"; then
  grep -E "(warning|error): " "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
  echo "clang-tidy: findings above (.clang-tidy)" >&2
  exit 1
fi
