#!/usr/bin/env bash
# The strip as a user meets it: shown docked, on top, translucent (its icon is checked on a bare
# server, by xserver.sh); typing a name shows its lines; "Run" starts the programming system in the
# environment the program was given; "Exit" ends the program and leaves the collection as it was.
source "$(dirname "$0")/lib.sh"

start_x
make_base "1:hello=echo one||echo two" "2:world=w" "4:help=h"
before=$(sha256sum "$HOME_DIR/file.base")
# The programming system: writes down the environment it was started with, as the system
# handed it over (a shell's "env" would add PWD and more of its own).
printf '#!/bin/sh\ncat /proc/$$/environ > "%s/ide-env.part" && mv "%s/ide-env.part" "%s/ide-env"\n' \
  "$WORK" "$WORK" "$WORK" >"$WORK/ide"
chmod +x "$WORK/ide"
printf '%s\r\n' "$WORK/ide" >"$HOME_DIR/path.txt"
unset QT_QPA_PLATFORM
start_app

wait_state "$STRIP" IsViewable || fail "strip not mapped"
xprop -id "$STRIP" _NET_WM_NAME | grep -q '"Любимые скрипты!"' || fail "title"
xprop -id "$STRIP" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not on top"
opacity=$(xprop -id "$STRIP" _NET_WM_WINDOW_OPACITY | awk '{print $NF}')
[ $((opacity / 16777216)) -eq 200 ] || fail "opacity $opacity is not 200/255"
assert_docked
pass "strip mapped, titled, on top, translucent, docked"

MH=$(menu_height "$STRIP" 124)
view=$(view_after_typing he)
[ "$view" = $'echo one\necho two' ] || fail "view shows [$view]"
pass "typing a name shows its non-empty lines"

# Ctrl+Shift+C, from the name box and from the view: the lines the view shows on the clipboard,
# and nothing else changes (the box's text, Ctrl+C of a selection). The strip owns the clipboard
# while it runs: the text is still there a moment later.
printf 'before' | xclip -selection clipboard -i
click_at "$STRIP" 60 $((MH + 26))          # the name box
xdotool key --clearmodifiers ctrl+shift+c
sleep 0.3
copied=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = $'echo one\necho two' ] || fail "Ctrl+Shift+C in the name box copied [$copied]"
xdotool key --clearmodifiers ctrl+a ctrl+c
sleep 0.2
box=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$box" = hello ] || fail "after Ctrl+Shift+C the name box holds [$box]"
click_at "$STRIP" 400 $((MH + 50))         # the view
xdotool key --clearmodifiers ctrl+shift+c
sleep 1
copied=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = $'echo one\necho two' ] || fail "Ctrl+Shift+C in the view copied [$copied]"
pass "Ctrl+Shift+C copies the shown lines from the name box and the view; the box keeps its text"

click_at "$STRIP" 100 $((MH + 68))         # "Run"
for _ in $(seq 60); do [ -e "$WORK/ide-env" ] && break; sleep 0.05; done
[ -e "$WORK/ide-env" ] || fail "Run did not start the programming system"
! tr '\0' '\n' <"$WORK/ide-env" | grep -q "^QT_QPA_PLATFORM=" ||
  fail "the program's own platform choice leaked into the started program"
diff <(tr '\0' '\n' <"/proc/$APID/environ" | sort) <(tr '\0' '\n' <"$WORK/ide-env" | sort) >&2 ||
  fail "the started program's environment is not the one the program was given"
pass "Run starts the programming system in the environment the program was given"

pick_menu_item "$STRIP" "$MH" 3
wait_exit || fail "Exit did not end the program"
[ "$(sha256sum "$HOME_DIR/file.base")" = "$before" ] || fail "file.base changed"
pass "Exit ends the program, file.base untouched"
