#!/usr/bin/env bash
# Sets up, builds the benchmarks and prints their table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default -DFAVSCRIPTS_WITH_BENCH=ON >/dev/null
cmake --build --preset default
python3 bench/report.py build/default
