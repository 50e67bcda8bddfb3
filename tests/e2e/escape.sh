#!/usr/bin/env bash
# Escape pressed in another program toggles the strip once per press, however short (taps of 10,
# 30 and 60 ms) or long (a held key); the shown strip comes back docked; the focused program
# still gets every Escape; the editor stays. Toggles are counted from the strip's own unmap and
# map events, not read off its final state.
source "$(dirname "$0")/lib.sh"

start_x
start_app
MH=$(menu_height "$STRIP" 124)

# Waits for a command to succeed, up to 30 s. The strip and the loggers answer in a moment, but
# once, while three suites ran side by side, a press went unanswered for the 3 s this test then
# gave it: each check waits for what it needs and goes on as soon as it is there.
await() { for _ in $(seq 600); do "$@" && return 0; sleep 0.05; done; return 1; }
strip_is() { [ "$(map_state "$STRIP")" = "$1" ]; }

open_editor
await strip_is IsViewable || fail "strip not mapped"
sleep 0.3

# The strip's map and unmap events, logged as they happen (counted by toggles). The logger is
# ready once it has seen a property change on the strip made after it started.
xev -id "$STRIP" -event structure -event property >"$WORK/strip-events.log" 2>&1 &
logger_ready() {
  xprop -id "$STRIP" -f _FAVSCRIPTS_E2E 8s -set _FAVSCRIPTS_E2E ready
  grep -q "^PropertyNotify" "$WORK/strip-events.log"
}
await logger_ready || fail "the strip's event logger saw no property change"

# Another program, which has the keyboard focus and logs the keys it gets.
xev -name other-program -geometry 300x200+400+300 >"$WORK/xev.log" 2>&1 &
OTHER=$(WAIT_SECONDS=30 wait_window "^other-program$") || fail "no other window"

press_escape() {  # milliseconds
  xdotool windowfocus --sync "$OTHER"
  xdotool keydown Escape
  sleep "$(awk "BEGIN{print $1/1000}")"
  xdotool keyup Escape
}
toggled() { [ "$(toggles)" -ge "$1" ]; }

# Each press toggles the strip once: after its toggle, no second one may follow. Toggles are
# carried out in the order of the presses, so a press that toggled twice shows at the latest in
# the count after the next press; after the last one, the test waits a little for a late one.
presses=0
for ms in 10 30 60 10 30 60 600; do
  press_escape "$ms"
  presses=$((presses + 1))
  await toggled $presses || fail "a $ms ms press did not toggle the strip (toggles: $(toggles), presses: $presses)"
  sleep 0.3
  [ "$(toggles)" -eq $presses ] || fail "a $ms ms press toggled the strip $(($(toggles) - presses + 1)) times, not once"
  [ "$(map_state "$EDITOR")" = IsViewable ] || fail "the editor was hidden"
done
pass "every press toggles the strip exactly once (10, 30, 60 ms taps and a 600 ms hold); the editor stays"

# An odd number of presses so far: the strip is hidden; the next press brings it back docked.
strip_is IsUnMapped || fail "the strip should be hidden now"
press_escape 100
presses=$((presses + 1))
await toggled $presses || fail "the next press did not toggle the strip"
await strip_is IsViewable || fail "the next press did not bring the strip back"
assert_docked
sleep 0.5
[ "$(toggles)" -eq $presses ] || fail "the strip toggled $(toggles) times for $presses presses"
pass "the next press brings it back, docked at the bottom"

escapes_got() { grep -A2 "^KeyPress" "$WORK/xev.log" | grep -c "(keysym 0xff1b, Escape)" || true; }
got_all() { [ "$(escapes_got)" -ge $presses ]; }
await got_all || true
[ "$(escapes_got)" -eq $presses ] || fail "the other program got $(escapes_got) Escape presses, not $presses"
pass "the focused program still receives every Escape"
