#!/usr/bin/env bash
# Escape pressed in another program toggles the strip once per press, however short (taps of 10,
# 30 and 60 ms) or long (a held key); the shown strip comes back docked; the focused program
# still gets every Escape; the editor stays. Toggles are counted from the strip's own unmap and
# map events, not read off its final state.
source "$(dirname "$0")/lib.sh"

start_x
start_app
MH=$(menu_height "$STRIP" 124)
open_editor
wait_state "$STRIP" IsViewable || fail "strip not mapped"
sleep 0.3

watch_toggles
# Another program, which has the keyboard focus and logs the keys it gets.
xev -name other-program -geometry 300x200+400+300 >"$WORK/xev.log" 2>&1 &
OTHER=$(wait_window "^other-program$") || fail "no other window"
sleep 0.3

press_escape() {  # milliseconds; returns once the strip has answered (or 3 s have gone by)
  local before
  before=$(toggles)
  xdotool windowfocus --sync "$OTHER"
  xdotool keydown Escape
  sleep "$(awk "BEGIN{print $1/1000}")"
  xdotool keyup Escape
  wait_toggled "$before"
}

presses=0
for ms in 10 30 60 10 30 60 600; do
  before=$(toggles)
  press_escape "$ms"
  presses=$((presses + 1))
  after=$(toggles)
  [ $((after - before)) -eq 1 ] || fail "a $ms ms press toggled $((after - before)) times, not once"
  [ "$(map_state "$EDITOR")" = IsViewable ] || fail "the editor was hidden"
done
pass "every press toggles the strip exactly once (10, 30, 60 ms taps and a 600 ms hold); the editor stays"

# An odd number of presses so far: the strip is hidden; the next press brings it back docked.
[ "$(map_state "$STRIP")" = IsUnMapped ] || fail "the strip should be hidden now"
press_escape 100
presses=$((presses + 1))
wait_state "$STRIP" IsViewable || fail "the next press did not bring the strip back"
sleep 0.2
assert_docked
pass "the next press brings it back, docked at the bottom"

got=$(grep -A2 "^KeyPress" "$WORK/xev.log" | grep -c "(keysym 0xff1b, Escape)" || true)
[ "$got" -eq "$presses" ] || fail "the other program got $got Escape presses, not $presses"
pass "the focused program still receives every Escape"
