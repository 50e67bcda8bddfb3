#!/usr/bin/env bash
# Builds and installs the program for the current user (no root needed): the program folder
# PREFIX/share/favscripts, a launcher PREFIX/bin/favscripts, a menu entry and an icon. PREFIX is
# the first argument, or ~/.local. Reinstalling or upgrading never touches the collection
# ("file.base") or "path.txt".
#   FAVSCRIPTS_BUILD_DIR=DIR  install from that build folder, built already (no set-up, no configure)
set -euo pipefail
# PREFIX as typed, against the folder it was typed in.
prefix=$(realpath -m -- "${1:-$HOME/.local}")
folder="$prefix/share/favscripts"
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

# Another user who may write where the program goes could replace it, and it would run as you.
# So each folder the install writes into, and each it looks a name up in on the way there, must
# be writable by no one else and yours (a folder looked in may be root's); so must the folder
# above each, or root's, where the walk ends; only past a folder that others may write to but
# not rename anything of yours in (the sticky bit, as on /tmp) it goes on upwards.
me=$(id -u)
refuse() {  # folder, why
  echo "install.sh: $1 $2, so another user could replace the program there: choose a PREFIX of yours" >&2
  exit 1
}
owned() {  # folder, the owners allowed
  local owner; owner=$(stat -c %u -- "$1")
  for allowed in "${@:2}"; do [ "$owner" = "$allowed" ] && return 0; done
  refuse "$1" "is $(stat -c %U -- "$1")'s, not $(id -un)'s"
}
shut() {  # mode: true where others may not write to the folder
  (( (8#$1 & 8#022) == 0 ))
}
declare -A checked=()
check() {  # folder, the owners allowed
  local dir mode above
  dir=$(realpath -m -- "$1")
  [ -z "${checked[$dir ${*:2}]:-}" ] || return 0
  checked[$dir ${*:2}]=1
  [ -d "$dir" ] || refuse "$dir" "is not a folder"
  mode=$(stat -c %a -- "$dir")
  shut "$mode" || refuse "$dir" "may be written by other users (mode $mode)"
  owned "$dir" "${@:2}"
  above=$dir
  while [ "$above" != / ]; do
    above=$(dirname -- "$above")
    mode=$(stat -c %a -- "$above")
    shut "$mode" || (( (8#$mode & 8#1000) != 0 )) || refuse "$above" "may be written by other users (mode $mode)"
    owned "$above" "$me" 0
    ! shut "$mode" || break
  done
}
for target in "$folder" "$prefix/bin" "$prefix/share/applications" "$prefix/share/icons/hicolor/scalable/apps"; do
  # The deepest folder there is now gets the new ones; each above it, up to PREFIX, is looked in.
  written=$target
  while [ ! -e "$written" ]; do written=$(dirname -- "$written"); done
  if [ ! -d "$written" ] || [ ! -w "$written" ]; then
    echo "install.sh: $written is not writable by $(id -un): choose a PREFIX of yours (the program folder holds the collection and must be writable by its user)" >&2
    exit 1
  fi
  check "$written" "$me"
  while [ "${#written}" -gt "${#prefix}" ]; do
    written=$(dirname -- "$written")
    check "$written" "$me" 0
  done
done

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
cmake --install "$build" --prefix "$prefix" --component menu
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
echo "Installed in $folder; start it from the menu or with $prefix/bin/favscripts"
