# A private X server, with or without a window manager: sourced by the tests that need one.
# start_x_server DIR [W x H] starts Xvfb (default 1280x1024), keeps its log in DIR, exports DISPLAY
# and sets XSESSION_PIDS. start_x_session DIR [W x H] [WM] adds a window manager (default openbox;
# also fluxbox, mutter, marco, xfwm4, icewm with its taskbar, i3 with its bar at the bottom), as on
# a desktop, and returns once it manages new windows. Each gives up with one line saying what it
# waited for.
start_x_server() {
  local dir=$1 size=${2:-1280x1024}
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  XSESSION_PIDS=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  [ -s "$dir/display" ] || { echo "Xvfb did not start within 5 s: $(tail -n3 "$dir/xvfb.log")" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$dir/display")"
}

# Starts window manager $1 on $DISPLAY, its log in $2/wm.log. mutter, marco and xfwm4 want a
# session bus of their own; mutter, marco and xfwm4 composite (they draw the translucency
# themselves), as their desktops have them.
start_window_manager() {
  local wm=$1 dir=$2
  case "$wm" in
    openbox) openbox --sm-disable ;;
    fluxbox) fluxbox ;;
    mutter) dbus-run-session -- mutter --x11 --replace --sm-disable ;;
    marco) dbus-run-session -- marco --replace --composite ;;
    xfwm4) dbus-run-session -- xfwm4 --replace --compositor=on ;;
    # Its own empty settings folder: the defaults (taskbar at the bottom), not the caller's ~/.icewm.
    icewm) mkdir -p "$dir/icewm" && ICEWM_PRIVCFG="$dir/icewm" icewm ;;
    i3)
      printf 'font pango:DejaVu Sans 8\nbar {\n  position bottom\n  status_command echo i3bar\n}\n' >"$dir/i3.conf"
      i3 -c "$dir/i3.conf" ;;
    *) echo "no such window manager: $wm" >&2; return 1 ;;
  esac >"$dir/wm.log" 2>&1 &
  XSESSION_PIDS="$XSESSION_PIDS $!"
}

# A window of that name is mapped inside a window manager's frame, not on the root as it was made.
window_managed() {
  local tree
  tree=$(xwininfo -name "$1" -tree 2>/dev/null) || return 1
  ! grep -q 'Parent window id: .*the root window' <<<"$tree" &&
    xwininfo -name "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

start_x_session() {
  local dir=$1 wm=${3:-openbox} probe="" managed=false
  start_x_server "$dir" "${2:-1280x1024}" || return 1
  start_window_manager "$wm" "$dir" || return 1
  # Ready when a window mapped now is taken in. A window mapped while the manager still starts up
  # may be left unmapped for good: each probe window has 2 s, then a new one is mapped.
  for attempt in 1 2 3 4 5; do
    xev -name "wm-probe-$attempt" -geometry 10x10 >/dev/null 2>&1 &
    probe=$!
    for _ in $(seq 40); do
      kill -0 "$probe" 2>/dev/null || break  # the probe itself is gone: map another one
      if window_managed "wm-probe-$attempt"; then managed=true; break; fi
      sleep 0.05
    done
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    $managed && break
  done
  $managed || { echo "$wm managed no window within 10 s: $(tail -n3 "$dir/wm.log")" >&2; return 1; }
  # i3's bar comes up after i3 itself, and the work area is known once it reserves its space.
  if [ "$wm" = i3 ]; then
    for _ in $(seq 100); do
      # Read whole: grep -q may stop reading first, and under pipefail the cut tree would count as none.
      [[ $(xwininfo -root -tree) == *'"i3bar for output'* ]] && break
      sleep 0.05
    done
    sleep 0.3
  fi
}

stop_x_session() {
  [ -n "${XSESSION_PIDS:-}" ] && kill $XSESSION_PIDS 2>/dev/null || true
}
