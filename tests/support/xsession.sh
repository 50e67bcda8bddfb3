# A private X server, with or without a window manager: sourced by the tests that need one.
# start_x_server DIR [W x H] starts Xvfb (default 1280x1024), keeps its log in DIR, exports DISPLAY
# and sets XSESSION_PIDS. start_x_session DIR [W x H] adds openbox, as on a desktop, and returns
# once the window manager frames new windows. Each gives up with one line saying what it waited for.
start_x_server() {
  local dir=$1 size=${2:-1280x1024}
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  XSESSION_PIDS=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  [ -s "$dir/display" ] || { echo "Xvfb did not start within 5 s: $(tail -n3 "$dir/xvfb.log")" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$dir/display")"
}

start_x_session() {
  local dir=$1 probe="" framed=false
  start_x_server "$dir" "${2:-1280x1024}" || return 1
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  XSESSION_PIDS="$XSESSION_PIDS $!"
  # Ready when a window mapped now gets its frame. A window mapped while openbox still starts up
  # may be left unmapped for good: each probe window has 2 s, then a new one is mapped.
  for attempt in 1 2 3 4 5; do
    xev -name "wm-probe-$attempt" -geometry 10x10 >/dev/null 2>&1 &
    probe=$!
    for _ in $(seq 40); do
      kill -0 "$probe" 2>/dev/null || break  # the probe itself is gone: map another one
      xprop -name "wm-probe-$attempt" _NET_FRAME_EXTENTS 2>/dev/null | grep -q = && { framed=true; break; }
      sleep 0.05
    done
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    $framed && break
  done
  $framed || { echo "openbox framed no window within 10 s: $(tail -n3 "$dir/openbox.log")" >&2; return 1; }
}

stop_x_session() {
  [ -n "${XSESSION_PIDS:-}" ] && kill $XSESSION_PIDS 2>/dev/null || true
}
