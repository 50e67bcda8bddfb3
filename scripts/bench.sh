#!/usr/bin/env bash
# Sets up, builds the benchmarks (preset "bench") and prints their table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench
# favscripts.exe and its floors, timed under wine
cmake --preset bench-mingw >/dev/null
cmake --build --preset bench-mingw
python3 bench/report.py build/bench
