#!/usr/bin/env bash
# favscripts.exe under wine on a private X server with a window manager, driven with xdotool:
# the strip is mapped topmost, translucent (200/255) and docked at the bottom across the full
# width; typing a name shows its lines; the editor fills a slot and saves a file.base holding
# exactly what the Linux program saves for the same edits; Escape hides and shows the strip from
# the editor and from another program (under wine the key reaches the program only while a wine
# window has the focus), and typing there loses no character; the editor chosen again comes in
# front of a window covering it; Alt+F4 closes the editor only.
source "$(dirname "$0")/lib.sh"
EXE=$APP
export WINEPREFIX=${WINEPREFIX:?set by the test} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
PROBE=${2:?usage: $0 favscripts.exe acp_probe.exe}
# In a Russian system's code page (Windows-1251), where base files come from: wine takes it from
# the locale variables, LC_ALL first.
under_wine() {  # name program
  printf '#!/bin/sh\nLANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 exec wine "%s" "$@"\n' "$2" >"$WORK/$1"
  chmod +x "$WORK/$1"
  echo "$WORK/$1"
}
APP=$(under_wine favscripts-under-wine "$EXE")
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT

start_x
# Started on the display, as the program is: wine's session lives on after the probe.
acp=$("$(under_wine probe "$PROBE")" | tr -d '\r')
[ "$acp" = 1251 ] || fail "the program would run in code page [$acp], not 1251"
pass "the program runs in code page 1251"
make_base "1:hello=echo one||echo two" "2:world=w" "3:привет=мир"
(cd "$HOME_DIR" && exec "$APP") >"$WORK/app.log" 2>&1 &
APID=$!
STRIP=$(program_window "Любимые скрипты!") || fail "the strip never appeared"
wait_state "$STRIP" IsViewable || fail "strip not mapped"
sleep 0.5
xprop -id "$STRIP" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not on top"
opacity=$(xprop -id "$STRIP" _NET_WM_WINDOW_OPACITY | awk '{print $NF}')
[ $((opacity / 16777216)) -eq 200 ] || fail "opacity $opacity is not 200/255"
assert_docked
pass "strip mapped, on top, translucent and docked"

xdotool windowactivate --sync "$STRIP" 2>/dev/null || xdotool windowfocus --sync "$STRIP"
sleep 0.3
xdotool key Tab                      # from the view to the name box
xdotool type --delay 80 "he"
sleep 0.3
xdotool key shift+Tab                # back to the view: copy what it shows
xdotool key ctrl+a ctrl+c
sleep 0.5
view=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
[ "$view" = $'echo one\necho two' ] || fail "view shows [$view]"
pass "typing a name shows its non-empty lines"

# Ctrl+Shift+C from the name box: the lines the view shows on the clipboard, with CR LF between
# them as Windows has it (the X clipboard wine hands on may show LF), the box's text as it was.
printf 'before' | xclip -selection clipboard -i
xdotool key Tab                      # the name box
sleep 0.2
xdotool key ctrl+shift+c
sleep 0.5
copied=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
[ "$copied" = $'echo one\necho two' ] || fail "Ctrl+Shift+C in the name box copied [$copied]"
xdotool key Home shift+End ctrl+c
sleep 0.5
box=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$box" = hello ] || fail "after Ctrl+Shift+C the name box holds [$box]"
xdotool key shift+Tab                # back to the view
pass "Ctrl+Shift+C copies the shown lines; the name box keeps its text"

# The last name, picked from the open list with Down and Enter.
xdotool key Tab F4
sleep 0.3
xdotool key Down Down Down Return
sleep 0.3
xdotool key shift+Tab ctrl+a ctrl+c
sleep 0.5
view=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
[ "$view" = "мир" ] || fail "the Cyrillic slot's view shows [$view]"
pass "a Windows-1251 name picked from the open list shows its lines"

# The editor, from the menu: Alt, then File's second item.
xdotool key alt
sleep 0.2
xdotool key Down Down Return
EDITOR=""
for _ in $(seq 100); do
  for id in $(xdotool search --onlyvisible --classname favscripts.exe 2>/dev/null); do
    [ "$id" != "$STRIP" ] && xprop -id "$id" WM_NAME 2>/dev/null | grep -qv "Default IME" && EDITOR=$id
  done
  [ -n "$EDITOR" ] && break
  sleep 0.05
done
[ -n "$EDITOR" ] || { for id in $(xdotool search --classname favscripts.exe); do xprop -id $id WM_NAME _NET_WM_NAME; map_state $id; done; fail "the editor did not open"; }
xdotool windowactivate --sync "$EDITOR" 2>/dev/null || xdotool windowfocus --sync "$EDITOR"
sleep 0.3
# The tab order: Edit1, Button1, Button2, SpinEdit1, Button3, Memo1.
xdotool key Tab Tab Tab End BackSpace
xdotool type "5"
xdotool key shift+Tab space           # "Перейти" opens slot 5
xdotool key shift+Tab shift+Tab       # the name
xdotool type --delay 30 "greet"
xdotool key shift+Tab                 # the lines
xdotool type --delay 30 "echo hi"; xdotool key Return
xdotool type --delay 30 "ls -la"; xdotool key Return
xdotool type --delay 30 "exit 0"
xdotool key ctrl+p ctrl+s ctrl+u
sleep 0.5
python3 - "$HOME_DIR/file.base" <<'PY' || fail "file.base is not what was typed"
import sys
data = open(sys.argv[1], "rb").read()
assert len(data) == 3908700, len(data)
def rec(name, lines):
    r = bytearray(13029)
    for j, text in enumerate([name] + lines):
        r[129 * j] = len(text)
        r[129 * j + 1:129 * j + 1 + len(text)] = text
    return bytes(r)
expect = {0: rec(b"hello", [b"echo one", b"", b"echo two"]), 1: rec(b"world", [b"w"]),
          2: rec("привет".encode("cp1251"), ["мир".encode("cp1251")]),
          4: rec(b"greet", [b"echo hi", b"ls -la", b"exit 0"])}
for k in range(300):
    assert data[k * 13029:(k + 1) * 13029] == expect.get(k, bytes(13029)), "slot %d" % (k + 1)
PY
pass "the editor saves file.base byte for byte as the Linux program does"

xev -id "$STRIP" -event structure >"$WORK/strip-events.log" 2>&1 &
sleep 0.3
toggles() { grep -cE "^(UnmapNotify|MapNotify) event" "$WORK/strip-events.log" || true; }
xdotool windowactivate --sync "$EDITOR" 2>/dev/null || xdotool windowfocus --sync "$EDITOR"
xdotool keydown Escape; sleep 0.03; xdotool keyup Escape
for _ in $(seq 60); do [ "$(toggles)" -gt 0 ] && break; sleep 0.05; done
sleep 0.5
[ "$(toggles)" -eq 1 ] || fail "a 30 ms Escape toggled $(toggles) times, not once"
[ "$(map_state "$STRIP")" = IsUnMapped ] || fail "Escape did not hide the strip"
[ "$(map_state "$EDITOR")" = IsViewable ] || fail "the editor was hidden: $(map_state "$EDITOR")"
pass "a 30 ms Escape in the editor hides the strip, once; the editor stays"

# Under wine the key reaches the program while any wine window has the focus: another program's.
"$(under_wine notepad notepad)" >"$WORK/notepad.log" 2>&1 &
NOTEPAD=""
for _ in $(seq 200); do
  NOTEPAD=$(xdotool search --onlyvisible --classname notepad.exe 2>/dev/null | head -1) && [ -n "$NOTEPAD" ] && break
  sleep 0.05
done
[ -n "$NOTEPAD" ] || fail "notepad never appeared"
xdotool windowactivate --sync "$NOTEPAD" 2>/dev/null || xdotool windowfocus --sync "$NOTEPAD"
sleep 0.3
xdotool key Escape
for _ in $(seq 60); do [ "$(toggles)" -ge 2 ] && break; sleep 0.05; done
[ "$(map_state "$STRIP")" = IsViewable ] || fail "Escape in another program did not bring the strip back"
pass "Escape in another program brings the strip back"

# Two presses closer together than the old 100 ms poll: hidden, then shown again.
xdotool key --delay 20 Escape Escape
sleep 1
[ "$(toggles)" -eq 4 ] || fail "two quick presses made $(( $(toggles) - 2 )) toggles, not 2"
[ "$(map_state "$STRIP")" = IsViewable ] || fail "after two quick presses the strip is $(map_state "$STRIP")"
pass "two presses 20 ms apart toggle the strip twice"

# Escape in the strip itself hides it, and the window the key goes up in is gone: the release
# reaches no window. The next press, in another program, still brings the strip back.
xdotool windowactivate --sync "$STRIP" 2>/dev/null || xdotool windowfocus --sync "$STRIP"
sleep 0.3
n=$(toggles)
xdotool key Escape
for _ in $(seq 60); do [ "$(toggles)" -gt "$n" ] && break; sleep 0.05; done
wait_state "$STRIP" IsUnMapped || fail "Escape in the strip did not hide it"
xdotool windowactivate --sync "$NOTEPAD" 2>/dev/null || xdotool windowfocus --sync "$NOTEPAD"
sleep 0.3
xdotool key Escape
wait_state "$STRIP" IsViewable || fail "after a hide from the strip itself, Escape in another program left the strip hidden"
pass "hidden from its own window, the strip comes back with Escape in another program"

# Copies all the text of the focused field (one line or many: a one-line edit takes no Ctrl+A)
# and prints it; clear_focused empties it.
copy_focused() {
  printf '' | xclip -selection clipboard >/dev/null 2>&1  # its owner stays until a copy replaces it
  xdotool key ctrl+Home ctrl+shift+End ctrl+c
  local text=""
  for _ in $(seq 60); do  # wine takes the clipboard once it has handled the keys before
    text=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
    [ -n "$text" ] && break
    sleep 0.05
  done
  printf '%s' "$text"
}
clear_focused() { xdotool key ctrl+Home ctrl+shift+End BackSpace; }
# Escape hides and shows the strip while the user types in another program: every character
# lands there, and the keyboard stays where it was.
xdotool windowactivate --sync "$NOTEPAD" 2>/dev/null || xdotool windowfocus --sync "$NOTEPAD"
sleep 0.3
clear_focused
n=$(toggles)
xdotool type --delay 50 "ab"; xdotool key Escape
wait_state "$STRIP" IsUnMapped || fail "Escape in another program did not hide the strip"
xdotool type --delay 50 "cd"; xdotool key Escape
wait_state "$STRIP" IsViewable || fail "Escape in another program did not show the strip"
xdotool type --delay 50 "ef"
sleep 0.3
[ "$(xdotool getactivewindow)" = "$NOTEPAD" ] || fail "showing the strip took the keyboard from the program the user was in"
typed=$(copy_focused)
[ "$typed" = abcdef ] || fail "typing around Escape's hide and show left [$typed] in the other program, not abcdef"
pass "typing in another program around Escape's hide and show loses no character"

# The same in the editor, which Escape does not affect.
xdotool windowactivate --sync "$EDITOR" 2>/dev/null || xdotool windowfocus --sync "$EDITOR"
sleep 0.3
clear_focused
n=$(toggles)
xdotool type --delay 50 "a"; xdotool key Escape
for _ in $(seq 60); do [ "$(toggles)" -gt "$n" ] && break; sleep 0.05; done
xdotool key Escape
for _ in $(seq 60); do [ "$(toggles)" -gt $((n + 1)) ] && break; sleep 0.05; done
xdotool type --delay 50 "b"
sleep 0.3
[ "$(toggles)" -eq $((n + 2)) ] || fail "two Escapes in the editor toggled the strip $(($(toggles) - n)) times"
[ "$(xdotool getactivewindow)" = "$EDITOR" ] || fail "after two Escapes the editor lost the keyboard"
typed=$(copy_focused)
[ "$typed" = ab ] || fail "typing around two Escapes left [$typed] in the editor, not ab"
pass "the editor keeps the keyboard through Escape's hide and show"

# "Редактировать базу" chosen again while another program covers the editor: the editor comes
# in front, with the keyboard.
stacked_above() {  # upper lower: in the window manager's stacking order, bottom first
  local order
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ' ' | tr ',' '\n' |
    awk -v u="$(printf '0x%x' "$1")" -v l="$(printf '0x%x' "$2")" '$0 == u { pu = NR } $0 == l { pl = NR } END { print pu + 0, pl + 0 }')
  read -r pu pl <<<"$order"
  [ "$pl" -gt 0 ] && [ "$pu" -gt "$pl" ]
}
read -r ex ey ew eh < <(geometry "$EDITOR")
xdotool windowactivate --sync "$NOTEPAD" 2>/dev/null || xdotool windowfocus --sync "$NOTEPAD"
xdotool windowmove --sync "$NOTEPAD" "$ex" "$ey" 2>/dev/null || true
xdotool windowsize --sync "$NOTEPAD" $((ew + 40)) $((eh + 40)) 2>/dev/null || true
sleep 0.5
stacked_above "$NOTEPAD" "$EDITOR" || fail "notepad does not cover the editor to begin with"
xdotool windowactivate --sync "$STRIP" 2>/dev/null || xdotool windowfocus --sync "$STRIP"
sleep 0.3
xdotool key alt
sleep 0.2
xdotool key Down Down Return
for _ in $(seq 60); do stacked_above "$EDITOR" "$NOTEPAD" && break; sleep 0.05; done
stacked_above "$EDITOR" "$NOTEPAD" || fail "the editor chosen again stays behind the program covering it"
# Typing goes on where the editor's field left off ("ab"); in notepad it would follow "abcdef".
# (Wine leaves the X focus of a framed window to the window manager: it stays on the strip's
# window, and wine hands the keys to the editor, the Windows foreground window.)
sleep 0.3
xdotool key ctrl+End
xdotool type --delay 50 "kb"
typed=$(copy_focused)
[ "$typed" = abkb ] || fail "typing after the editor came in front left [$typed], not abkb in the editor"
pass "the editor chosen again comes in front of the program covering it, with the keyboard"

# Alt+F4 in the editor closes the editor only.
xdotool windowactivate --sync "$EDITOR" 2>/dev/null || xdotool windowfocus --sync "$EDITOR"
sleep 0.3
xdotool key alt+F4
sleep 1
[ "$(map_state "$EDITOR")" = IsUnMapped ] || fail "Alt+F4 left the editor $(map_state "$EDITOR")"
kill -0 "$APID" 2>/dev/null || fail "Alt+F4 in the editor ended the program"
[ "$(map_state "$STRIP")" = IsViewable ] || fail "Alt+F4 in the editor took the strip: $(map_state "$STRIP")"
pass "Alt+F4 in the editor hides the editor; the strip stays"
