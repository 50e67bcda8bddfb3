#!/usr/bin/env bash
# Removes the program, its launcher, its menu entry and its icon; leaves the user's "file.base"
# and "path.txt" (and so the program folder, if they are there). PREFIX as for install.sh.
set -euo pipefail
# PREFIX as typed, against the folder it was typed in.
prefix=$(realpath -m -- "${1:-$HOME/.local}")
folder="$prefix/share/favscripts"
apps="$prefix/share/applications"
ours=("$folder/favscripts" "$prefix/bin/favscripts" "$apps/favscripts.desktop"
      "$prefix/share/icons/hicolor/scalable/apps/favscripts.svg")
installed=false
for file in "${ours[@]}"; do if [ -e "$file" ] || [ -L "$file" ]; then installed=true; fi; done
rm -f -- "${ours[@]}"
# The menu's cache only where the install made one; the menu folder goes when that was all it held.
if [ -e "$apps/mimeinfo.cache" ] && command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$apps" || true
fi
if $installed && [ -d "$apps" ] && [ -z "$(ls -A -- "$apps" | grep -vx mimeinfo.cache)" ]; then
  rm -f -- "$apps/mimeinfo.cache"
  rmdir -- "$apps"
fi
# The folders the install made, when nothing else is left in them (the user's files keep theirs);
# where nothing was installed, no folder is touched (an empty ~/.local/bin is the user's).
if $installed; then
  for dir in "$folder" "$prefix/share/icons/hicolor/scalable/apps" "$prefix/share/icons/hicolor/scalable" \
             "$prefix/share/icons/hicolor" "$prefix/share/icons" "$prefix/share" "$prefix/bin" "$prefix"; do
    rmdir -- "$dir" 2>/dev/null || true
  done
fi
# Says what it removed, and where the user's files are only when they are there.
if $installed; then said="Removed favscripts from $prefix"; else said="favscripts is not installed in $prefix: nothing removed"; fi
if [ -e "$folder/file.base" ] && [ -e "$folder/path.txt" ]; then
  echo "$said; your collection (file.base) and path.txt stay in $folder"
elif [ -e "$folder/file.base" ]; then
  echo "$said; your collection (file.base) stays in $folder"
elif [ -e "$folder/path.txt" ]; then
  echo "$said; your path.txt stays in $folder"
else
  echo "$said"
fi
