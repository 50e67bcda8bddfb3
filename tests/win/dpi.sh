#!/usr/bin/env bash
# The windows' layout at 96, 120 and 144 DPI: wine takes the DPI from the registry when it starts,
# so each DPI is set, wine restarted, and the layout test run on a private X server.
#   dpi.sh WINE WINDOW_TESTS_EXE ON_X_SCRIPT
set -eu
wine=$1 exe=$2 onx=$3 key='HKCU\Control Panel\Desktop'
trap '"$wine" reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true; wineserver -w' EXIT
for dpi in 96 120 144; do
  "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wineserver -w
  FAVSCRIPTS_EXPECT_DPI=$dpi bash "$onx" "$wine" "$exe" --gtest_filter=Windows.EveryControlLiesInsideItsWindowAtTheDisplaysDpi
done
