#!/usr/bin/env bash
# One strip per folder and user: a second start in the folder of a running strip shows that
# strip (hidden or not, docked, in front), says so in one line naming the folder in full and
# ends with 0, so that no second copy of the collection is ever edited and saved over the first's;
# two strips started at once leave one; a strip killed without a word keeps no later one from
# starting, nor that one from being found.
source "$(dirname "$0")/lib.sh"

FOLDER=$(readlink -f "$HOME_DIR")
SAID="favscripts: a strip of yours runs in $FOLDER already, shown instead of another"

# The strip windows on the display, mapped or not.
strip_windows() {
  local id title n=0
  for id in $(xdotool search --class '^favscripts$' 2>/dev/null); do
    title=$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')
    [ "$title" = "Любимые скрипты!" ] && n=$((n + 1))
  done
  echo "$n"
}

# Starts the program in the folder in the background, its standard error in $WORK/start-$1.err;
# sets PID.
start_again() {
  (cd "$HOME_DIR" && exec "$APP") 2>"$WORK/start-$1.err" >/dev/null &
  PID=$!
}

# Waits up to 15 s for process $1 to end; sets GOT to its exit code, or "running".
wait_end() {
  GOT=running
  for _ in $(seq 300); do
    kill -0 "$1" 2>/dev/null || { wait "$1" && GOT=0 || GOT=$?; return 0; }
    sleep 0.05
  done
}

start_x
start_app
wait_state "$STRIP" IsViewable || fail "strip not mapped"

for state in hidden shown; do
  if [ "$state" = hidden ]; then
    (cd "$HOME_DIR" && env -u DISPLAY "$APP" --toggle) || fail "--toggle ended with $?"
    wait_state "$STRIP" IsUnMapped || fail "the strip was not hidden"
  fi
  start_again "$state"
  wait_end "$PID"
  [ "$GOT" = 0 ] || { [ "$GOT" != running ] || kill "$PID"; fail "a second start with the strip $state: exit $GOT, [$(cat "$WORK/start-$state.err")]"; }
  [ "$(cat "$WORK/start-$state.err")" = "$SAID" ] || fail "a second start said [$(cat "$WORK/start-$state.err")]"
  wait_state "$STRIP" IsViewable || fail "a second start did not show the $state strip"
  assert_docked
  [ "$(strip_windows)" -eq 1 ] || fail "$(strip_windows) strip windows after a second start"
  kill -0 "$APID" 2>/dev/null || fail "the first strip ended"
done
pass "a second start shows the running strip (hidden or shown), says so in one line and ends with 0"

# A second start never hides the strip, however many come.
for n in 1 2 3; do
  start_again "again-$n"
  wait_end "$PID"
  [ "$GOT" = 0 ] || fail "start $n more: exit $GOT"
done
[ "$(map_state "$STRIP")" = IsViewable ] || fail "a later start hid the strip"
pass "later starts leave the strip shown"

# Two (and three) at once, with no strip before them: exactly one runs, the others show it.
kill "$APID"; wait "$APID" 2>/dev/null || true; APID=""
for round in 1 2 3 4 5; do
  pids=()
  for n in 1 2 3; do
    start_again "race-$round-$n"
    pids+=("$PID")
  done
  STRIP=$(wait_window "^Любимые скрипты!$") || fail "round $round: no strip appeared"
  for _ in $(seq 300); do  # up to 15 s for all but one to end
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=$((alive + 1)); done
    [ "$alive" -le 1 ] && break
    sleep 0.05
  done
  sleep 0.5
  running=() ended=0
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then running+=("$pid"); else wait "$pid" && ended=$((ended + 1)) || true; fi
  done
  [ "${#running[@]}" -eq 1 ] && [ "$ended" -eq 2 ] ||
    { kill "${running[@]}" 2>/dev/null || true; fail "round $round: ${#running[@]} strips run, $ended starts ended with 0"; }
  [ "$(strip_windows)" -eq 1 ] || fail "round $round: $(strip_windows) strip windows"
  kill "${running[0]}"; wait "${running[0]}" 2>/dev/null || true
  for _ in $(seq 60); do [ "$(strip_windows)" -eq 0 ] && break; sleep 0.05; done
done
pass "three strips started at once leave one, five times"

# Killed without a word: its socket stays, and neither stops the next strip nor hides it.
start_app
wait_state "$STRIP" IsViewable || fail "strip not mapped"
kill -9 "$APID"; wait "$APID" 2>/dev/null || true; APID=""
socket=$(python3 -c '
import os, pwd, sys
h = 0xcbf29ce484222325
for c in os.fsencode(os.path.realpath(sys.argv[1])):
    h = ((h ^ c) * 0x100000001b3) % (1 << 64)
print(pwd.getpwuid(os.geteuid()).pw_dir + "/.cache/favscripts/toggle-%016x" % h)' "$HOME_DIR")
[ -S "$socket" ] || fail "the killed strip left no socket: the case proves nothing"
for _ in $(seq 60); do [ "$(strip_windows)" -eq 0 ] && break; sleep 0.05; done
start_app
wait_state "$STRIP" IsViewable || fail "no strip after one was killed"
(cd "$HOME_DIR" && env -u DISPLAY "$APP" --toggle) && wait_state "$STRIP" IsUnMapped || fail "the new strip takes no toggle"
start_again after-kill
wait_end "$PID"
[ "$GOT" = 0 ] && wait_state "$STRIP" IsViewable || fail "a start after that did not show the new strip"
pass "a strip killed without a word keeps no later strip from starting, nor from being shown"
