# Sourced by install.sh and uninstall.sh: where an install into $prefix (a full path, resolved)
# puts each thing, the record of what it made, and the check that no other user could have
# changed a folder on the way to any of them. $script names the caller in messages; $because
# says what a folder open to others would mean for it.

# Sets the places of an install into $prefix. The menus and the session look in the user's own
# folders (XDG_DATA_HOME and XDG_CONFIG_HOME where set to a full path, as the XDG rules say), so
# the menu entry and the autostart entry go there for any PREFIX. An install into the data
# folder's own PREFIX (~/.local) names them favscripts.desktop; any other gets a name of its
# own, from its PREFIX, so that installs side by side neither replace nor remove each other's.
install_places() {
  folder="$prefix/share/favscripts"
  program="$folder/favscripts"
  launcher="$prefix/bin/favscripts"
  icons="$prefix/share/icons/hicolor/scalable/apps"
  icon="$icons/favscripts.svg"
  record="$folder/installed.txt"
  # What an install before the record (or cmake --install itself) made beside the PREFIX.
  prefix_entry="$prefix/share/applications/favscripts.desktop"
  local data=$HOME/.local/share config=$HOME/.config
  [[ ${XDG_DATA_HOME:-} != /* ]] || data=$XDG_DATA_HOME
  [[ ${XDG_CONFIG_HOME:-} != /* ]] || config=$XDG_CONFIG_HOME
  data=$(realpath -m -- "$data")
  apps="$data/applications"
  autostart_folder="$(realpath -m -- "$config")/autostart"
  if [ "$prefix/share" = "$data" ]; then
    id=favscripts icon_name=favscripts
  else
    # No icon theme looks below another PREFIX: the entry names the icon by its path.
    id=favscripts-$(printf '%s' "$prefix" | sha256sum | cut -c1-12) icon_name=$icon
  fi
  entry="$apps/$id.desktop"
  autostart="$autostart_folder/$id.desktop"
}

# Whether a line of the record names a thing an install into $prefix makes: its program,
# launcher or icon, a menu or autostart entry of its name (in a folder "applications" or
# "autostart": wherever the user's folders were at the time), the menu's cache there, or a folder
# on the way to any of these. Nothing else in a record is ever acted on.
recorded_file() {
  case "$1" in
    "$program" | "$launcher" | "$icon") return 0 ;;
    */applications/"$id.desktop" | */autostart/"$id.desktop" | */applications/mimeinfo.cache) return 0 ;;
  esac
  return 1
}
recorded_folder() {  # folder, the record's files
  local dir=${1%/} file
  [[ $1 == /*/ ]] || return 1
  for file in "$folder/" "$prefix/bin/" "$icons/" "${@:2}"; do
    [[ $file == "$dir"/* ]] && return 0
  done
  return 1
}

# Another user who may write where the program goes could replace it, and it would run as you.
# So each folder written into, and each a name is looked up in on the way there, must be
# writable by no one else and yours (a folder looked in may be root's); so must the folder
# above each, or root's, where the walk ends; only past a folder that others may write to but
# not rename anything of yours in (the sticky bit, as on /tmp) it goes on upwards.
me=$(id -u)
refuse() {  # folder, why
  echo "$script: $1 $2, so $because" >&2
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
# Checks a folder to be written into: the deepest part of it there is now gets the new ones, and
# must be the user's to write; each above it up to $2 (PREFIX, for the folders below it) is
# looked in. Prints nothing; a refusal ends the script.
check_target() {  # folder [top]
  local written=$1
  while [ ! -e "$written" ] && [ ! -L "$written" ]; do written=$(dirname -- "$written"); done
  if [ ! -d "$written" ] || [ ! -w "$written" ]; then
    echo "$script: $written is not writable by $(id -un): $not_writable" >&2
    exit 1
  fi
  check "$written" "$me"
  [ -n "${2:-}" ] || return 0
  while [ "${#written}" -gt "${#2}" ]; do
    written=$(dirname -- "$written")
    check "$written" "$me" 0
  done
}
