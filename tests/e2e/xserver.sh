#!/usr/bin/env bash
# The program among other X clients, on a bare X server (no window manager to lend or change
# anything): the strip carries the program's own icon; Escape toggles it while another client
# holds a keyboard grab (an open menu), follows the key map when Escape moves to another key, and
# counts one press while one of two Escape keys is held and the other tapped;
# when the server goes away the program ends once, with an exit status rather than a signal.
source "$(dirname "$0")/lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
CLIENT="$HERE/xclient.py"
ESCAPE_KEY=9 CAPS_KEY=66 SECOND_KEY=38  # Escape, Caps Lock and a letter in the server's default map

start_bare_x
start_app
"$CLIENT" icon "$STRIP" "$HERE/../../resources/favscripts.png" || fail "the strip does not carry the program's icon"
pass "the strip carries the program's own icon"

watch_toggles
# Taps a key by its keycode and prints how many times the strip toggled.
tap() {
  local before
  before=$(toggles)
  "$CLIENT" key "$1" 30
  wait_toggled "$before"
  echo $(($(toggles) - before))
}

# Two taps of KEY: the strip hides, then shows, one toggle a tap. WHAT names the key in a failure.
hide_and_show_with() {
  local key=$1 what=$2 n state
  for state in IsUnMapped IsViewable; do
    n=$(tap "$key")
    [ "$n" -eq 1 ] || fail "$what toggled the strip $n times, not once"
    [ "$(map_state "$STRIP")" = $state ] || fail "the strip is not $state after $what"
  done
}

"$CLIENT" grab >"$WORK/grab.log" 2>&1 &
GRAB=$!
for _ in $(seq 60); do grep -q grabbed "$WORK/grab.log" && break; sleep 0.05; done
grep -q grabbed "$WORK/grab.log" || fail "the other client could not grab the keyboard: $(cat "$WORK/grab.log")"
hide_and_show_with $ESCAPE_KEY "an Escape tap during another client's keyboard grab"
kill "$GRAB"
wait "$GRAB" 2>/dev/null || true
pass "Escape hides and shows the strip while another client holds a keyboard grab"

# Caps Lock and Escape swapped while the program runs, as many users set up their keyboard.
xmodmap -e 'clear Lock' -e "keycode $ESCAPE_KEY = Caps_Lock" -e "keycode $CAPS_KEY = Escape" || fail "xmodmap failed"
sleep 0.3
n=$(tap $ESCAPE_KEY)
[ "$n" -eq 0 ] || fail "the key that is Caps Lock now toggled the strip $n times"
hide_and_show_with $CAPS_KEY "the key that is Escape now"
pass "after Escape is moved to another key, that key toggles the strip and the old one does not"

# A second key made Escape too: Escape is down while either key is, so one held while the other
# is tapped is one press.
xmodmap -e "keycode $SECOND_KEY = Escape" || fail "xmodmap failed"
sleep 0.3
before=$(toggles)
"$CLIENT" keys +$CAPS_KEY +$SECOND_KEY -$SECOND_KEY -$CAPS_KEY
wait_toggled "$before"
n=$(($(toggles) - before))
[ "$n" -eq 1 ] || fail "one Escape key held while the other was tapped toggled the strip $n times, not once"
pass "with two Escape keys, one held while the other is tapped toggles the strip once"

# The X server killed under the running program, several times: a crash is a matter of timing.
for run in 1 2 3 4 5; do
  if [ "$run" -gt 1 ]; then
    start_bare_x
    start_app
  fi
  sleep 0.3
  kill -9 $XSESSION_PIDS
  wait $XSESSION_PIDS 2>/dev/null || true
  XSESSION_PIDS=""
  for _ in $(seq 100); do kill -0 "$APID" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$APID" 2>/dev/null && fail "run $run: the program still runs 5 s after its X server went away"
  wait "$APID" && status=0 || status=$?
  APID=""
  [ "$status" -lt 128 ] || { cat "$WORK/app.log" >&2; fail "run $run: the program ended by signal $((status - 128)) when its X server went away"; }
done
pass "killing the X server under it, five times: the program ends with an exit status each time"
