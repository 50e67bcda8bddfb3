#!/usr/bin/env bash
# The strip and the editor under one window manager ($2: openbox or fluxbox with a compositor,
# mutter, marco, xfwm4, icewm, i3 with its bar at the bottom) on a screen of $3 (WIDTHxHEIGHT,
# 1280x800 unless given): the strip is docked against the bottom of the work area from the first
# show and after every show; every show leaves it above other windows, also after a minimise; it
# is translucent where the compositor reads the opacity; the editor opens with the keyboard,
# stacks as an ordinary window, and comes to the front with the keyboard when it is chosen again
# while covered.
# With a DESKTOP ($4: one setting, or several joined by commas) the strip's place is seen on a
# scaled or a split screen, at its first show and after later ones, the strip's menu opens whole
# on its monitor, and the editor, opened from it, is seen whole in the work area of the primary monitor (where the strip is), at
# its designed place or moved just enough to lie whole:
#   dpi=N                Xft.dpi N, as desktops set it for their display scaling
#   scale=F              QT_SCALE_FACTOR=F
#   screen-scale=F       QT_SCREEN_SCALE_FACTORS=F
#   monitors=left|right  the screen (2560x800) split in two monitors, the right one primary, with
#                        a panel 31 px high at the bottom of the one named; the strip docks on the
#                        primary monitor only, again there once that monitor is made shorter,
#                        and across the screen once both monitors are removed
#   mixed-scales         the screen (3200x1080) split in a 1280x800 monitor at scale 1 and a
#                        primary 1920x1080 one at 2; the editor keeps its designed size at each
#                        monitor's scale when it is moved from one to the other
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
WM=${2:?usage: $0 path/to/favscripts WM [WIDTHxHEIGHT [DESKTOP]]}
SIZE=${3:-1280x800}
DESKTOP=${4:-}
[[ "$SIZE" =~ ^([0-9]+)x([0-9]+)$ ]] || fail "screen size $SIZE is not WIDTHxHEIGHT"
SCREEN_W=${BASH_REMATCH[1]} SCREEN_H=${BASH_REMATCH[2]}

start_x "$WM"
PANEL_H=31
SCALE=1 MONITORS="" MIXED=""
for setting in ${DESKTOP//,/ }; do
  case "$setting" in
  dpi=*)
    printf 'Xft.dpi: %s\n' "${setting#dpi=}" | xrdb -merge || fail "xrdb failed"
    SCALE=$(awk -v d="${setting#dpi=}" 'BEGIN{print d / 96}') ;;
  scale=*) export QT_SCALE_FACTOR=${setting#scale=} SCALE=${setting#scale=} ;;
  screen-scale=*) export QT_SCREEN_SCALE_FACTORS=${setting#screen-scale=} SCALE=${setting#screen-scale=} ;;
  monitors=*)
    MONITORS=${setting#monitors=}
    half=$((SCREEN_W / 2))
    xrandr --setmonitor R "$half/300x$SCREEN_H/200+$half+0" screen >/dev/null 2>&1 || fail "xrandr --setmonitor failed"
    xrandr --setmonitor L "$half/300x$SCREEN_H/200+0+0" none >/dev/null 2>&1 || fail "xrandr --setmonitor failed"
    xrandr --output screen --primary || fail "xrandr --primary failed"
    # fluxbox lays its toolbar out on the monitors when it restarts: at the bottom of the primary
    # one, where it reserves no strut and only the work area it publishes says so.
    if [ "$WM" = fluxbox ]; then
      wm_pid=$(awk '{print $2}' <<<"$XSESSION_PIDS")
      for p in $wm_pid $(pgrep -P "$wm_pid" -x fluxbox); do [ "$(ps -o comm= -p "$p")" = fluxbox ] && kill -HUP "$p"; done
      for _ in $(seq 100); do read -r _ _ _ pah < <(work_area) && [ "${pah:-$SCREEN_H}" -lt "$SCREEN_H" ] && break; sleep 0.05; done
      [ "${pah:-$SCREEN_H}" -lt "$SCREEN_H" ] || fail "fluxbox's toolbar reserves no space: the check would prove nothing"
      sleep 1
    fi
    # A panel along the bottom of one monitor: its strut reserves the bottom edge over that
    # monitor's width only.
    if [ "$MONITORS" = left ]; then from=0; else from=$half; fi
    "$HERE/xclient.py" panel "$from" $((SCREEN_H - PANEL_H)) "$half" "$PANEL_H" \
      0 0 0 "$PANEL_H" 0 0 0 0 0 0 "$from" $((from + half - 1)) >"$WORK/panel.log" 2>&1 &
    for _ in $(seq 60); do grep -q mapped "$WORK/panel.log" && break; sleep 0.05; done
    grep -q mapped "$WORK/panel.log" || fail "no panel: $(cat "$WORK/panel.log")"
    sleep 0.3
    # The primary monitor less the panel, where the panel is on it.
    if [ "$from" = "$half" ]; then dock_h=$((SCREEN_H - PANEL_H)); else dock_h=$SCREEN_H; fi
    # fluxbox's published work area is its toolbar's alone (on the primary monitor, no strut): the
    # strip ends above the toolbar too.
    if [ "$WM" = fluxbox ]; then read -r _ pay _ pah < <(work_area) && dock_h=$((pay + pah < dock_h ? pay + pah : dock_h)); fi
    DOCK_AREA="$half 0 $half $dock_h"
    ;;
  mixed-scales)
    # A laptop's 1280x800 at scale 1 (L) beside a primary 1920x1080 at scale 2 (R), on a screen of
    # 3200x1080; the editor is moved from one to the other.
    MIXED=1 SCALE=2
    [ "$SCREEN_W" = 3200 ] && [ "$SCREEN_H" = 1080 ] || fail "mixed-scales needs a screen of 3200x1080"
    xrandr --setmonitor L 1280/300x800/200+0+0 none >/dev/null 2>&1 &&
      xrandr --setmonitor R 1920/500x1080/300+1280+0 screen >/dev/null 2>&1 &&
      xrandr --output screen --primary || fail "xrandr could not split the screen"
    export QT_SCREEN_SCALE_FACTORS="L=1;R=2"
    DOCK_AREA="1280 0 1920 1080" ;;
  *) fail "no such desktop setting: $setting" ;;
  esac
done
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
# The client area below the menu bar, in device pixels.
STRIP_CLIENT_H=$(awk -v s="$SCALE" 'BEGIN{printf "%d", 124 * s + 0.5}')
MH=$(menu_height "$STRIP" "$STRIP_CLIENT_H")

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
pass "$WM${DESKTOP:+ ($DESKTOP)}: docked in the work area and translucent from the first show"

watch_toggles
for cycle in 1 2 3; do
  escape
  wait_state "$STRIP" IsUnMapped || fail "Escape did not hide the strip"
  escape
  wait_state "$STRIP" IsViewable || fail "Escape did not show the strip"
  assert_docked_in_work_area "show $cycle"
  assert_translucent "show $cycle"
done
pass "$WM${DESKTOP:+ ($DESKTOP)}: in the same place and translucent after every show"


if [ -n "$MIXED" ]; then
  # The editor moved onto the monitor of the other scale (as a drag by its caption does), and
  # back: each time its designed size at that monitor's scale, its controls whole.
  open_editor
  client_size() { xwininfo -id "$EDITOR" | awk '/^  Width/{w=$NF} /^  Height/{h=$NF} END{print w, h}'; }
  # Made where the toolkit first puts it and then placed on the primary monitor: sized for its
  # scale a moment later.
  for _ in $(seq 60); do read -r w2 h2 < <(client_size); [ "$w2" -eq 496 ] && break; sleep 0.05; done
  [ "$w2" -eq 496 ] || fail "the editor opens $w2 wide on the monitor at scale 2, not 496"
  for move in "100 150 248" "1700 150 496"; do
    read -r mx my want_w <<<"$move"
    xdotool windowmove "$EDITOR" "$mx" "$my"
    for _ in $(seq 60); do read -r w h < <(client_size); [ "$w" -eq "$want_w" ] && break; sleep 0.05; done
    # The menu bar's height is rounded at each scale: the height within a pixel or two of its share.
    [ "$w" -eq "$want_w" ] && [ $((h * w2 - h2 * want_w)) -le $((2 * w2)) ] && [ $((h2 * want_w - h * w2)) -le $((2 * w2)) ] ||
      fail "moved to $mx,$my the editor is ${w}x$h, not its designed size there (${want_w} wide, $((h2 * want_w / w2)) high)"
  done
  pass "$WM ($DESKTOP): the editor keeps its designed size on monitors of different scales"
  exit 0
fi

if [ -n "$DESKTOP" ]; then
  if [ -n "$MONITORS" ]; then
    # The primary monitor made shorter while the strip is hidden: docked on it at the next show.
    escape
    wait_state "$STRIP" IsUnMapped || fail "Escape did not hide the strip"
    xrandr --delmonitor R >"$WORK/xrandr.log" 2>&1 &&
      xrandr --setmonitor R "$half/300x$((SCREEN_H - 200))/200+$half+0" screen >>"$WORK/xrandr.log" 2>&1 ||
      fail "xrandr could not change the monitor: $(cat "$WORK/xrandr.log")"
    # R holds the screen's one output: made primary, it is the primary monitor whatever the order.
    xrandr --output screen --primary || fail "xrandr --primary failed"
    sleep 0.5
    DOCK_AREA="$half 0 $half $((SCREEN_H - 200))"
    escape
    wait_state "$STRIP" IsViewable || fail "Escape did not show the strip"
    assert_docked_in_work_area "show after the primary monitor changed"
    pass "$WM ($DESKTOP): docked on the primary monitor again after it changed"
    # Both monitors gone while the strip is hidden (the screen one monitor again): docked across
    # the screen's work area at the next show, wherever the manager maps it (xfwm4 maps it where
    # the old layout had it).
    escape
    wait_state "$STRIP" IsUnMapped || fail "Escape did not hide the strip"
    xrandr --delmonitor L >/dev/null 2>&1 && xrandr --delmonitor R >/dev/null 2>&1 || fail "xrandr --delmonitor failed"
    sleep 0.5
    escape
    wait_state "$STRIP" IsViewable || fail "Escape did not show the strip"
    DOCK_AREA="" assert_docked_in_work_area "show after the monitors were removed"
    pass "$WM ($DESKTOP): docked across the screen after its monitors were removed"
    # The shortened primary monitor and the other one back, for the editor.
    escape
    wait_state "$STRIP" IsUnMapped || fail "Escape did not hide the strip"
    xrandr --setmonitor R "$half/300x$((SCREEN_H - 200))/200+$half+0" screen >/dev/null 2>&1 &&
      xrandr --setmonitor L "$half/300x$SCREEN_H/200+0+0" none >/dev/null 2>&1 &&
      xrandr --output screen --primary || fail "xrandr could not split the screen again"
    sleep 0.5
    escape
    wait_state "$STRIP" IsViewable || fail "Escape did not show the strip"
    assert_docked_in_work_area "show after the screen was split again"
  fi
  # The editor, frame included, whole in the work area of the primary monitor, where the strip
  # is: at its designed place (407, 192 from the monitor's corner, at this scale), or moved just
  # enough to lie whole.
  if [ -n "$MONITORS" ]; then
    read -r ax ay aw ah <<<"$DOCK_AREA"
    mx=$half
  else
    read -r ax ay aw ah < <(work_area)
    mx=0
  fi
  # The strip's menu opens from a click on "File", whole on the primary monitor; a second click closes it.
  click_at "$STRIP" "$MH" $((MH / 2))
  menu=""
  for _ in $(seq 40); do
    for id in $(xdotool search --onlyvisible --pid "$APID" 2>/dev/null); do [ "$id" != "$STRIP" ] && menu=$id; done
    [ -n "$menu" ] && break
    sleep 0.05
  done
  [ -n "$menu" ] || fail "a click on \"File\" opened no menu"
  read -r x y w h < <(geometry "$menu")
  [ "$x" -ge "$mx" ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $((mx + ${half:-$SCREEN_W})) ] && [ $((y + h)) -le "$SCREEN_H" ] ||
    fail "the strip's menu is not whole on its monitor: x=$x y=$y w=$w h=$h"
  click_at "$STRIP" "$MH" $((MH / 2))
  wait_state "$menu" IsUnMapped || fail "a second click on \"File\" left its menu open"
  # The strip is above every window at the area's bottom: the editor opens above it.
  read -r _ strip_y _ _ < <(geometry "$STRIP")
  open_editor
  for _ in $(seq 40); do  # the manager frames it a moment after the map, and it is placed again
    read -r x y w h < <(geometry "$EDITOR")
    room=$((ay + ah))
    [ "$strip_y" -gt "$ay" ] && [ "$strip_y" -lt "$room" ] && room=$strip_y
    want_x=$(awk -v s="$SCALE" -v m="$mx" -v a="$ax" -v l=$((ax + aw - w)) 'BEGIN{p = m + int(407 * s + 0.5); if (p > l) p = l; if (p < a) p = a; print p}')
    # (Every monitor here begins at the top of the screen.)
    want_y=$(awk -v s="$SCALE" -v a="$ay" -v l=$((room - h)) 'BEGIN{p = int(192 * s + 0.5); if (p > l) p = l; if (p < a) p = a; print p}')
    [ "$x" -eq "$want_x" ] && [ "$y" -eq "$want_y" ] && break
    sleep 0.05
  done
  # Where it is larger than the work area (at 3 on the shortened monitor) its top-left corner is in it.
  [ "$x" -ge "$ax" ] && [ "$y" -ge "$ay" ] && { [ $((x + w)) -le $((ax + aw)) ] || [ "$w" -gt "$aw" ]; } &&
    { [ $((y + h)) -le $((ay + ah)) ] || [ "$h" -gt "$ah" ]; } ||
    fail "the editor is not whole in the work area $ax $ay $aw $ah: x=$x y=$y w=$w h=$h"
  [ "$x" -eq "$want_x" ] && [ "$y" -eq "$want_y" ] ||
    fail "the editor is at $x,$y, not at $want_x,$want_y (its designed place, or the nearest where it is whole above the strip)"
  pass "$WM ($DESKTOP): the editor opens from the strip's menu, at its place in the work area"
  # "Путь проги"'s file dialog whole on the primary monitor: its own window, as the manager may lay
  # a frame's border past the edge (fluxbox at 3: its 1-pixel border at x=-1).
  pick_menu_item "$STRIP" "$MH" 1
  dialog=""
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$APID" 2>/dev/null); do
      [ "$id" != "$STRIP" ] && [ "$id" != "$EDITOR" ] && dialog=$id
    done
    [ -n "$dialog" ] && break
    sleep 0.05
  done
  [ -n "$dialog" ] || fail "\"Путь проги\" opened no dialog"
  client_rect() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /^  Width/{w=$NF} /^  Height/{h=$NF} END{print x, y, w, h}'; }
  for _ in $(seq 40); do  # framed a moment after the map
    read -r x y w h < <(client_rect "$dialog")
    [ "$x" -ge "$mx" ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $((mx + ${half:-$SCREEN_W})) ] && [ $((y + h)) -le "$SCREEN_H" ] && break
    sleep 0.05
  done
  [ "$x" -ge "$mx" ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $((mx + ${half:-$SCREEN_W})) ] && [ $((y + h)) -le "$SCREEN_H" ] ||
    fail "the file dialog is not whole on its monitor: x=$x y=$y w=$w h=$h"
  pass "$WM ($DESKTOP): the file dialog opens whole on the strip's monitor"
  exit 0
fi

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
# The keyboard going to the strip and away again, well after the show (once the program's own
# settling is over): a manager may write its own opacity into the frame then (fluxbox writes
# "opaque"), and the strip stays translucent.
sleep 2.5
click_at "$STRIP" 400 $((MH + 50))
sleep 0.5
assert_translucent "after a click into the strip"
bring_other_to_front
sleep 0.5
assert_translucent "after another window took the keyboard"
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
  # Shown while another window had the keyboard: the show asked for none, so no manager refused
  # it and flagged the strip as wanting attention.
  ! grep -q _NET_WM_STATE_DEMANDS_ATTENTION <<<"$(xprop -id "$STRIP" _NET_WM_STATE)" ||
    fail "cycle $cycle: the strip is flagged as demanding attention after a show"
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
