#!/bin/sh
# Adds favscripts to your desktop's menu, started in this folder (where your collection lives):
# run it from the unpacked folder, once, or again after moving the folder.
set -eu
folder=$(cd "$(dirname "$0")" && pwd)
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/scalable/apps"
mkdir -p "$apps" "$icons"
sed "s|@FOLDER@|$folder|g" "$folder/favscripts.desktop.in" >"$apps/favscripts.desktop"
cp "$folder/favscripts.svg" "$icons/favscripts.svg"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" || true
echo "Menu entry: $apps/favscripts.desktop (starts $folder/favscripts)"
