#!/usr/bin/env bash
# A planted-fault run (not part of CI): plants N faults, one at a time, in the store, the shared
# layer and this system's platform backends, runs the tests on each and prints the score and the
# faults no test caught. Usage: scripts/mutate.sh [N] [seed] [more scripts/mutate.py options]
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-35}
seed=${2:-1}
shift $(($# < 2 ? $# : 2))
exec python3 scripts/mutate.py -n "$n" --seed "$seed" "$@" commandline forms store platform platform/posix platform/x11
