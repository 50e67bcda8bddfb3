# Shared by the end-to-end tests: a private X server, the real program started in a temporary
# folder, and a few helpers that look at windows and drive them as a user would.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xsession.sh"

APP=${1:?usage: $0 path/to/favscripts}
APP=$(readlink -f "$APP")
WORK=$(mktemp -d /tmp/favscripts-e2e-XXXXXX)
HOME_DIR="$WORK/app"
mkdir -p "$HOME_DIR"
APID=""

# Ends every process the test started in the background (the program, the X server, a client
# holding a grab, an event logger) and every process those started, then reaps them: a helper
# that never ends by itself must not keep a failed test waiting for its time limit.
end_background() {
  local pids="" more pid
  more=$(jobs -p)
  while [ -n "$more" ]; do  # each job and its descendants, found before any of them is ended
    pids="$pids $more"
    more=$(for pid in $more; do ps -o pid= --ppid "$pid" 2>/dev/null || true; done)
  done
  [ -n "$pids" ] || return 0
  kill $pids 2>/dev/null || true
  # Up to 2 s to go (an ended child stays a zombie until it is reaped below), then by force.
  for _ in $(seq 40); do
    more=$(ps -o pid=,stat= -p "$(echo $pids | tr ' ' ,)" 2>/dev/null | awk '$2 !~ /^Z/ {print $1}' || true)
    [ -n "$more" ] || break
    sleep 0.05
  done
  [ -z "$more" ] || kill -9 $more 2>/dev/null || true
  # Each one by its id: a bare wait would also wait for anything else the shell started.
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
}

cleanup() {
  [ -n "$APID" ] && kill "$APID" 2>/dev/null || true
  stop_x_session
  end_background
  rm -rf "$WORK"
}
trap cleanup EXIT

# Said in a command substitution or a pipeline, a failure ends the test itself too.
fail() {
  echo "FAIL: $*" >&2
  if [ "$BASHPID" != "$$" ]; then
    kill -TERM $$
    exit 1
  fi
  end_background
  exit 1
}
trap 'exit 1' TERM

# Every X client a test runs ends within X_CLIENT_SECONDS, or the test fails naming it: one that
# waits for what never comes (xwininfo given no window waits for a click, windowfocus --sync for
# the focus) must not hold the test until its time limit.
X_CLIENT_SECONDS=20
bounded() {
  local rc=0
  timeout -k 2 "$X_CLIENT_SECONDS" "$@" || rc=$?
  [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] || fail "'$*' did not end within $X_CLIENT_SECONDS s"
  return "$rc"
}
xwininfo() { bounded xwininfo "$@"; }
xdotool() { bounded xdotool "$@"; }
xclip() { bounded xclip "$@"; }
# xprop prints titles in the caller's locale, mangled where it has no UTF-8: the tests read them
# in UTF-8 whatever the locale (the program itself runs in the caller's).
xprop() { bounded env LC_ALL=C.UTF-8 xprop "$@"; }
pass() { echo "ok: $*"; }

SCREEN_W=1280 SCREEN_H=1024

# A private X server with a window manager (openbox, or $1), as on a desktop.
start_x() {
  start_x_session "$WORK" "${SCREEN_W}x${SCREEN_H}" "${1:-openbox}" || fail "no X session"
  export XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# A private X server with nothing else on it: no window manager sets or changes a window's
# properties.
start_bare_x() {
  start_x_server "$WORK" "${SCREEN_W}x${SCREEN_H}" || fail "no X server"
  export XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# Starts the program in $HOME_DIR and sets STRIP to its window.
start_app() {
  (cd "$HOME_DIR" && exec "$APP") >"$WORK/app.log" 2>&1 &
  APID=$!
  STRIP=$(wait_window "^Любимые скрипты!$") || { cat "$WORK/app.log" >&2; fail "the strip never appeared"; }
}

# Prints the id of the first visible window whose title matches, waiting up to 5 s (or
# WAIT_SECONDS). The program's windows are found by their class and their UTF-8 title
# (_NET_WM_NAME), which read the same in any locale (in a locale without UTF-8 the program's
# WM_NAME holds bytes xdotool can't match); other programs' windows by their name.
wait_window() {
  local id title
  for _ in $(seq $((${WAIT_SECONDS:-5} * 20))); do
    for id in $(xdotool search --onlyvisible --class '^favscripts$' 2>/dev/null); do
      title=$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')
      [[ "$title" =~ $1 ]] && { echo "$id"; return 0; }
    done
    # Only an ASCII title by name: the program's titles are found by class in every locale.
    [ -z "$(printf '%s' "$1" | LC_ALL=C tr -d ' -~')" ] || { sleep 0.05; continue; }
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Counts the strip's toggles from its own map and unmap events, as they happen.
watch_toggles() {
  xev -id "$STRIP" -event structure >"$WORK/strip-events.log" 2>&1 &
  sleep 0.3
}
toggles() { grep -cE "^(UnmapNotify|MapNotify) event" "$WORK/strip-events.log" || true; }
# Waits up to 3 s for more toggles than $1, then a little longer for a second one, if any.
wait_toggled() {
  for _ in $(seq 60); do [ "$(toggles)" -gt "$1" ] && break; sleep 0.05; done
  sleep 0.4
}

map_state() { xwininfo -id "$1" | sed -n 's/.*Map State: //p'; }

# Waits up to 3 s for a window to reach a map state (IsViewable / IsUnMapped).
wait_state() {
  for _ in $(seq 60); do [ "$(map_state "$1")" = "$2" ] && return 0; sleep 0.05; done
  return 1
}

# Prints "x y width height" of the window with the window manager's frame: the frame it
# announces, or else (i3 announces none) the window it put this one into.
geometry() {
  local l=0 r=0 t=0 b=0 extents w=$1
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  if [ -n "$extents" ]; then IFS=, read -r l r t b <<<"$extents"; else w=$(frame_of "$1"); fi
  xwininfo -id "$w" | awk -v l="$l" -v r="$r" -v t="$t" -v b="$b" '
    /Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /^  Width/{w=$NF} /^  Height/{h=$NF}
    END{print x - l, y - t, w + l + r, h + t + b}'
}

# Docked: the frame against the bottom of the screen, across its full width. The window manager
# frames a newly shown window a moment later: it has up to 3 s to get there.
assert_docked() {
  local x y w h
  for _ in $(seq 60); do
    read -r x y w h < <(geometry "$STRIP")
    [ "$x" -eq 0 ] && [ "$w" -eq "$SCREEN_W" ] && [ $((y + h)) -eq "$SCREEN_H" ] && return 0
    sleep 0.05
  done
  fail "strip not docked at the bottom: x=$x y=$y w=$w h=$h"
}

# The height of a window's menu bar: the window is the menu bar plus a client area of known height.
menu_height() { local h; h=$(xwininfo -id "$1" | awk '/^  Height/{print $NF}'); echo $((h - $2)); }

click_at() {  # window x y
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.1
}

# Selects everything in the text box under (x, y), copies it, and prints the clipboard.
copy_text_at() {
  click_at "$1" "$2" "$3"
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null || true
}

# Opens the "File" menu of a window (its menu bar $2 device pixels high) and picks its n-th item.
# The click goes as far in as the bar is high: "File" begins some scaled pixels in from the
# window's edge (18 at scale 3) and is wider than the bar is high, at every scale.
pick_menu_item() {
  local mh=$2
  click_at "$1" "$mh" $((mh / 2))
  for _ in $(seq "$3"); do xdotool key Down; done
  xdotool key Return
  sleep 0.2
}

# Opens the editor from the strip's menu (the strip's client area below its menu bar is
# STRIP_CLIENT_H device pixels high, 124 unless the test scales it) ("Редактировать базу") and sets EDITOR to its window.
open_editor() {
  pick_menu_item "$STRIP" "$(menu_height "$STRIP" "${STRIP_CLIENT_H:-124}")" 2
  EDITOR=""
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$APID" 2>/dev/null); do [ "$id" != "$STRIP" ] && EDITOR=$id; done
    [ -n "$EDITOR" ] && return 0
    sleep 0.05
  done
  fail "the editor did not open"
}

wait_exit() {
  for _ in $(seq 100); do kill -0 "$APID" 2>/dev/null || { wait "$APID" 2>/dev/null || true; APID=""; return 0; }; sleep 0.05; done
  return 1
}

# Writes a base file: each argument "slot:name=line|line..." fills that slot.
make_base() {
  python3 - "$@" <<'PY' >"$HOME_DIR/file.base"
import sys
table = bytearray(300 * 13029)
def put(off, text):
    b = text.encode("cp1251")[:128]
    table[off] = len(b)
    table[off + 1:off + 1 + len(b)] = b
for arg in sys.argv[1:]:
    slot, entry = arg.split(":", 1)
    name, _, lines = entry.partition("=")
    base = (int(slot) - 1) * 13029
    put(base, name)
    for j, line in enumerate(lines.split("|") if lines else [], start=1):
        put(base + 129 * j, line)
sys.stdout.buffer.write(table)
PY
}

# Types LETTERS into the strip's name box (the strip's menu height in MH) and prints what the
# view then shows.
view_after_typing() {
  xdotool windowfocus --sync "$STRIP"
  click_at "$STRIP" 60 $((MH + 26))
  xdotool type --delay 50 "$1"
  sleep 0.3
  copy_text_at "$STRIP" 400 $((MH + 50))
}

# The window a window manager put around a window: its ancestor just below the root (the window
# itself where it is not framed). Each level is read once and whole: under pipefail,
# `xwininfo -tree | grep -q` fails whenever grep stops reading before xwininfo has written its
# last part (openbox's frame lists over 4 KB of children; most of the time on a busy machine),
# and a walk that went past the root asked xwininfo about window 0, which waits for a click. A
# tree that changed under the walk is walked again.
frame_of() {
  local w tree root parent
  for _ in $(seq 20); do
    w=$1
    for _ in $(seq 10); do
      tree=$(xwininfo -id "$w" -tree 2>/dev/null) || break
      root=$(sed -n 's/^  Root window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
      parent=$(sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
      [ -n "$parent" ] && [ $((parent)) -ne 0 ] || break
      [ $((parent)) -eq $((root)) ] && { printf '%d\n' "$w"; return 0; }
      w=$parent
    done
    sleep 0.05
  done
  fail "no frame found around window $1: its ancestors changed or went away for 1 s"
}

# Whether window $1 is stacked above window $2, as the window manager lists its windows from the
# bottom up (_NET_CLIENT_LIST_STACKING).
stacked_above() {
  local a b
  a=$(printf '0x%x' "$1") b=$(printf '0x%x' "$2")
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ' ' | tr ',' '\n' |
    awk -v a="$a" -v b="$b" '$1 == a {ia = NR} $1 == b {ib = NR} END {exit !(ia > ib && ib > 0)}'
}

# Whether the window's state says "above" (_NET_WM_STATE_ABOVE).
has_above() { grep -q _NET_WM_STATE_ABOVE <<<"$(xprop -id "$1" _NET_WM_STATE)"; }

# Asks the window manager to add or remove a state (_NET_WM_STATE_ABOVE) of window $1 as a pager
# or the window's frame menu does for the user: ask_state WINDOW add|remove STATE.
ask_state() {
  python3 - "$@" <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
class Message(ctypes.Structure):  # XClientMessageEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):  # XEvent
    _fields_ = [("message", Message), ("pad", ctypes.c_long * 24)]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
dpy = x11.XOpenDisplay(None) or sys.exit("no X display")
window, action, state = int(sys.argv[1], 0), sys.argv[2], sys.argv[3].encode()
e = Event()
e.message.type = 33  # ClientMessage
e.message.window = window
e.message.message_type = x11.XInternAtom(dpy, b"_NET_WM_STATE", 0)
e.message.format = 32
e.message.data[0] = {"remove": 0, "add": 1}[action]
e.message.data[1] = x11.XInternAtom(dpy, state, 0)
e.message.data[3] = 2  # on the user's behalf
x11.XSendEvent(dpy, x11.XDefaultRootWindow(dpy), 0, (1 << 19) | (1 << 20), ctypes.byref(e))  # substructure
x11.XSync(dpy, 0)
PY
}

# The work area as the window manager publishes it, or else the screen less the struts of the
# windows that reserve space (i3's bar): "x y width height".
work_area() {
  local area
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ' | cut -d, -f1-4)
  if [ -n "$area" ]; then tr , ' ' <<<"$area"; return; fi
  local l=0 r=0 t=0 b=0 id s
  for id in $(xwininfo -root -tree | awk '$1 ~ /^0x/ {print $1}'); do
    s=$(xprop -id "$id" _NET_WM_STRUT_PARTIAL 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
    [ -n "$s" ] || s=$(xprop -id "$id" _NET_WM_STRUT 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
    [ -n "$s" ] || continue
    IFS=, read -r sl sr st sb _ <<<"$s"
    ((sl > l)) && l=$sl; ((sr > r)) && r=$sr; ((st > t)) && t=$st; ((sb > b)) && b=$sb
  done
  echo "$l $t $((SCREEN_W - l - r)) $((SCREEN_H - t - b))"
}

# Docked against the bottom of the work area (or of DOCK_AREA, "x y width height", where the
# test knows it better: one monitor's part), across its width, frame included, within 3 s.
assert_docked_in_work_area() {
  local x y w h ax ay aw ah
  if [ -n "${DOCK_AREA:-}" ]; then read -r ax ay aw ah <<<"$DOCK_AREA"; else read -r ax ay aw ah < <(work_area); fi
  for _ in $(seq 60); do
    read -r x y w h < <(geometry "$STRIP")
    [ "$x" -eq "$ax" ] && [ "$w" -eq "$aw" ] && [ $((y + h)) -eq $((ay + ah)) ] && return 0
    sleep 0.05
  done
  # What the manager was told and did, for the one who reads the failure.
  xprop -id "$STRIP" _NET_FRAME_EXTENTS WM_NORMAL_HINTS >&2 || true
  xwininfo -id "$STRIP" | grep -E "Absolute|Width|Height" >&2 || true
  fail "$1: strip at x=$x y=$y w=$w h=$h, not docked in the work area $ax $ay $aw $ah"
}
