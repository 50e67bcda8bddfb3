#!/bin/sh
# Adds favscripts to your desktop's menu, started in this folder (where your collection lives):
# run it from the unpacked folder, once, or again after moving the folder. The entry and its icon
# are named favscripts-portable, and the menu shows it as "favscripts (portable)", apart from an
# installed favscripts.
set -eu
folder=$(cd "$(dirname "$0")" && pwd)
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/scalable/apps"

# The folder's name may hold any character: escaped as the Desktop Entry rules require (inside
# Exec's quotes \ " ` $ escaped, % doubled; then, as for any string value, \ doubled).
string_value() { printf '%s' "$1" | sed -e 's/\\/\\\\/g'; }
exec_value=$(printf '%s' "$folder/favscripts" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g')
exec_value=$(string_value "\"$exec_value\"")
path_value=$(string_value "$folder")

case "$folder" in
  *'
'*)
    echo "install-menu-entry.sh: the folder's name holds a line break, which a menu entry cannot: rename the folder" >&2
    exit 1 ;;
esac

mkdir -p "$apps" "$icons"
while IFS= read -r line; do
  case "$line" in
    Exec=*) printf 'Exec=%s\n' "$exec_value" ;;
    Path=*) printf 'Path=%s\n' "$path_value" ;;
    Icon=*) printf 'Icon=favscripts-portable\n' ;;
    Name=*) printf '%s (portable)\n' "$line" ;;
    'Name[ru]='*) printf '%s (портативная версия)\n' "$line" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$folder/favscripts.desktop.in" >"$apps/favscripts-portable.desktop"
cp "$folder/favscripts.svg" "$icons/favscripts-portable.svg"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" || true
echo "Menu entry: $apps/favscripts-portable.desktop (starts $folder/favscripts)"
