#!/usr/bin/env bash
# The strip as a user meets it: shown docked, on top and translucent; typing a name shows its
# lines; "Exit" ends the program and leaves the collection as it was.
source "$(dirname "$0")/lib.sh"

start_x
make_base "1:hello=echo one||echo two" "2:world=w" "4:help=h"
before=$(sha256sum "$HOME_DIR/file.base")
start_app

wait_state "$STRIP" IsViewable || fail "strip not mapped"
xprop -id "$STRIP" _NET_WM_NAME | grep -q '"Любимые скрипты!"' || fail "title"
xprop -id "$STRIP" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not on top"
opacity=$(xprop -id "$STRIP" _NET_WM_WINDOW_OPACITY | awk '{print $NF}')
[ $((opacity / 16777216)) -eq 200 ] || fail "opacity $opacity is not 200/255"
assert_docked
pass "strip mapped, titled, on top, translucent and docked"

MH=$(menu_height "$STRIP" 124)
xdotool windowfocus --sync "$STRIP"
click_at "$STRIP" 60 $((MH + 26))
xdotool type --delay 50 "he"
sleep 0.3
view=$(copy_text_at "$STRIP" 400 $((MH + 50)))
[ "$view" = $'echo one\necho two' ] || fail "view shows [$view]"
pass "typing a name shows its non-empty lines"

pick_menu_item "$STRIP" "$MH" 3
wait_exit || fail "Exit did not end the program"
[ "$(sha256sum "$HOME_DIR/file.base")" = "$before" ] || fail "file.base changed"
pass "Exit ends the program, file.base untouched"
