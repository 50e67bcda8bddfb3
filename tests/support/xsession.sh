# A private X server with a window manager, as on a desktop: sourced by the tests that need one.
# start_x_session DIR starts Xvfb (W x H, default 1280x1024) and openbox, keeps their logs in DIR,
# exports DISPLAY and sets XSESSION_PIDS; it returns once the window manager frames new windows.
start_x_session() {
  local dir=$1 size=${2:-1280x1024} probe=""
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  XSESSION_PIDS=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  [ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$dir/display")"
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  XSESSION_PIDS="$XSESSION_PIDS $!"
  # Ready when a window mapped now gets its frame (a window mapped while openbox still starts up
  # may be left unmapped).
  xev -name wm-probe -geometry 10x10 >/dev/null 2>&1 &
  probe=$!
  for _ in $(seq 200); do
    xprop -name wm-probe _NET_FRAME_EXTENTS 2>/dev/null | grep -q = && break
    sleep 0.05
  done
  kill "$probe" 2>/dev/null; wait "$probe" 2>/dev/null || true
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window || { echo "openbox did not start" >&2; return 1; }
}

stop_x_session() {
  [ -n "${XSESSION_PIDS:-}" ] && kill $XSESSION_PIDS 2>/dev/null || true
}
