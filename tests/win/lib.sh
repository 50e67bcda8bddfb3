# Shared by the tests that drive favscripts.exe under wine on a private X server: the end-to-end
# tests' own helpers, and how a window of the program is found.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# Wine names its windows in the X locale, which may lack Cyrillic: they are found by their class
# and the UTF-8 title. Waits up to 60 s.
program_window() {  # title
  local id
  for _ in $(seq 1200); do
    for id in $(xdotool search --onlyvisible --classname favscripts.exe 2>/dev/null); do
      xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -q "= \"$1\"$" && { echo "$id"; return 0; }
    done
    sleep 0.05
  done
  return 1
}
