#!/usr/bin/env bash
# One strip per folder and user: a second start in the folder of a running strip shows that
# strip (hidden or not, docked, in front), says so in one line naming the folder in full and
# ends with 0, so that no second copy of the collection is ever edited and saved over the first's;
# two strips started at once leave one; the folder renamed under its strip is still that strip's;
# a strip killed without a word keeps no later one from starting, nor that one from being found.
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

find_strip() { wait_window "^Любимые скрипты!$"; }
source "$(dirname "$0")/../support/one_strip.sh"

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
  three_at_once "$round"
  kill "$WINNER"; wait "$WINNER" 2>/dev/null || true
  wait_no_strip || true
done
pass "three strips started at once leave one, five times"

# The folder renamed while its strip runs: a start in it by its new name shows that strip.
start_app
wait_state "$STRIP" IsViewable || fail "strip not mapped"
mv "$HOME_DIR" "$WORK/renamed"
HOME_DIR=$WORK/renamed
start_again renamed
wait_end "$PID"
[ "$GOT" = 0 ] && [ "$(said renamed)" = "favscripts: a strip of yours runs in $(readlink -f "$HOME_DIR") already, shown instead of another" ] ||
  fail "a start in the renamed folder: exit $GOT, [$(said renamed)]"
[ "$(strip_windows)" -eq 1 ] || fail "$(strip_windows) strip windows after a start in the renamed folder"
kill "$APID"; wait "$APID" 2>/dev/null || true; APID=""
wait_no_strip || true
pass "a start in the folder renamed while its strip runs shows that strip"

# Killed without a word: its socket stays, and neither stops the next strip nor hides it.
start_app
wait_state "$STRIP" IsViewable || fail "strip not mapped"
kill -9 "$APID"; wait "$APID" 2>/dev/null || true; APID=""
socket=$(socket_of "$HOME_DIR")
[ -S "$socket" ] || fail "the killed strip left no socket: the case proves nothing"
wait_no_strip || true
start_app
wait_state "$STRIP" IsViewable || fail "no strip after one was killed"
(cd "$HOME_DIR" && env -u DISPLAY "$APP" --toggle) && wait_state "$STRIP" IsUnMapped || fail "the new strip takes no toggle"
start_again after-kill
wait_end "$PID"
[ "$GOT" = 0 ] && wait_state "$STRIP" IsViewable || fail "a start after that did not show the new strip"
pass "a strip killed without a word keeps no later strip from starting, nor from being shown"
