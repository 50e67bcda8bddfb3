#!/usr/bin/env bash
# Sets up, builds, installs for the current user and starts the program the way its menu entry
# does: from its own folder (~/.local/share/favscripts), which holds the executable and the
# user's "file.base" and "path.txt", outside the build tree, so that rebuilding or cleaning
# never touches the collection.
set -euo pipefail
# A relative prefix, against the folder it was typed in.
prefix=$(realpath -m -- "${FAVSCRIPTS_PREFIX:-$HOME/.local}")
cd "$(dirname "$0")/.."
scripts/install.sh "$prefix"
cd "$prefix/share/favscripts"
exec ./favscripts
