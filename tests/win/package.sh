#!/usr/bin/env bash
# The Windows archive, as cpack makes it in the MinGW build: favscripts.exe and the user README,
# the program linked statically (it needs no DLL beyond the system's own).
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR VERSION}
version=${2:?usage: $0 BUILD_DIR VERSION}
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G ZIP -B "$work" >/dev/null) || fail "cpack failed"
zip="$work/favscripts-$version-windows.zip"
[ -f "$zip" ] || fail "no $zip"
python3 - "$zip" "$work" <<'PY' || fail "the archive is not favscripts.exe and a README.txt in CRLF and UTF-8 with its mark"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert sorted(z.namelist()) == ["README.txt", "favscripts.exe"], z.namelist()
z.extract("favscripts.exe", sys.argv[2])
# Old Notepad shows LF-only text as one line, and UTF-8 without its byte-order mark mangled.
readme = z.read("README.txt")
assert readme.startswith(b"\xef\xbb\xbf"), "README.txt has no UTF-8 byte-order mark"
assert readme.count(b"\n") == readme.count(b"\r\n") > 0, "README.txt has line ends other than CRLF"
readme[3:].decode("utf-8")
PY
dlls=$(x86_64-w64-mingw32-objdump -p "$work/favscripts.exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
for dll in $dlls; do
  case "$dll" in
    kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|comdlg32.dll|msvcrt.dll|advapi32.dll|shell32.dll) ;;
    *) fail "favscripts.exe needs $dll beside it" ;;
  esac
done
echo "ok: favscripts-$version-windows.zip holds favscripts.exe ($(stat -c %s "$work/favscripts.exe") bytes, needs only $dlls) and README.txt"
