#!/usr/bin/env bash
# The packages the portable folder's users are told to install (in the README and in the folder's
# README.txt) are those that hold the libraries the program itself links (its NEEDED entries, as
# the loader finds them here), plus the font its windows ask for by name, which no library names.
set -euo pipefail
program=${1:?usage: $0 path/to/favscripts}
src="$(dirname "$0")/../.."
fail() { echo "FAIL: $*" >&2; exit 1; }

needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p')
[ -n "$needed" ] || fail "readelf finds no NEEDED entry in $program"
packages=(fonts-liberation2)
for lib in $needed; do
  path=$(ldd "$program" | awk -v lib="$lib" '$1 == lib && $2 == "=>" { print $3 }')
  [ -n "$path" ] && [ "$path" != "not" ] || fail "$lib is not found by the loader"
  # By the file's folder and name: on a merged /usr, dpkg knows it under /lib or /usr/lib.
  owner=$(dpkg -S "*/$(basename "$(dirname "$path")")/$lib" 2>/dev/null | sed -n 's/^\([^:]*\)\(:[^:]*\)\?: .*/\1/p' | sort -u)
  [ "$(wc -w <<<"$owner")" -eq 1 ] || fail "$lib ($path) belongs to [$owner], not to one package"
  packages+=("$owner")
done
expected=$(printf '%s\n' "${packages[@]}" | sort -u | tr '\n' ' ')

# Each file's one "apt-get install" line, as a user pastes it.
for doc in README.md app/desktop/README.txt; do
  lines=$(grep -c "apt-get install" "$src/$doc" || true)
  [ "$lines" -eq 1 ] || fail "$doc has $lines lines with apt-get install, not one"
  listed=$(sed -n 's/.*apt-get install \(--no-install-recommends \)\{0,1\}\([^`]*\).*/\2/p' "$src/$doc" | tr ' ' '\n' |
           grep -v '^$' | sort | tr '\n' ' ')
  [ "$listed" = "$expected" ] || fail "$doc lists [$listed]; the program needs [$expected]"
done
echo "ok: the portable folder's packages, in the README and the folder's README.txt: $expected"
