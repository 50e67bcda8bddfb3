#!/usr/bin/env bash
# favscripts.exe under wine on a private X server: one strip per folder and user, as on Linux. A
# second start in the folder of a running strip shows it (hidden by Escape, or shown), says so in
# one line naming the folder in full and ends with 0; three started at once leave one; a strip
# killed without a word keeps no later one from starting, nor that one from being shown.
source "$(dirname "$0")/lib.sh"
EXE=$APP
export WINEPREFIX=${WINEPREFIX:?set by the test} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$EXE" >"$WORK/favscripts-under-wine"
chmod +x "$WORK/favscripts-under-wine"
APP=$WORK/favscripts-under-wine
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT

# The strip windows on the display, mapped or not (found by class and UTF-8 title, as wine names
# windows in the X locale).
strip_windows() {
  local id n=0
  for id in $(xdotool search --classname favscripts.exe 2>/dev/null); do
    xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -q '= "Любимые скрипты!"$' && n=$((n + 1))
  done
  echo "$n"
}
strip_window() { program_window "Любимые скрипты!"; }
find_strip() {
  strip_window || {
    for id in $(xdotool search --classname favscripts.exe); do echo "$id $(map_state "$id") $(xprop -id "$id" _NET_WM_NAME)" >&2; done
    return 1
  }
}
PATIENCE=30
source "$(dirname "$0")/../support/one_strip.sh"
SAID_RE='^favscripts: a strip of yours runs in [A-Z]:\\.*\\app already, shown instead of another$'

start_x
make_base "1:hello=echo one"
start_again first
APID=$PID
STRIP=$(strip_window) || fail "the strip never appeared"
wait_state "$STRIP" IsViewable || fail "strip not mapped"

kill -9 "$APID"; wait "$APID" 2>/dev/null || true; APID=""
wait_no_strip || true
for round in 1 2 3; do
  three_at_once "$round"
  # Killed without a word: the next round's strip starts all the same.
  kill -9 "$WINNER"; wait "$WINNER" 2>/dev/null || true
  wait_no_strip || true
done
pass "three strips started at once leave one, three times, each after the last one was killed"

start_again after-kill
APID=$PID
STRIP=$(strip_window) || {
  for id in $(xdotool search --classname favscripts.exe); do echo "$id $(map_state "$id") $(xprop -id "$id" _NET_WM_NAME)"; done
  ps -ef | grep -v grep | grep -i "favscripts\|wine"
  fail "no strip after one was killed: $(said after-kill)"
}
start_again shows-it
wait_end "$PID"
[ "$GOT" = 0 ] && kill -0 "$APID" 2>/dev/null || fail "a start after that: exit $GOT, [$(said shows-it)]"
pass "a strip killed without a word keeps no later strip from starting, nor from being shown"

# Escape last: under wine a strip started after it may take its press for one of its own.
for state in shown hidden; do
  if [ "$state" = hidden ]; then
    xdotool windowactivate --sync "$STRIP" 2>/dev/null || xdotool windowfocus --sync "$STRIP"
    sleep 0.3
    xdotool key Escape
    wait_state "$STRIP" IsUnMapped || fail "Escape did not hide the strip"
  fi
  start_again "$state"
  wait_end "$PID"
  [ "$GOT" = 0 ] || { [ "$GOT" != running ] || kill "$PID"; fail "a second start with the strip $state: exit $GOT, [$(said "$state")]"; }
  [[ "$(said "$state")" =~ $SAID_RE ]] || fail "a second start said [$(said "$state")]"
  wait_state "$STRIP" IsViewable || fail "a second start did not show the $state strip"
  [ "$(strip_windows)" -eq 1 ] || fail "$(strip_windows) strip windows after a second start"
  kill -0 "$APID" 2>/dev/null || fail "the first strip ended"
done
pass "a second start shows the running strip (shown, or hidden by Escape), says so in one line and ends with 0"

