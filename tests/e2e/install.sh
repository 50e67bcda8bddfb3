#!/usr/bin/env bash
# Installed as a user installs it: the program folder, the launcher on PATH, the menu entry, the
# icon. The flags answer without a window and touch no file. Started through the launcher from
# another folder, it works in its own; "Путь проги" (through the real file dialog) keeps the
# choice where the next start reads it; reinstalling keeps the user's files; uninstalling leaves
# only them. Folder names may hold anything (quotes, $(…), &, |, %): nothing in them runs, and
# the menu entries still start the program there; one a menu entry cannot carry, or in a folder
# others may write to, is refused in one line, and the program works from it all the same.
# Messages about the folder name it in full. A relative PREFIX is the folder it was typed in;
# one its user can't write is refused before anything is made; uninstalling says where the
# collection is only when it is there, and leaves no folder it made. For any PREFIX the menu
# entry, and with --autostart the autostart entry, are in the user's own folders and start the
# program in its folder (the autostart entry as a session starts it, on X); uninstalling removes
# exactly what its install made. An unknown option is refused in one line; a set-up without sudo
# says what to do.
source "$(dirname "$0")/lib.sh"
SRC=$(cd "$(dirname "$0")/../.." && pwd)
# install.sh writes menu and autostart entries into the user's own folders: a home of the test's.
export HOME="$WORK/user"
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME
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

# Through the launcher, which changes to the program folder: a relative FILE is in the folder the
# command was typed in (its name may hold anything), and messages name files in full. The
# README's backup snippet, pasted as it stands into a fresh home, with the launcher on PATH.
caller="$WORK/typed \"here\" \$(touch $WORK/ran-5) & 100% -x"
mkdir -p "$caller/sub"
in_caller() { (cd "$caller" && env -u DISPLAY "$LAUNCHER" "$@"); }
in_caller --export out.txt || fail "--export out.txt through the launcher failed"
in_caller --export sub/out.txt && in_caller --export "$caller/full.txt" && in_caller --export - >"$caller/stdout.txt" ||
  fail "--export of a name in a folder, of a full path or to standard output failed"
for f in out.txt sub/out.txt full.txt stdout.txt; do
  grep -q "^# favscripts collection" "$caller/$f" || fail "--export wrote no collection into $caller/$f"
done
[ -z "$(ls -A "$FOLDER" | grep -vx favscripts)" ] || fail "--export through the launcher wrote into the program folder"
said=$(in_caller --import c2.txt 2>&1) && fail "--import of a missing file succeeded"
[ "$said" = "favscripts: could not read $caller/c2.txt (No such file or directory): nothing imported" ] || fail "--import of a missing file says [$said]"
in_caller --import sub/out.txt || fail "--import of a relative name through the launcher failed"
[ -f "$FOLDER/file.base" ] || fail "--import through the launcher made no file.base in the program folder"
said=$(in_caller --bogus 2>&1) && fail "--bogus succeeded"
[ "$(head -n1 <<<"$said")" = 'favscripts: unknown option "--bogus"' ] || fail "--bogus says [$said]"
! ls "$WORK"/ran-* >/dev/null 2>&1 || fail "the calling folder's name ran a command"
rm -f "$FOLDER/file.base"
# Its blocks one after the other: the backup, then the import as on the other machine.
snippet=$(sed -n '/^## Backups/,/^## /p' "$SRC/README.md" | sed -n '/^```sh$/,/^```$/p' | sed '/^```/d')
[ -n "$snippet" ] || fail "no backup snippet in the README"
mkdir -p "$WORK/home"
(export HOME="$WORK/home" PATH="$PREFIX/bin:$PATH" GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t \
   GIT_COMMITTER_EMAIL=t@t GIT_CONFIG_NOSYSTEM=1 && cd "$HOME" && env -u DISPLAY bash -euo pipefail -c "$snippet") ||
  fail "the README's backup snippet fails as pasted: $snippet"
[ "$(git -C "$WORK/home/snippets" ls-files)" = collection.txt ] && [ -z "$(git -C "$WORK/home/snippets" status --porcelain)" ] ||
  fail "the backup snippet left no committed collection.txt in ~/snippets"
[ -f "$FOLDER/file.base" ] || fail "the README's import made no file.base"
rm -f "$FOLDER/file.base"
pass "through the launcher, FILE is where the command was typed, messages name it in full; the README's backup snippet works as pasted"

(cd "$BUILD" && cpack -B "$WORK/package" >/dev/null) || fail "cpack failed"
contents=$(tar tzf "$WORK/package/favscripts-0.1-portable.tar.gz" | sort | tr '\n' ' ')
p=favscripts-0.1-portable
[ "$contents" = "$p/README.txt $p/favscripts $p/favscripts.desktop.in $p/favscripts.svg $p/install-menu-entry.sh " ] ||
  fail "portable archive holds: $contents"
tar xzf "$WORK/package/$p.tar.gz" -C "$WORK"
XDG_DATA_HOME="$WORK/portable-data" "$WORK/$p/install-menu-entry.sh" >/dev/null
desktop-file-validate "$WORK/portable-data/applications/favscripts-portable.desktop" || fail "the archive's menu entry does not validate"
grep -qx "Path=$WORK/$p" "$WORK/portable-data/applications/favscripts-portable.desktop" || fail "the archive's menu entry misses its folder"
# Named apart from an installed favscripts in the menu, in English and Russian.
for name in Name 'Name\[ru\]'; do
  portable=$(grep "^$name=" "$WORK/portable-data/applications/favscripts-portable.desktop")
  [ -n "$portable" ] && [ "$portable" != "$(grep "^$name=" "$ENTRY")" ] || fail "the archive's menu entry is named as the installed one: $portable"
done
grep -qx "Icon=favscripts-portable" "$WORK/portable-data/applications/favscripts-portable.desktop" &&
  [ -f "$WORK/portable-data/icons/hicolor/scalable/apps/favscripts-portable.svg" ] || fail "the archive's menu entry has no icon of its own"
pass "the portable archive: the program, a user README, the icon and a menu entry installed from the folder"

# Folder names that a shell or a menu would misread. Nothing in them may run ($WORK/ran-* stays
# absent); each menu entry validates and holds the folder escaped as the Desktop Entry rules
# say (\ " ` $ escaped inside Exec's quotes, % doubled; then, as in any value, \ doubled and a
# tab or a carriage return written \t or \r); gio, a
# real reader of menu entries, starts a stand-in for the program in its folder from Exec and
# Path (it can't start a program with a % in its path: it looks the program up before it
# expands %%). How: "cmake" is the install (program folder, launcher, menu entry), "archive"
# the unpacked archive's install-menu-entry.sh (cmake itself can't install below a backslash).
# The stand-in prints its folder into $WORK/started.
stand_in() { printf '#!/bin/sh\npwd >"%s/started"\n' "$WORK" >"$1"; chmod +x "$1"; }
string_value() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/\t/\\t/g' -e 's/\r/\\r/g'; }
check_entry() {  # entry folder
  local entry=$1 dir=$2 exec_arg
  desktop-file-validate "$entry" || fail "[$dir]: the menu entry does not validate"
  exec_arg=$(printf '%s' "$dir/favscripts" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g')
  grep -qxF "Exec=$(string_value "\"$exec_arg\"")" "$entry" || fail "[$dir]: Exec is $(grep ^Exec= "$entry")"
  grep -qxF "Path=$(string_value "$dir")" "$entry" || fail "[$dir]: Path is $(grep ^Path= "$entry")"
  if [[ "$dir" != *%* ]]; then
    rm -f "$WORK/started"
    mv "$dir/favscripts" "$WORK/real-program"
    stand_in "$dir/favscripts"
    timeout 20 gio launch "$entry" || fail "[$dir]: gio does not start the menu entry"
    for _ in $(seq 100); do [ -s "$WORK/started" ] && break; sleep 0.05; done
    mv "$WORK/real-program" "$dir/favscripts"
    [ "$(cat "$WORK/started" 2>/dev/null)" = "$dir" ] || fail "[$dir]: the menu entry started in [$(cat "$WORK/started" 2>/dev/null)]"
  fi
  ! ls "$WORK"/ran-* >/dev/null 2>&1 || fail "[$dir]: the folder's name ran a command"
}
while IFS='|' read -r how name; do
  name=${name//@T/$'\t'} && name=${name//@R/$'\r'} && name=${name//@/|}
  top="$WORK/names/$name"
  if [ "$how" = cmake ]; then
    cmake --install "$BUILD" --prefix "$top" --component program >/dev/null
    cmake --install "$BUILD" --prefix "$top" --component menu >/dev/null
    check_entry "$top/share/applications/favscripts.desktop" "$top/share/favscripts"
    (cd / && env -u DISPLAY "$top/bin/favscripts" --version) >/dev/null || fail "[$name]: the launcher does not start the program"
    ! grep -qF "$WORK" "$top/bin/favscripts" || fail "[$name]: the launcher names its folder"
  else
    mkdir -p "$top" && (cd "$top" && tar xzf "$WORK/package/$p.tar.gz")
    XDG_DATA_HOME="$top/data" "$top/$p/install-menu-entry.sh" >/dev/null
    check_entry "$top/data/applications/favscripts-portable.desktop" "$top/$p"
  fi
done <<NAMES
cmake|PREFIX with "quotes" \$(touch $WORK/ran-1) \`touch $WORK/ran-2\` & @ x
cmake|My Tools & 100%
cmake|tab@There, carriage@Rreturn here
archive|archive "quotes" \$(touch $WORK/ran-3) \`touch $WORK/ran-4\` & @ \\back
archive|My Tools & 100% \\x
NAMES
pass "folder names with quotes, \$(…), backquotes, &, |, % and \\ run nothing, and the menu entries start the program there"

# What a menu entry cannot carry (a name not UTF-8, a %, a control character but a tab or a
# carriage return), and folders others may write to, are refused by install.sh in one line,
# with nothing made; a folder of one's own in a sticky one (as in /tmp) is not. Installed by
# hand, the program and its launcher still work from such folders.
refused="$WORK/refused"
mkdir -p "$refused/open" "$refused/sticky/mine"
chmod 777 "$refused/open"
chmod 1777 "$refused/sticky"
before=$(find "$refused" | sort)
while IFS='|' read -r name expect; do
  name=$(printf %b "$name")
  said=$(cd "$refused" && FAVSCRIPTS_BUILD_DIR="$BUILD" "$SRC/scripts/install.sh" "$name" 2>&1) &&
    fail "installing into [$name] succeeded: $said"
  [ "$said" = "install.sh: $expect" ] || fail "installing into [$name] says [$said]"
  [ "$(find "$refused" | sort)" = "$before" ] || fail "installing into [$name] made $(comm -13 <(echo "$before") <(find "$refused" | sort))"
done <<CASES
caf\xe9 \xff dir|a PREFIX whose name is not UTF-8 cannot be installed into (a menu entry holds UTF-8 text only): choose another
My Tools & 100%|a PREFIX holding a % cannot be installed into (a menu entry could not start the program there): choose another
bell\x07|a PREFIX holding a control character cannot be installed into (a menu entry holds none but a tab or a carriage return): choose another
open|$WORK/refused/open may be written by other users (mode 777), so another user could replace the program there: choose a PREFIX of yours
open/deeper|$WORK/refused/open may be written by other users (mode 777), so another user could replace the program there: choose a PREFIX of yours
sticky/new|$WORK/refused/sticky may be written by other users (mode 1777), so another user could replace the program there: choose a PREFIX of yours
CASES
(cd "$refused" && FAVSCRIPTS_BUILD_DIR="$BUILD" "$SRC/scripts/install.sh" sticky/mine >/dev/null) ||
  fail "installing into a folder of one's own in a sticky one was refused"
[ -x "$refused/sticky/mine/share/favscripts/favscripts" ] || fail "installing into sticky/mine made no program"
for name in $'caf\xe9 \xff dir' "My Tools & 100%"; do
  top="$WORK/by-hand/$name"
  cmake --install "$BUILD" --prefix "$top" --component program >/dev/null
  cmake --install "$BUILD" --prefix "$top" --component menu >/dev/null
  (cd "$WORK" && env -u DISPLAY "$top/bin/favscripts" --export "$WORK/by-hand/out.txt" &&
     env -u DISPLAY "$top/bin/favscripts" --import "$WORK/by-hand/out.txt") ||
    fail "[$name]: the program does not work from its folder"
  [ -f "$top/share/favscripts/file.base" ] || fail "[$name]: the import made no file.base in the program folder"
done
pass "install.sh refuses what a menu entry cannot carry and folders others may write to, in one line; the program works from such folders"

# An unknown option, or a second PREFIX, is refused in one line (exit 2), with nothing made: not
# a folder named after the option, nor anything in the home.
mkdir -p "$WORK/options/home"
while IFS='|' read -r script row expect; do
  read -ra words <<<"$row"
  said=$(cd "$WORK/options" && HOME="$WORK/options/home" FAVSCRIPTS_BUILD_DIR="$BUILD" "$SRC/scripts/$script" "${words[@]}" 2>&1) &&
    got=0 || got=$?
  [ "$got" -eq 2 ] && [ "$said" = "$script: $expect" ] || fail "$script $row: exit $got, says [$said]"
  [ "$(cd "$WORK/options" && find . | sort | tr '\n' ' ')" = ". ./home " ] || fail "$script $row made $(cd "$WORK/options" && find .)"
done <<CASES
install.sh|--autostrt|unknown option "--autostrt" (usage: install.sh [--autostart] [PREFIX])
install.sh|--autostart -x|unknown option "-x" (usage: install.sh [--autostart] [PREFIX])
install.sh|one two|one PREFIX only, not 2 (usage: install.sh [--autostart] [PREFIX])
uninstall.sh|--autostart|unknown option "--autostart" (usage: uninstall.sh [PREFIX])
uninstall.sh|one two|one PREFIX only, not 2 (usage: uninstall.sh [PREFIX])
CASES
pass "install.sh and uninstall.sh refuse an unknown option or a second PREFIX in one line, making nothing"

# Installed as a user would, into ~/.local and into a PREFIX of any name of the user's, both
# started at login: each menu entry is where the menu looks (the user's own menu folder), named
# apart, starting its PREFIX's program in its folder, as the autostart entries do; each
# uninstall removes what its install made and nothing else: not the folders there before (~/apps,
# ~/.local/bin), nor the other install's entries, nor the user's own autostart entry, nor what
# a record's line names that no install makes.
H="$WORK/made"
mkdir -p "$H/apps" "$H/.local/bin"
as_user() { HOME="$H" FAVSCRIPTS_BUILD_DIR="$BUILD" "$@"; }
tree() { (cd "$H" && find . | sort); }
initial=$(tree)
OTHER="$H/apps/Мои программы/fav é \"q\" \$(touch $WORK/ran-6) & x"
as_user "$SRC/scripts/install.sh" --autostart "$OTHER" >/dev/null || fail "installing into [$OTHER] failed"
other_id=$(basename "$(ls "$H/.local/share/applications/"favscripts-*.desktop)" .desktop)
[ ! -e "$OTHER/share/applications" ] || fail "an install into [$OTHER] put a menu entry where no menu looks"
echo '[Desktop Entry]' >"$H/.config/autostart/mine.desktop"
after_other=$(tree)
said=$(as_user "$SRC/scripts/install.sh" --autostart | tail -n1) || fail "installing into ~/.local failed"
[ "$said" = "Installed in $H/.local/share/favscripts; start it from the menu or with $H/.local/bin/favscripts; it starts at login ($H/.config/autostart/favscripts.desktop)" ] ||
  fail "installing into ~/.local says [$said]"
# A reinstall without --autostart (scripts/run.sh's) keeps it.
as_user "$SRC/scripts/install.sh" >/dev/null && [ -f "$H/.config/autostart/favscripts.desktop" ] ||
  fail "a reinstall without --autostart dropped the autostart entry"
for case in "favscripts|$H/.local|favscripts" "$other_id|$OTHER|$OTHER/share/icons/hicolor/scalable/apps/favscripts.svg"; do
  IFS='|' read -r id top icon <<<"$case"
  for entry in "$H/.local/share/applications/$id.desktop" "$H/.config/autostart/$id.desktop"; do
    check_entry "$entry" "$top/share/favscripts"
    grep -qxF "Icon=$icon" "$entry" || fail "[$entry]: $(grep ^Icon= "$entry"), not its PREFIX's icon"
  done
  [ -f "$icon" ] || [ "$icon" = favscripts ] || fail "no icon $icon"
done
# A record's lines that no install into the PREFIX makes are never acted on.
mkdir -p "$H/keep/empty"
touch "$H/keep/favscripts"
printf '%s\n' "$H/keep/empty/" "$H/keep/favscripts" >>"$H/.local/share/favscripts/installed.txt"
said=$(as_user "$SRC/scripts/uninstall.sh") || fail "uninstalling ~/.local failed"
[ "$said" = "Removed favscripts from $H/.local" ] || fail "uninstalling ~/.local says [$said]"
[ -d "$H/keep/empty" ] && [ -f "$H/keep/favscripts" ] || fail "uninstall acted on record lines no install makes"
rm -r "$H/keep"
[ "$(tree)" = "$after_other" ] || fail "uninstalling ~/.local changed: $(diff <(echo "$after_other") <(tree))"
as_user "$SRC/scripts/uninstall.sh" "$OTHER" >/dev/null || fail "uninstalling [$OTHER] failed"
[ "$(tree)" = "$(printf '%s\n' "$initial" ./.config ./.config/autostart ./.config/autostart/mine.desktop | sort)" ] ||
  fail "uninstalling [$OTHER] left: $(diff <(echo "$initial") <(tree))"
! ls "$WORK"/ran-* >/dev/null 2>&1 || fail "a PREFIX's name ran a command"
pass "menu and autostart entries in the user's folders for any PREFIX, valid, starting the program in its folder; uninstall removes what its install made, and only that"

# A record that is not a plain file of the user's is not read, and nothing is removed.
as_user "$SRC/scripts/install.sh" "$H/linked" >/dev/null || fail "installing into $H/linked failed"
mv "$H/linked/share/favscripts/installed.txt" "$H/record"
ln -s "$H/record" "$H/linked/share/favscripts/installed.txt"
before=$(tree)
said=$(as_user "$SRC/scripts/uninstall.sh" "$H/linked" 2>&1) && fail "uninstalling with a linked record succeeded"
[ "$said" = "uninstall.sh: $H/linked/share/favscripts/installed.txt is not a file of $(id -un)'s: nothing removed" ] ||
  fail "uninstalling with a linked record says [$said]"
[ "$(tree)" = "$before" ] || fail "uninstalling with a linked record changed: $(diff <(echo "$before") <(tree))"
pass "a record that is a link is refused, with nothing removed"

# Without sudo (a Debian installed with a root password), the set-up says how to get the
# packages, in one line, for a user who is not root (made one if the test runs as root). A
# package is shown missing by a dpkg-query that finds none: every one is installed here.
mkdir -p "$WORK/nosudo/bin"
for tool in bash grep id; do ln -s "$(command -v "$tool")" "$WORK/nosudo/bin/$tool"; done
printf '#!/bin/sh\nexit 1\n' >"$WORK/nosudo/bin/dpkg-query"
chmod 755 "$WORK" "$WORK/nosudo" "$WORK/nosudo/bin" "$WORK/nosudo/bin/dpkg-query"
cp "$SRC/scripts/setup.sh" "$WORK/nosudo/setup.sh"
as_nobody=()
[ "$(id -u)" -ne 0 ] || as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
said=$(cd / && "${as_nobody[@]}" env PATH="$WORK/nosudo/bin" /usr/bin/env bash "$WORK/nosudo/setup.sh" 2>&1) &&
  fail "set-up without sudo succeeded"
user=$("${as_nobody[@]}" id -un)
expect="setup.sh: installing $("$SRC/scripts/setup.sh" --list run | tr '\n' ' ' | sed 's/ $//') needs root, and sudo is not installed: install sudo (as root: apt-get install sudo, then adduser $user sudo and log in again), or run scripts/setup.sh run as root"
[ "$said" = "$expect" ] || fail "set-up without sudo says [$said]"
pass "without sudo, the set-up says to install it or to run scripts/setup.sh as root, in one line"

# A programming system to choose, with a space in its name.
mkdir -p "$WORK/my tools"
printf '#!/bin/sh\ntouch "%s/ran-$1-$$"\n' "$WORK" >"$WORK/my tools/the ide"
chmod +x "$WORK/my tools/the ide"

start_x
# Started at login as a session starts it: GLib's reader of desktop entries (the one GNOME's
# session starts autostart entries with) takes the entry's Exec and Path, and the strip appears,
# running from the program folder, in it.
LOGIN="$H/apps/Мои программы/fav é"
as_user "$SRC/scripts/install.sh" --autostart "$LOGIN" >/dev/null || fail "installing into [$LOGIN] failed"
login_entry=$(ls "$H/.config/autostart/"favscripts-*.desktop)
HOME="$H" timeout 20 gio launch "$login_entry" || fail "gio does not start the autostart entry"
STRIP=$(wait_window "^Любимые скрипты!$") || fail "the autostart entry started no strip"
login_pid=$(xprop -id "$STRIP" _NET_WM_PID | sed -n 's/.* = //p')
[ "$(readlink "/proc/$login_pid/exe")" = "$LOGIN/share/favscripts/favscripts" ] &&
  [ "$(readlink "/proc/$login_pid/cwd")" = "$LOGIN/share/favscripts" ] ||
  fail "the autostart entry started $(readlink "/proc/$login_pid/exe") in $(readlink "/proc/$login_pid/cwd")"
kill "$login_pid"
for _ in $(seq 100); do kill -0 "$login_pid" 2>/dev/null || break; sleep 0.05; done
as_user "$SRC/scripts/uninstall.sh" "$LOGIN" >/dev/null || fail "uninstalling [$LOGIN] failed"
pass "the autostart entry, started as a session starts it, shows the strip, running in its program folder"
# Through the launcher, a message about the folder names the program folder in full, not the
# folder the command was typed in.
program_folder=$(cd "$FOLDER" && pwd -P)
said=$(in_caller --toggle 2>&1) && fail "--toggle without a strip succeeded"
[ "$said" = "favscripts: no strip of yours runs in $program_folder" ] || fail "--toggle without a strip says [$said]"
# Started through the launcher from another folder, as from a terminal anywhere.
mkdir -p "$WORK/elsewhere"
APP="$LAUNCHER" HOME_DIR="$WORK/elsewhere"
start_app
said=$(in_caller --import sub/out.txt 2>&1) && fail "an import through the launcher while the strip runs succeeded"
[ "$said" = "favscripts: a strip is running in $program_folder and would overwrite the import at its next save: close it, then import" ] ||
  fail "an import through the launcher while the strip runs says [$said]"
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
pass "the chosen program is kept in the folder's path.txt and Run starts it; messages about the folder name the program folder"
pick_menu_item "$STRIP" "$MH" 3
wait_exit || fail "Exit did not end the program"
rm -f "$WORK"/ran-*

printf 'my collection' >"$FOLDER/file.base"
before=$(sha256sum "$FOLDER/file.base" "$FOLDER/path.txt")
FAVSCRIPTS_BUILD_DIR="$BUILD" "$SRC/scripts/install.sh" "$PREFIX" >/dev/null || fail "reinstalling failed"
USER_ENTRY="$HOME/.local/share/applications/favscripts-$(printf '%s' "$PREFIX" | sha256sum | cut -c1-12).desktop"
[ -f "$USER_ENTRY" ] || fail "reinstalling made no menu entry in the user's menu folder"
[ "$(sha256sum "$FOLDER/file.base" "$FOLDER/path.txt")" = "$before" ] || fail "reinstalling changed the user's files"
pass "reinstalling leaves file.base and path.txt as they were"

said=$("$SRC/scripts/uninstall.sh" "$PREFIX")
[ ! -e "$FOLDER/favscripts" ] && [ ! -e "$ENTRY" ] && [ ! -e "$LAUNCHER" ] || fail "uninstall left the program, its launcher or its menu entry"
[ "$(sha256sum "$FOLDER/file.base" "$FOLDER/path.txt")" = "$before" ] || fail "uninstall touched the user's files"
[ "$said" = "Removed favscripts from $PREFIX; your collection (file.base) and path.txt stay in $FOLDER" ] ||
  fail "uninstall with the user's files there says [$said]"
said=$("$SRC/scripts/uninstall.sh" "$PREFIX")
[ "$said" = "favscripts is not installed in $PREFIX: nothing removed; your collection (file.base) and path.txt stay in $FOLDER" ] ||
  fail "uninstall where nothing is installed says [$said]"
# Installed first by cmake --install, which keeps no record: its folders stay.
left=$(cd "$PREFIX" && find . | sort | tr '\n' ' ')
[ "$left" = ". ./bin ./share ./share/applications ./share/favscripts ./share/favscripts/file.base ./share/favscripts/path.txt ./share/icons ./share/icons/hicolor ./share/icons/hicolor/scalable ./share/icons/hicolor/scalable/apps " ] ||
  fail "uninstall left: $left"
[ ! -e "$USER_ENTRY" ] || fail "uninstall left the menu entry in the user's menu folder"
pass "uninstalling removes the program and its entry, leaves the user's files and says where they are"

# A relative PREFIX, and a relative build folder, are the folders they name from where they were
# typed, for the install and the uninstall alike (the build folder through a link only there). The
# launcher works from anywhere; with no collection, uninstalling names none and leaves no folder.
mkdir -p "$WORK/typed-in"
ln -s "$BUILD" "$WORK/typed-in/the-build"
trap 'rm -rf "$SRC/favscripts-rel-$$"; cleanup' EXIT   # where a PREFIX resolved in the wrong folder lands
(cd "$WORK/typed-in" && FAVSCRIPTS_BUILD_DIR=the-build "$SRC/scripts/install.sh" favscripts-rel-$$/prefix >/dev/null) ||
  fail "installing into a relative PREFIX from a relative build folder failed"
[ -x "$WORK/typed-in/favscripts-rel-$$/prefix/share/favscripts/favscripts" ] || fail "a relative PREFIX installed elsewhere"
[ ! -e "$SRC/favscripts-rel-$$" ] || fail "a relative PREFIX installed into the source tree"
(cd / && env -u DISPLAY "$WORK/typed-in/favscripts-rel-$$/prefix/bin/favscripts" --version >/dev/null) ||
  fail "the launcher of a relative PREFIX fails from another folder"
said=$(cd "$WORK/typed-in" && "$SRC/scripts/uninstall.sh" favscripts-rel-$$/prefix)
[ "$said" = "Removed favscripts from $WORK/typed-in/favscripts-rel-$$/prefix" ] || fail "uninstall without a collection says [$said]"
[ ! -e "$WORK/typed-in/favscripts-rel-$$/prefix" ] ||
  fail "uninstall left: $(cd "$WORK/typed-in/favscripts-rel-$$/prefix" && find .)"
said=$(cd "$WORK/typed-in" && "$SRC/scripts/uninstall.sh" favscripts-rel-$$/prefix)
[ "$said" = "favscripts is not installed in $WORK/typed-in/favscripts-rel-$$/prefix: nothing removed" ] ||
  fail "uninstall where nothing is installed says [$said]"
# Nothing installed: the user's own empty folders in that PREFIX stay.
mkdir -p "$WORK/empty-prefix/bin" "$WORK/empty-prefix/share"
"$SRC/scripts/uninstall.sh" "$WORK/empty-prefix" >/dev/null
[ -d "$WORK/empty-prefix/bin" ] && [ -d "$WORK/empty-prefix/share" ] ||
  fail "uninstall where nothing is installed removed the PREFIX's own empty folders"
pass "a relative PREFIX and build folder: installed where it was typed, started from anywhere, uninstalled from there"
