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
# CMake's install takes a backslash for a folder separator, and a menu entry holds one line.
case "$prefix" in
  *\\* | *$'\n'*)
    echo "install.sh: a PREFIX holding a backslash or a line break cannot be installed into: choose another" >&2
    exit 1 ;;
esac

# The program writes path.txt and file.base into its folder: the user who runs it must be able
# to. Under sudo that user is the one who called sudo, and everything made here would be root's.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  echo "install.sh: run it as $SUDO_USER, without sudo: the program folder must be $SUDO_USER's to write (it holds the collection)" >&2
  exit 1
fi
existing=$folder
while [ ! -e "$existing" ]; do existing=$(dirname -- "$existing"); done
if [ ! -d "$existing" ] || [ ! -w "$existing" ]; then
  echo "install.sh: $existing is not writable by $(id -un): choose a PREFIX of yours (the program folder holds the collection and must be writable by its user)" >&2
  exit 1
fi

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
