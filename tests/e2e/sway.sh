#!/usr/bin/env bash
# A Wayland desktop, end to end: sway on its headless backend, as a user of the test's own (sway
# refuses root), runs the strip through Xwayland; a key bound in sway to `favscripts --toggle`,
# typed with wtype as a native Wayland client, hides the strip and the next press shows it.
# Needs root to make the user (skipped otherwise).
source "$(dirname "$0")/lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "skipped: making the desktop's user needs root"; exit 77; }

user=favsway$$
# A home of its own: the strip keeps its lock and the toggle's socket there (.cache/favscripts).
useradd --home-dir "$WORK/home-$user" --no-create-home --shell /usr/sbin/nologin "$user" || fail "useradd failed"
SWAY=""
# Everything the user ran goes with it: sway's children (Xwayland, the strip) leave its process tree.
# Xwayland's display lock and socket go too: left in /tmp by a user who is then removed, no later
# user may take them over, and once every display number it tries is taken, Xwayland starts no more.
# The user is removed once none of its processes is left (userdel refuses a user still running).
end_user() {
  [ -z "$SWAY" ] || kill "$SWAY" 2>/dev/null || true
  sleep 0.5
  for _ in $(seq 60); do pkill -KILL -u "$user" 2>/dev/null || break; sleep 0.05; done
  find /tmp -maxdepth 1 -name '.X*-lock' -user "$user" -delete 2>/dev/null || true
  find /tmp/.X11-unix -maxdepth 1 -user "$user" -delete 2>/dev/null || true
  userdel "$user" 2>/dev/null || echo "note: the test's user $user could not be removed" >&2
  cleanup
}
trap end_user EXIT
chmod 755 "$WORK"
mkdir -m 755 "$WORK/home-$user" && chown "$user" "$WORK/home-$user"
runtime="$WORK/runtime-$user"
mkdir -m 700 "$runtime" && chown "$user" "$runtime"
cp "$APP" "$HOME_DIR/favscripts"
chown -R "$user" "$HOME_DIR"
cat >"$WORK/sway.conf" <<CONF
xwayland enable
bindsym Mod4+F12 exec "cd '$HOME_DIR' && ./favscripts --toggle >>toggle.log 2>&1"
CONF
as_user() { runuser -u "$user" -- env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$@"; }
as_user WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
SWAY=$!
for _ in $(seq 100); do ls "$runtime"/sway-ipc.*.sock >/dev/null 2>&1 && [ -e "$runtime/wayland-1" ] && break; sleep 0.05; done
sock=$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null) || fail "sway did not start: $(tail -n3 "$WORK/sway.log")"
swaymsg() { as_user SWAYSOCK="$sock" swaymsg "$@"; }

# The strip's state as sway sees it: "shown", "hidden" (not in the tree), or nothing yet.
strip() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def find(node):
    if node.get("name") == "Любимые скрипты!" and node.get("shell") == "xwayland":
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = find(child)
        if found:
            return found
print("shown" if find(json.load(sys.stdin)) else "hidden")'
}
wait_strip() {
  for _ in $(seq 100); do [ "$(strip)" = "$1" ] && return 0; sleep 0.05; done
  return 1
}

swaymsg "exec \"cd '$HOME_DIR' && ./favscripts >app.log 2>&1\"" >/dev/null
WAIT=1 wait_strip shown || fail "the strip did not come up under Xwayland: $(cat "$HOME_DIR/app.log" 2>/dev/null)"
for state in hidden shown hidden shown; do
  as_user WAYLAND_DISPLAY=wayland-1 wtype -M logo -k F12 -m logo || fail "wtype failed"
  wait_strip "$state" || fail "after the bound key the strip is not $state: $(cat "$HOME_DIR/toggle.log" 2>/dev/null)"
done
[ ! -s "$HOME_DIR/toggle.log" ] || fail "--toggle said: $(cat "$HOME_DIR/toggle.log")"
pass "under sway, a key bound to favscripts --toggle hides the strip and shows it again"

# The strip, started by the desktop with XDG_RUNTIME_DIR, and an import from a session without it
# (su, cron, ssh) meet in the same lock: the import is refused while the strip runs.
in_session() { runuser -u "$user" -- env -i PATH=/usr/bin:/bin ASAN_OPTIONS="${ASAN_OPTIONS:-}" sh -c "cd '$HOME_DIR' && $*"; }
in_session ./favscripts --export c.txt || fail "--export failed"
out=$(in_session ./favscripts --import c.txt 2>&1) && fail "an import without XDG_RUNTIME_DIR went through while the strip runs"
case "$out" in *"a strip is running in $(cd "$HOME_DIR" && pwd -P) and"*) ;; *) fail "the import without XDG_RUNTIME_DIR said [$out]" ;; esac
! grep -q "without the folder's lock" "$HOME_DIR/app.log" || fail "the strip ran without its lock: $(cat "$HOME_DIR/app.log")"
pass "an import from a session without XDG_RUNTIME_DIR is refused while the desktop's strip runs"
