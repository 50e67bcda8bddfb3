#!/usr/bin/env bash
# Installed as a user installs it: the program folder, the launcher on PATH, the menu entry, the
# icon. The flags answer without a window and touch no file. Started through the launcher from
# another folder, it works in its own; "Путь проги" (through the real file dialog) keeps the
# choice where the next start reads it; reinstalling keeps the user's files; uninstalling leaves
# only them.
source "$(dirname "$0")/lib.sh"
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(dirname "$(dirname "$APP")")
PREFIX="$WORK/prefix"
FOLDER="$PREFIX/share/favscripts"
ENTRY="$PREFIX/share/applications/favscripts.desktop"
LAUNCHER="$PREFIX/bin/favscripts"

install_now() {
  rm -f "$FOLDER/favscripts"
  cmake --install "$BUILD" --prefix "$PREFIX" --component program >/dev/null
  cmake --install "$BUILD" --prefix "$PREFIX" --component menu >/dev/null
}

install_now
[ -x "$FOLDER/favscripts" ] || fail "no program in $FOLDER"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/favscripts.svg" ] || fail "no icon"
desktop-file-validate "$ENTRY" || fail "menu entry does not validate"
grep -qx "Path=$FOLDER" "$ENTRY" || fail "menu entry does not start in the program folder"
grep -qx "Exec=\"$FOLDER/favscripts\"" "$ENTRY" || fail "menu entry does not start the program"
grep -qx "Name\[ru\]=Любимые скрипты" "$ENTRY" && grep -q "^Comment\[ru\]=" "$ENTRY" || fail "menu entry not in Russian"
[ -x "$LAUNCHER" ] || fail "no launcher in $PREFIX/bin"
[ ! -e "$FOLDER/file.base" ] && [ ! -e "$FOLDER/path.txt" ] || fail "the install laid down user files"
pass "installed: program folder, launcher, valid menu entry in English and Russian, icon"

# The flags: exit codes, one text each, no file touched (run in an empty folder), no window
# (there is no display to open one on). A row is the exit code, then the environment (NAME=value)
# and the arguments; the program refuses to start without X in one line, whatever platform the
# environment names, and gives up on a display that never answers (the listener below).
mkdir -p "$WORK/flags"
python3 -c '
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(); print(s.getsockname()[1] - 6000, flush=True)
held = []
while True: held.append(s.accept())' >"$WORK/silent-display" &
SILENT_PID=$!
for _ in $(seq 100); do [ -s "$WORK/silent-display" ] && break; sleep 0.05; done
SILENT_DISPLAY="127.0.0.1:$(cat "$WORK/silent-display")"
while read -r code row; do
  vars=() args=()
  for word in $row; do if [[ $word == [A-Z]*=* ]]; then vars+=("$word"); else args+=("$word"); fi; done
  out=$(cd "$WORK/flags" && env -u DISPLAY "${vars[@]}" timeout 20 "$FOLDER/favscripts" "${args[@]}" 2>&1) && got=0 || got=$?
  [ "$got" -eq "$code" ] || fail "favscripts $row exits $got, not $code: $out"
  [ -n "$out" ] || fail "favscripts $row says nothing"
  [ -z "$(ls -A "$WORK/flags")" ] || fail "favscripts $row touched the folder: $(ls -A "$WORK/flags")"
  [ "$code" -ne 1 ] || { [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && [[ "$out" == *"X display"* ]]; } ||
    fail "favscripts $row, without a display, says [$out]"
done <<FLAGS
0 --help
0 -h
0 --version
2 --bogus
2 --help --version
2 file.base
1
1 QT_QPA_PLATFORM=xcb
1 QT_QPA_PLATFORM=wayland
1 QT_QPA_PLATFORM=wayland;xcb
1 DISPLAY=$SILENT_DISPLAY
FLAGS
kill "$SILENT_PID" 2>/dev/null || true
pass "--help, --version, unknown options, no display or a silent one, any platform asked: exit codes, one text, no file touched"

(cd "$BUILD" && cpack -B "$WORK/package" >/dev/null) || fail "cpack failed"
contents=$(tar tzf "$WORK/package/favscripts-0.1-portable.tar.gz" | sort | tr '\n' ' ')
p=favscripts-0.1-portable
[ "$contents" = "$p/README.txt $p/favscripts $p/favscripts.desktop.in $p/favscripts.svg $p/install-menu-entry.sh " ] ||
  fail "portable archive holds: $contents"
tar xzf "$WORK/package/$p.tar.gz" -C "$WORK"
XDG_DATA_HOME="$WORK/portable-data" "$WORK/$p/install-menu-entry.sh" >/dev/null
desktop-file-validate "$WORK/portable-data/applications/favscripts.desktop" || fail "the archive's menu entry does not validate"
grep -qx "Path=$WORK/$p" "$WORK/portable-data/applications/favscripts.desktop" || fail "the archive's menu entry misses its folder"
pass "the portable archive: the program, a user README, the icon and a menu entry installed from the folder"

# A programming system to choose, with a space in its name.
mkdir -p "$WORK/my tools"
printf '#!/bin/sh\ntouch "%s/ran-$1-$$"\n' "$WORK" >"$WORK/my tools/the ide"
chmod +x "$WORK/my tools/the ide"

start_x
# Started through the launcher from another folder, as from a terminal anywhere.
mkdir -p "$WORK/elsewhere"
APP="$LAUNCHER" HOME_DIR="$WORK/elsewhere"
start_app
[ -f "$FOLDER/path.txt" ] || fail "first start did not create path.txt in the folder"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "the launcher worked in the calling folder"
MH=$(menu_height "$STRIP" 124)
pick_menu_item "$STRIP" "$MH" 1
sleep 0.5
xdotool type --delay 10 "$WORK/my tools/the ide"
xdotool key Return
sleep 0.5
[ "$(cat "$FOLDER/path.txt")" = "$WORK/my tools/the ide"$'\r' ] || fail "path.txt holds [$(cat -A "$FOLDER/path.txt")]"
click_at "$STRIP" 100 $((MH + 68))    # "Run"
for _ in $(seq 40); do ls "$WORK"/ran-* >/dev/null 2>&1 && break; sleep 0.05; done
ls "$WORK"/ran-* >/dev/null 2>&1 || fail "Run did not start the program just chosen"
pass "the chosen program is kept in the folder's path.txt and Run starts it"
pick_menu_item "$STRIP" "$MH" 3
wait_exit || fail "Exit did not end the program"
rm -f "$WORK"/ran-*

printf 'my collection' >"$FOLDER/file.base"
before=$(sha256sum "$FOLDER/file.base" "$FOLDER/path.txt")
install_now
[ "$(sha256sum "$FOLDER/file.base" "$FOLDER/path.txt")" = "$before" ] || fail "reinstalling changed the user's files"
pass "reinstalling leaves file.base and path.txt as they were"

"$SRC/scripts/uninstall.sh" "$PREFIX" >/dev/null
[ ! -e "$FOLDER/favscripts" ] && [ ! -e "$ENTRY" ] && [ ! -e "$LAUNCHER" ] || fail "uninstall left the program, its launcher or its menu entry"
[ "$(sha256sum "$FOLDER/file.base" "$FOLDER/path.txt")" = "$before" ] || fail "uninstall touched the user's files"
pass "uninstalling removes the program and its entry, and leaves the user's files"
