#!/usr/bin/env bash
# Builds and installs the program for the current user (no root needed): the program folder
# PREFIX/share/favscripts, a launcher PREFIX/bin/favscripts, an icon, and a menu entry where the
# user's menu looks (~/.local/share/applications); with --autostart, an entry that starts it at
# login (~/.config/autostart). PREFIX is ~/.local unless given. Reinstalling or upgrading never
# touches the collection ("file.base") or "path.txt", and keeps an autostart entry made before.
# What the install made is recorded in the program folder (installed.txt), for uninstall.sh.
#   FAVSCRIPTS_BUILD_DIR=DIR  install from that build folder, built already (no set-up, no configure)
set -euo pipefail
usage="usage: install.sh [--autostart] [PREFIX]"
autostart_asked=false
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --autostart) autostart_asked=true ;;
    -h | --help) echo "$usage"; exit 0 ;;
    --) shift; args+=("$@"); break ;;
    -*) echo "install.sh: unknown option \"$1\" ($usage)" >&2; exit 2 ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ ${#args[@]} -le 1 ] || { echo "install.sh: one PREFIX only, not ${#args[@]} ($usage)" >&2; exit 2; }
# PREFIX as typed, against the folder it was typed in.
prefix=$(realpath -m -- "${args[0]:-$HOME/.local}")
# CMake's install takes a backslash for a folder separator, and a menu entry holds one line of
# UTF-8 text without control characters (tab and carriage return have escapes); GLib's menus
# look the program up before they undo the doubling of a %, and so find none.
cannot() {  # what, why
  echo "install.sh: a PREFIX $1 cannot be installed into${2:+ ($2)}: choose another" >&2
  exit 1
}
case "$prefix" in
  *\\* | *$'\n'*) cannot "holding a backslash or a line break" ;;
  *%*) cannot "holding a %" "a menu entry could not start the program there" ;;
esac
printf '%s' "$prefix" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 ||
  cannot "whose name is not UTF-8" "a menu entry holds UTF-8 text only"
! printf '%s' "$prefix" | tr -d '\t\r' | LC_ALL=C grep -q '[[:cntrl:]]' ||
  cannot "holding a control character" "a menu entry holds none but a tab or a carriage return"

# The program writes path.txt and file.base into its folder: the user who runs it must be able
# to. Under sudo that user is the one who called sudo, and everything made here would be root's.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  echo "install.sh: run it as $SUDO_USER, without sudo: the program folder must be $SUDO_USER's to write (it holds the collection)" >&2
  exit 1
fi

script=install.sh
because="another user could replace the program there: choose a PREFIX of yours"
not_writable="choose a PREFIX of yours (the program folder holds the collection and must be writable by its user)"
source "$(dirname "$0")/install-common.sh"
install_places
# The PREFIX's folders first: a refusal names the PREFIX's own before the user's menu folder.
for target in "$folder" "$prefix/bin" "$icons"; do check_target "$target" "$prefix"; done
check_target "$apps"

# The record of an earlier install into this PREFIX is kept: the folders it made are still the
# install's. Only a file of the user's own, in a folder checked above, is read.
old=()
if [ -f "$record" ] && [ ! -L "$record" ] && [ -O "$record" ]; then mapfile -t old <"$record"; fi
autostart_kept=false
for line in "${old[@]}"; do [ "$line" != "$autostart" ] || [ ! -f "$autostart" ] || autostart_kept=true; done
autostart_wanted=false
if $autostart_asked || $autostart_kept; then autostart_wanted=true; check_target "$autostart_folder"; fi

# What this install makes: each folder missing on the way to a target, parents first, and its
# files (the menu's cache only where there was none).
made=()
missing() {  # folder: prints the missing folders on the way to it, parents first
  local dir=$1 list=()
  while [ ! -e "$dir" ] && [ ! -L "$dir" ]; do list=("$dir/" "${list[@]}"); dir=$(dirname -- "$dir"); done
  [ ${#list[@]} -eq 0 ] || printf '%s\n' "${list[@]}"
}
targets=("$folder" "$prefix/bin" "$icons" "$apps")
! $autostart_wanted || targets+=("$autostart_folder")
for target in "${targets[@]}"; do mapfile -t -O "${#made[@]}" made < <(missing "$target"); done
made+=("$program" "$launcher" "$icon" "$entry")
[ -e "$apps/mimeinfo.cache" ] || made+=("$apps/mimeinfo.cache")
! $autostart_wanted || made+=("$autostart")

# A build folder given, like PREFIX, against the folder the command was typed in.
build=""
[ -z "${FAVSCRIPTS_BUILD_DIR:-}" ] || build=$(realpath -m -- "$FAVSCRIPTS_BUILD_DIR")
cd "$(dirname "$0")/.."
if [ -z "$build" ]; then
  scripts/setup.sh
  cmake --preset default >/dev/null
  build=build/default
fi
cmake --build "$build" --target favscripts_qt
# A running copy keeps its file: unlink it rather than write over it (which a running program forbids).
rm -f "$folder/favscripts"
cmake --install "$build" --prefix "$prefix" --component program
FAVSCRIPTS_MENU_ENTRY=$entry FAVSCRIPTS_MENU_ICON=$icon_name cmake --install "$build" --prefix "$prefix" --component menu
if $autostart_wanted; then
  mkdir -p -- "$autostart_folder"
  # The same entry as the menu's: the program, started in its folder.
  cmake -D "template=$PWD/app/desktop/favscripts.desktop.in" -D "folder=$folder" -D "entry=$autostart" \
        -D "icon=$icon_name" -P cmake/menu-entry.cmake >/dev/null
fi
command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" || true
# The menu's cache is the install's only where it made one.
if [ ! -e "$apps/mimeinfo.cache" ]; then
  for i in "${!made[@]}"; do [ "${made[$i]}" != "$apps/mimeinfo.cache" ] || unset 'made[i]'; done
fi

# The record: the earlier one's lines, then this install's, each once. Written beside and moved
# into place, so that a failed write leaves the earlier record whole.
declare -A seen=()
lines=()
for line in "${old[@]}" "${made[@]}"; do
  [ -n "$line" ] && [ -z "${seen[$line]:-}" ] || continue
  seen[$line]=1
  lines+=("$line")
done
printf '%s\n' "${lines[@]}" >"$record.new"
mv -f -- "$record.new" "$record"
said="Installed in $folder; start it from the menu or with $launcher"
! $autostart_wanted || said="$said; it starts at login ($autostart)"
echo "$said"
