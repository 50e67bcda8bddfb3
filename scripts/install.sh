#!/usr/bin/env bash
# Builds and installs the program for the current user (no root needed): the program folder
# PREFIX/share/favscripts, a menu entry and an icon. PREFIX is the first argument, or ~/.local.
# Reinstalling or upgrading never touches the collection ("file.base") or "path.txt".
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-$HOME/.local}
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target favscripts
# A running copy keeps its file: unlink it rather than write over it (which a running program forbids).
rm -f "$prefix/share/favscripts/favscripts"
cmake --install build/default --prefix "$prefix" --component program
cmake --install build/default --prefix "$prefix" --component menu
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
echo "Installed in $prefix/share/favscripts; start it from the menu or with $prefix/bin/favscripts"
