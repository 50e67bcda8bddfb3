#!/usr/bin/env bash
# Sets up, builds and starts the program the way an installed copy starts: from its own folder,
# which holds the executable and the user's "file.base" and "path.txt", outside the build tree,
# so that rebuilding or cleaning never touches the collection.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target favscripts
home="${FAVSCRIPTS_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/favscripts}"
mkdir -p "$home"
install -m 755 build/default/app/favscripts "$home/.favscripts.new"
mv -f "$home/.favscripts.new" "$home/favscripts"
cd "$home"
exec ./favscripts
