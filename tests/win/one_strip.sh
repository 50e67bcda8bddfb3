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
start_again() {  # name: its standard error in $WORK/start-NAME.err; sets PID
  (cd "$HOME_DIR" && exec "$APP") 2>"$WORK/start-$1.err" >/dev/null &
  PID=$!
}
wait_end() {  # pid: sets GOT to its exit code, or "running" after 30 s
  GOT=running
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || { wait "$1" && GOT=0 || GOT=$?; return 0; }
    sleep 0.05
  done
}
said() { tr -d '\r' <"$WORK/start-$1.err"; }
SAID_RE='^favscripts: a strip of yours runs in [A-Z]:\\.*\\app already, shown instead of another$'

start_x
make_base "1:hello=echo one"
start_again first
APID=$PID
STRIP=$(strip_window) || fail "the strip never appeared"
wait_state "$STRIP" IsViewable || fail "strip not mapped"

kill -9 "$APID"; wait "$APID" 2>/dev/null || true; APID=""
for _ in $(seq 100); do [ "$(strip_windows)" -eq 0 ] && break; sleep 0.05; done
for round in 1 2 3; do
  pids=()
  for n in 1 2 3; do
    start_again "race-$round-$n"
    pids+=("$PID")
  done
  STRIP=$(strip_window) || {
    for id in $(xdotool search --classname favscripts.exe); do echo "$id $(map_state "$id") $(xprop -id "$id" _NET_WM_NAME)"; done
    ps -o pid,stat,args -p "$(IFS=,; echo "${pids[*]}")" || true
    fail "round $round: no strip appeared: $(cat "$WORK"/start-race-$round-*.err)"
  }
  for _ in $(seq 600); do  # up to 30 s for all but one to end
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=$((alive + 1)); done
    [ "$alive" -le 1 ] && break
    sleep 0.05
  done
  sleep 1
  running=() ended=0
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then running+=("$pid"); else wait "$pid" && ended=$((ended + 1)) || true; fi
  done
  [ "${#running[@]}" -eq 1 ] && [ "$ended" -eq 2 ] ||
    { kill -9 "${running[@]}" 2>/dev/null || true; fail "round $round: ${#running[@]} strips run, $ended starts ended with 0"; }
  [ "$(strip_windows)" -eq 1 ] || fail "round $round: $(strip_windows) strip windows"
  # Killed without a word: the next round's strip starts all the same.
  kill -9 "${running[0]}"; wait "${running[0]}" 2>/dev/null || true
  for _ in $(seq 100); do [ "$(strip_windows)" -eq 0 ] && break; sleep 0.05; done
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

