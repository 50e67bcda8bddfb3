#!/usr/bin/env bash
# The strip and the editor under one window manager ($2: openbox or fluxbox with a compositor,
# mutter, marco, xfwm4, icewm, i3 with its bar at the bottom) on a screen of $3 (WIDTHxHEIGHT,
# 1280x800 unless given): the strip is docked against the bottom of the work area from the first
# show and after every show; every show leaves it above other windows, also after a minimise; it
# is translucent where the compositor reads the opacity; the editor opens with the keyboard,
# stacks as an ordinary window, and comes to the front with the keyboard when it is chosen again
# while covered.
source "$(dirname "$0")/lib.sh"
WM=${2:?usage: $0 path/to/favscripts WM [WIDTHxHEIGHT]}
SIZE=${3:-1280x800}
[[ "$SIZE" =~ ^([0-9]+)x([0-9]+)$ ]] || fail "screen size $SIZE is not WIDTHxHEIGHT"
SCREEN_W=${BASH_REMATCH[1]} SCREEN_H=${BASH_REMATCH[2]}

start_x "$WM"
if [ "$WM" = openbox ] || [ "$WM" = fluxbox ]; then
  picom --backend xrender >"$WORK/picom.log" 2>&1 &
  XSESSION_PIDS="$XSESSION_PIDS $!"
  sleep 0.5
fi
if [ "$WM" = i3 ]; then
  read -r _ _ _ ah < <(work_area)
  [ "$ah" -lt "$SCREEN_H" ] || fail "i3's bar reserves no space: the check would prove nothing"
fi
start_app
MH=$(menu_height "$STRIP" 124)

escape() {  # one press, and the strip's answer
  local before
  before=$(toggles)
  xdotool key Escape
  wait_toggled "$before"
}

# The opacity the compositor reads: on the window itself, and where picom runs also on the
# manager's frame around it, which is where picom reads it.
assert_translucent() {
  local w value windows=("$STRIP")
  [ "$WM" = openbox ] || [ "$WM" = fluxbox ] && windows+=("$(frame_of "$STRIP")")
  for w in "${windows[@]}"; do
    for _ in $(seq 40); do
      value=$(xprop -id "$w" _NET_WM_WINDOW_OPACITY 2>/dev/null | awk '/=/{print $NF}')
      [ -n "$value" ] && [ $((value / 16777216)) -eq 200 ] && break
      sleep 0.05
    done
    [ -n "$value" ] && [ $((value / 16777216)) -eq 200 ] || fail "$1: opacity ${value:-none} on window $w, not 200/255"
  done
}

# Above the other window within 10 s (the window manager and the program may be slow to answer):
# the strip's state says "above", and the manager stacks it so.
wait_above() {
  for _ in $(seq 200); do has_above "$STRIP" && stacked_above "$STRIP" "$OTHER" && return 0; sleep 0.05; done
  has_above "$STRIP" || fail "$1: the strip is no longer kept above"
  fail "$1: the other window covers the strip"
}

wait_state "$STRIP" IsViewable || fail "strip not mapped"
assert_docked_in_work_area "first show"
assert_translucent "first show"
read -r first < <(geometry "$STRIP")
pass "$WM: docked in the work area and translucent from the first show"

watch_toggles
for cycle in 1 2 3; do
  escape
  wait_state "$STRIP" IsUnMapped || fail "Escape did not hide the strip"
  escape
  wait_state "$STRIP" IsViewable || fail "Escape did not show the strip"
  assert_docked_in_work_area "show $cycle"
  assert_translucent "show $cycle"
done
pass "$WM: in the same place and translucent after every show"

# Another program's window, over most of the screen and the strip's place.
xev -name other-program -geometry $((SCREEN_W - 80))x$((SCREEN_H - 60))+0+0 >/dev/null 2>&1 &
OTHER=$(wait_window "^other-program$") || fail "no other window"
# The user brings the other window to the front. icewm gives the keyboard to a window another
# client activates but leaves it where it was stacked: there it is also raised, as a click on its
# title raises it.
bring_other_to_front() {
  xdotool windowactivate "$OTHER" 2>/dev/null || true
  [ "$WM" != icewm ] || xdotool windowraise "$OTHER"
}
bring_other_to_front
sleep 0.5
# i3 has no minimising.
[ "$WM" = i3 ] || xdotool windowminimize "$STRIP"
sleep 0.5
for cycle in 1 2; do
  # A minimised strip still counts as shown: the first press hides it, the second shows it.
  escape
  [ "$(map_state "$STRIP")" = IsViewable ] || escape
  wait_state "$STRIP" IsViewable || fail "Escape did not bring the strip back"
  # Well after the show has settled, the other program is activated: the strip stays above it
  # for as long as it is shown, not just for a while after the show.
  sleep 2.5
  bring_other_to_front
  wait_above "cycle $cycle"
  [ "$WM" = i3 ] || xdotool windowminimize "$STRIP"
  sleep 0.5
done
escape
[ "$(map_state "$STRIP")" = IsViewable ] || escape
wait_above "shown after a minimise"
pass "$WM: every show leaves the strip above others, also after a minimise"

# The user takes "above" away (the frame menu, a pager): the program leaves it so while the strip
# stays shown, also when another window comes over it, and asks for it again on the next show.
# i3 has no "above" to take away; icewm answers no request to take it from the strip (it leaves
# the strip's state as it is, where it takes it from a bare window), so there is nothing to see.
if [ "$WM" != i3 ] && [ "$WM" != icewm ]; then
  ask_state "$STRIP" remove _NET_WM_STATE_ABOVE
  for _ in $(seq 100); do has_above "$STRIP" || break; sleep 0.05; done
  ! has_above "$STRIP" || fail "$WM kept the 'above' the user took away: the check would prove nothing"
  bring_other_to_front
  sleep 1.5
  ! has_above "$STRIP" || fail "the program put back the 'above' the user took away"
  escape
  escape
  wait_state "$STRIP" IsViewable || fail "Escape did not show the strip"
  bring_other_to_front
  wait_above "shown after the user took 'above' away"
  pass "$WM: 'above' taken away by the user stays away until the next show"
fi

open_editor
for _ in $(seq 40); do [ "$(xdotool getwindowfocus)" = "$EDITOR" ] && break; sleep 0.05; done
[ "$(xdotool getwindowfocus)" = "$EDITOR" ] || fail "the editor opened without the keyboard"
! xprop -id "$EDITOR" WM_TRANSIENT_FOR | grep -q "window id" || fail "the editor is transient for another window"
pass "$WM: the editor opens with the keyboard and is nobody's transient"

bring_other_to_front
sleep 0.5
# i3 keeps every floating window (the editor, of fixed size) above the tiled ones; fluxbox does
# not raise a window that another client activates (two bare windows stay as they were stacked).
[ "$WM" = i3 ] || [ "$WM" = fluxbox ] || stacked_above "$OTHER" "$EDITOR" || fail "the editor stays above an activated ordinary window"
pick_menu_item "$STRIP" "$MH" 2
for _ in $(seq 40); do [ "$(xdotool getwindowfocus)" = "$EDITOR" ] && break; sleep 0.05; done
[ "$(xdotool getwindowfocus)" = "$EDITOR" ] || fail "chosen again, the editor did not get the keyboard"
stacked_above "$EDITOR" "$OTHER" || fail "chosen again, the editor stays under the other window"
pass "$WM: the editor stacks as an ordinary window and comes to the front when chosen again"
