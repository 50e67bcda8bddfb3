#!/usr/bin/env bash
# `favscripts --toggle`, for desktops where Escape does not reach the strip: run in the strip's
# folder, without a display, it hides a shown strip and shows a hidden one (docked again) and
# ends with 0; from another folder, or after the strip was killed, it says in one line that no
# strip runs there and ends with 1, and a socket left by a killed strip does not keep the next
# strip from being reached. With "other-user" (needs root, which CI has): another user's
# --toggle, with this user's environment, reaches nothing; and a runtime folder of another
# user's in XDG_RUNTIME_DIR is not used.
source "$(dirname "$0")/lib.sh"
MODE=${2:-}
if [ "$MODE" = other-user ] && [ "$(id -u)" -ne 0 ]; then
  echo "skipped: making another user needs root"
  exit 77
fi

toggle() {  # runs --toggle in FOLDER (default the strip's) as the test's user, without a display
  (cd "${1:-$HOME_DIR}" && env -u DISPLAY "$APP" --toggle)
}
source "$(dirname "$0")/../support/one_strip.sh"  # socket_of

start_x
start_app
wait_state "$STRIP" IsViewable || fail "strip not mapped"
watch_toggles

if [ "$MODE" = other-user ]; then
  user=favtoggle$$
  # With a home of its own, so that its --toggle finds its own folder and looks there.
  useradd --create-home --home-dir "$WORK/$user" --shell /usr/sbin/nologin "$user" || fail "useradd failed"
  trap 'userdel "$user" 2>/dev/null || true; cleanup' EXIT
  chmod 755 "$WORK" "$HOME_DIR"
  socket=$(socket_of "$HOME_DIR")
  [ -S "$socket" ] || fail "the strip made no socket at $socket"
  before=$(toggles)
  # In the strip's folder, with the strip's own environment (XDG_RUNTIME_DIR included).
  out=$(cd "$HOME_DIR" && runuser -u "$user" -- env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "$APP" --toggle 2>&1) && got=0 || got=$?
  [ "$got" -eq 1 ] && [ "$out" = "favscripts: no strip of yours runs in $(cd "$HOME_DIR" && pwd -P)" ] ||
    fail "another user's --toggle: exit $got, [$out]"
  runuser -u "$user" -- python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
try:
    s.connect(sys.argv[1])
except OSError:
    sys.exit(0)
sys.exit("connected")' "$socket" || fail "another user reaches the strip's socket"
  sleep 0.5
  [ "$(toggles)" -eq "$before" ] && [ "$(map_state "$STRIP")" = IsViewable ] || fail "another user toggled the strip"
  pass "another user's --toggle, in the strip's folder and environment, does not reach it"

  # A runtime folder that is not the user's own: the strip and --toggle use their own folder.
  kill "$APID"; wait "$APID" 2>/dev/null || true; APID=""
  theirs="$WORK/their-runtime"
  mkdir -m 700 "$theirs" && chown "$user" "$theirs"
  XDG_RUNTIME_DIR="$theirs" start_app
  wait_state "$STRIP" IsViewable || fail "strip not mapped"
  [ -z "$(ls -A "$theirs")" ] || fail "the strip used another user's runtime folder: $(ls -A "$theirs")"
  XDG_RUNTIME_DIR="$theirs" toggle || fail "--toggle with another user's runtime folder did not reach the strip"
  wait_state "$STRIP" IsUnMapped || fail "the strip was not hidden"
  pass "another user's folder as XDG_RUNTIME_DIR is not used; the strip is reached through its own"
  exit 0
fi

MH=$(menu_height "$STRIP" 124)
for state in IsUnMapped IsViewable IsUnMapped IsViewable; do
  before=$(toggles)
  toggle || fail "--toggle ended with $?"
  wait_toggled "$before"
  [ $(($(toggles) - before)) -eq 1 ] || fail "--toggle toggled the strip $(($(toggles) - before)) times"
  [ "$(map_state "$STRIP")" = "$state" ] || fail "after --toggle the strip is not $state"
done
assert_docked
pass "--toggle hides the shown strip and shows the hidden one, once a call, without a display"

# The strip has XDG_RUNTIME_DIR (the desktop's); a --toggle from a session without it reaches it.
before=$(toggles)
(cd "$HOME_DIR" && env -u DISPLAY -u XDG_RUNTIME_DIR "$APP" --toggle) || fail "--toggle without XDG_RUNTIME_DIR ended with $?"
wait_toggled "$before"
wait_state "$STRIP" IsUnMapped || fail "--toggle without XDG_RUNTIME_DIR did not hide the strip"
toggle && wait_state "$STRIP" IsViewable || fail "the strip was not shown again"
pass "--toggle from a session without XDG_RUNTIME_DIR reaches the desktop's strip"

mkdir -p "$WORK/elsewhere"
out=$(toggle "$WORK/elsewhere" 2>&1) && got=0 || got=$?
[ "$got" -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] || fail "--toggle where no strip runs: exit $got, [$out]"
pass "where no strip runs, --toggle says so in one line and ends with 1"

kill -9 "$APID"; wait "$APID" 2>/dev/null || true; APID=""
[ -S "$(socket_of "$HOME_DIR")" ] || fail "the killed strip left no socket: the case proves nothing"
started=$(date +%s%N)
out=$(toggle 2>&1) && got=0 || got=$?
[ "$got" -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] || fail "--toggle after the strip was killed: exit $got, [$out]"
[ $(($(date +%s%N) - started)) -lt 2000000000 ] || fail "--toggle waited on the killed strip's socket"
start_app
wait_state "$STRIP" IsViewable || fail "the new strip not mapped"
toggle || fail "--toggle did not reach the strip started after one was killed"
wait_state "$STRIP" IsUnMapped || fail "the new strip was not hidden"
pass "a socket left by a killed strip neither answers nor keeps the next strip from being reached"
