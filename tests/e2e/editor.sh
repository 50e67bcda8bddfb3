#!/usr/bin/env bash
# Building a collection from nothing: open the editor from the strip's menu, fill slot 5, accept,
# save, refresh, pick the name in the strip and read the lines back; then check the file.
source "$(dirname "$0")/lib.sh"

start_x
start_app
MH=$(menu_height "$STRIP" 124)
open_editor
EH=$(menu_height "$EDITOR" 183)
xdotool windowfocus --sync "$EDITOR"
pass "editor opened from the menu"

click_at "$EDITOR" 200 $((EH + 18))          # the slot number
xdotool key ctrl+a && xdotool type "5"
click_at "$EDITOR" 205 $((EH + 52))          # "Перейти"
# A name the code page cannot hold is accepted as the table holds it, and the editor says so in
# its caption (empty by design: on X the program's name) until an accept stores all.
caption() { xprop -id "$EDITOR" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'; }
designed=$(caption)
click_at "$EDITOR" 60 $((EH + 18))           # the name
xdotool type "日"
sleep 0.3  # typed through a key xdotool mapped for the moment: the keys after it wait for the map
xdotool key ctrl+p
sleep 0.3
[ "$(caption)" = "Принято не всё: имя: «?» вместо «日»" ] || fail "the editor's caption says [$(caption)]"
xdotool key BackSpace
xdotool type "greet"
click_at "$EDITOR" 100 $((EH + 120))         # the lines
xdotool type "echo hi" && xdotool key Return && xdotool type "ls -la" && xdotool key Return && xdotool type "exit 0"
xdotool key ctrl+p ctrl+s ctrl+u
sleep 0.3
[ "$(caption)" = "$designed" ] || fail "after an accept that stored all the caption says [$(caption)]"
pass "an accept that stores less says so in the editor's caption, one that stores all clears it"

xdotool windowfocus --sync "$STRIP"
click_at "$STRIP" 60 $((MH + 26))
xdotool type "g"
sleep 0.3
view=$(copy_text_at "$STRIP" 400 $((MH + 50)))
[ "$view" = $'echo hi\nls -la\nexit 0' ] || fail "strip shows [$view]"
pass "the accepted, saved and refreshed script shows in the strip"

python3 - "$HOME_DIR/file.base" <<'PY' || fail "file.base is not what was typed"
import sys
data = open(sys.argv[1], "rb").read()
assert len(data) == 3908700, len(data)
expect = bytearray(13029)
for j, text in enumerate([b"greet", b"echo hi", b"ls -la", b"exit 0"]):
    expect[129 * j] = len(text)
    expect[129 * j + 1:129 * j + 1 + len(text)] = text
for k in range(300):
    rec = data[k * 13029:(k + 1) * 13029]
    assert rec == (bytes(expect) if k == 4 else bytes(13029)), "slot %d" % (k + 1)
PY
pass "file.base holds slot 5 exactly as typed and nothing else"
