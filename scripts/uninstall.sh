#!/usr/bin/env bash
# Removes what install.sh made for PREFIX (as for install.sh): the program, its launcher, its
# icon, its menu entry and its autostart entry, and each folder the install made once nothing
# else is left in it; leaves the user's "file.base" and "path.txt" (and so the program folder, if
# they are there), and every folder that was there before the install. What the install made is
# read from its record (installed.txt in the program folder); an install without one (by an
# older install.sh, or by cmake --install) loses its files and no folder.
set -euo pipefail
usage="usage: uninstall.sh [PREFIX]"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) echo "$usage"; exit 0 ;;
    --) shift; args+=("$@"); break ;;
    -*) echo "uninstall.sh: unknown option \"$1\" ($usage)" >&2; exit 2 ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ ${#args[@]} -le 1 ] || { echo "uninstall.sh: one PREFIX only, not ${#args[@]} ($usage)" >&2; exit 2; }
# PREFIX as typed, against the folder it was typed in.
prefix=$(realpath -m -- "${args[0]:-$HOME/.local}")
script=uninstall.sh
because="another user could have put there what it would remove: nothing removed"
not_writable="nothing removed"
source "$(dirname "$0")/install-common.sh"
install_places

there() { [ -e "$1" ] || [ -L "$1" ]; }
installed=false
for file in "$program" "$launcher" "$icon" "$prefix_entry" "$record"; do ! there "$file" || installed=true; done

if $installed; then
  # A record or a link another user planted must not steer what is removed: every folder removed
  # from is checked as the install checks it, before anything goes, and the record is read only
  # as a file of the user's own; of its lines, only those naming what an install into this
  # PREFIX makes count.
  for target in "$folder" "$prefix/bin" "$icons" "$prefix/share/applications"; do check_target "$target" "$prefix"; done
  lines=()
  if there "$record"; then
    if [ ! -f "$record" ] || [ -L "$record" ] || [ ! -O "$record" ]; then
      echo "uninstall.sh: $record is not a file of $(id -un)'s: nothing removed" >&2
      exit 1
    fi
    mapfile -t lines <"$record"
  fi
  files=() folders=()
  for line in "${lines[@]}"; do
    if recorded_file "$line"; then files+=("$line"); fi
  done
  for line in "${lines[@]}"; do
    if recorded_folder "$line" "${files[@]}"; then folders+=("${line%/}"); fi
  done
  for file in "${files[@]}"; do check_target "$(dirname -- "$file")"; done

  caches=()
  for file in "$program" "$launcher" "$icon" "$prefix_entry" "${files[@]}"; do
    # The menu's cache is rebuilt, not removed, while other entries are beside it.
    if [ "$(basename -- "$file")" = mimeinfo.cache ]; then caches+=("$file"); else rm -f -- "$file"; fi
  done
  for cache in "${caches[@]}"; do
    if [ "$(ls -A -- "$(dirname -- "$cache")" 2>/dev/null)" = mimeinfo.cache ]; then rm -f -- "$cache"
    elif [ -e "$cache" ] && command -v update-desktop-database >/dev/null; then
      update-desktop-database -q "$(dirname -- "$cache")" || true
    fi
  done
  rm -f -- "$record"
  # The folders the install made, deepest first, each where nothing else is left in it.
  while IFS= read -r dir; do
    [ -z "$dir" ] || rmdir -- "$dir" 2>/dev/null || true
  done < <(for dir in "${folders[@]}"; do printf '%d\t%s\n' "${#dir}" "$dir"; done | sort -rn | cut -f2-)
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
