#!/usr/bin/env bash
# Removes the program, its launcher, its menu entry and its icon; leaves the user's "file.base"
# and "path.txt" (and so the program folder, if they are there). PREFIX as for install.sh.
set -euo pipefail
prefix=${1:-$HOME/.local}
rm -f "$prefix/share/favscripts/favscripts" \
      "$prefix/bin/favscripts" \
      "$prefix/share/applications/favscripts.desktop" \
      "$prefix/share/icons/hicolor/scalable/apps/favscripts.svg"
rmdir "$prefix/share/favscripts" 2>/dev/null || true
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
echo "Removed favscripts from $prefix; your collection, if any, stays in $prefix/share/favscripts"
