#!/usr/bin/env bash
# Sets up, builds and runs every test: once as shipped, once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then fuzzes the rules and the file readers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
fuzz_seconds=${FAVSCRIPTS_FUZZ_SECONDS:-25}
passed=0

skipped=0

# The passed and the skipped test cases in a ctest JUnit report, as "PASSED SKIPPED" (failures
# have made ctest, and so us, fail already).
junit_counts() {
  python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET
cases = list(ET.parse(sys.argv[1]).getroot().iter("testcase"))
skipped = [c for c in cases if c.get("status") in ("notrun", "disabled") or c.find("skipped") is not None]
passed = [c for c in cases if c not in skipped and c.find("failure") is None and c.find("error") is None]
print(len(passed), len(skipped))
PY
}
# Adds a report's counts to the totals.
count() {
  local p k
  read -r p k < <(junit_counts "$1")
  passed=$((passed + p)) skipped=$((skipped + k))
}

echo "== format"
scripts/format.sh --check
echo "format: every C and C++ file in the house format"
passed=$((passed + 1))

for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  rm -f "build/$preset/fault-summary.txt"
  if [ "$preset" = default ]; then
    echo "== clang-tidy"
    scripts/tidy.sh build/default
    echo "clang-tidy: no findings"
    passed=$((passed + 1))
  fi
  ctest --preset "$preset" --output-junit "$PWD/build/$preset/junit.xml"
  count "build/$preset/junit.xml"
  # One line per group of the fault harness.
  awk -v build="$preset" '
    $1 == "line" { sub(/^line /, ""); print build ": " $0 }
    $1 == "case" { total[$2]++; if ($4 == "ok") ok[$2]++ }
    END { for (g in total) printf "%s: %s: %d cases, %d as they should be, %d failed\n",
                                  build, g, total[g], ok[g], total[g] - ok[g] }
  ' "build/$preset/fault-summary.txt"
done

echo "== Windows: the Win32 program and its tests (MinGW-w64, under wine)"
cmake --preset mingw >/dev/null
cmake --build --preset mingw
ctest --preset mingw --output-junit "$PWD/build/mingw/junit.xml"
count build/mingw/junit.xml

echo "== fuzz ($fuzz_seconds s per target)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
# target:longest input. A base file needs room for more than two records; 100 lines of 128
# characters and their line ends need some 13 KB; the other rules are short texts.
for entry in loadbase:40000 firstline:4096 typeahead:4096 fieldtext:4096 number:64 lines:16384 collection:16384; do
  target=${entry%%:*}
  seeds=$PWD/tests/fuzz/corpus/$target
  work=$PWD/build/fuzz/work/$target
  mkdir -p "$work" build/fuzz/crashes
  log=build/fuzz/$target.log
  if ! build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -max_len="${entry#*:}" -print_final_stats=1 \
      -artifact_prefix="$PWD/build/fuzz/crashes/$target-" "$work" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz-$target: crashed; the input is in build/fuzz/crashes (add it to $seeds)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz-$target: $runs runs in $fuzz_seconds s ($rate per second), 0 crashes"
  passed=$((passed + 1))
done
if [ "$skipped" -gt 0 ]; then
  echo "total: $passed passed, 0 failed, $skipped skipped"
else
  echo "total: $passed passed, 0 failed"
fi
