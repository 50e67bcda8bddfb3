#!/usr/bin/env bash
# Escape pressed in another program hides the strip, and the next press brings it back docked;
# a long press toggles once; the focused program still gets its Escape; the editor stays.
source "$(dirname "$0")/lib.sh"

start_x
start_app
MH=$(menu_height "$STRIP" 124)
open_editor

# Another program, which has the keyboard focus and logs the keys it gets.
xev -name other-program -geometry 300x200+400+300 >"$WORK/xev.log" 2>&1 &
OTHER=$(wait_window "^other-program$") || fail "no other window"
xdotool windowfocus --sync "$OTHER"

hold_escape() {  # milliseconds
  xdotool keydown Escape
  sleep "$(awk "BEGIN{print $1/1000}")"
  xdotool keyup Escape
  sleep 0.3  # a release shorter than the poll interval would go unseen, as would a short press
}

hold_escape 250
wait_state "$STRIP" IsUnMapped || fail "a press did not hide the strip"
[ "$(map_state "$EDITOR")" = IsViewable ] || fail "the editor was hidden"
pass "Escape in another program hides the strip, the editor stays"

hold_escape 250
wait_state "$STRIP" IsViewable || fail "the next press did not bring the strip back"
sleep 0.2
assert_docked
pass "the next press brings it back, docked at the bottom"

hold_escape 600
sleep 0.5
[ "$(map_state "$STRIP")" = IsUnMapped ] || fail "a 600 ms press did not toggle exactly once"
hold_escape 250
wait_state "$STRIP" IsViewable || fail "strip did not come back after the long press"
[ "$(map_state "$EDITOR")" = IsViewable ] || fail "the editor was hidden"
pass "a long press toggles once; the editor stays shown throughout"

presses=$(grep -A2 "^KeyPress" "$WORK/xev.log" | grep -c "(keysym 0xff1b, Escape)" || true)
[ "$presses" -eq 4 ] || fail "the other program got $presses Escape presses, not 4"
pass "the focused program still receives its Escape"
