#!/usr/bin/env bash
# Installed as a user installs it: the program folder, the menu entry, the icon. Started as the
# menu starts it, "Путь проги" (through the real file dialog) keeps the choice where the next
# start reads it; reinstalling keeps the user's files; uninstalling leaves only them.
source "$(dirname "$0")/lib.sh"
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(dirname "$(dirname "$APP")")
PREFIX="$WORK/prefix"
FOLDER="$PREFIX/share/favscripts"
ENTRY="$PREFIX/share/applications/favscripts.desktop"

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
[ ! -e "$FOLDER/file.base" ] && [ ! -e "$FOLDER/path.txt" ] || fail "the install laid down user files"
pass "installed: program folder, valid menu entry, icon"

(cd "$BUILD" && cpack -B "$WORK/package" >/dev/null) || fail "cpack failed"
contents=$(tar tzf "$WORK/package/favscripts-0.1-portable.tar.gz" | sort | tr '\n' ' ')
[ "$contents" = "favscripts-0.1-portable/README.md favscripts-0.1-portable/favscripts " ] ||
  fail "portable archive holds: $contents"
pass "the portable archive is the program folder"

# A programming system to choose, with a space in its name.
mkdir -p "$WORK/my tools"
printf '#!/bin/sh\ntouch "%s/ran-$1-$$"\n' "$WORK" >"$WORK/my tools/the ide"
chmod +x "$WORK/my tools/the ide"

start_x
APP="$FOLDER/favscripts" HOME_DIR="$FOLDER"
start_app
[ -f "$FOLDER/path.txt" ] || fail "first start did not create path.txt in the folder"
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
[ ! -e "$FOLDER/favscripts" ] && [ ! -e "$ENTRY" ] || fail "uninstall left the program or its menu entry"
[ "$(sha256sum "$FOLDER/file.base" "$FOLDER/path.txt")" = "$before" ] || fail "uninstall touched the user's files"
pass "uninstalling removes the program and its entry, and leaves the user's files"
