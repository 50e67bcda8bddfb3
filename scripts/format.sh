#!/usr/bin/env bash
# The house format (.clang-format) on every C and C++ file of the tree.
#   scripts/format.sh           rewrite the files that differ from it
#   scripts/format.sh --check   list them and fail, rewriting nothing
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = "--check" ] && check=true
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(find app bench commandline forms platform store tests ui \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \))
fi
differ=()
for f in "${files[@]}"; do
  clang-format --style=file "$f" | cmp -s - "$f" || differ+=("$f")
done
[ ${#differ[@]} -eq 0 ] && exit 0
if $check; then
  printf 'not in the house format (scripts/format.sh fixes them):\n' >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
clang-format --style=file -i "${differ[@]}"
