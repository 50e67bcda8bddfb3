#!/usr/bin/env bash
# favscripts.exe's command line under wine, beside the Linux program: the same texts, exit codes
# and collection text, byte for byte; written into the console it was started from, or where it
# was redirected to; no window opened; a refusal in one line; an import refused while a strip
# runs in the folder. exported.txt is the Linux program's export of the base made here; where
# the Linux program is built, its own output is compared as well.
source "$(dirname "$0")/../e2e/lib.sh"
EXE=$APP
CONSOLE_PARENT=${2:?usage: $0 favscripts.exe console_parent.exe VERSION [linux favscripts]}
VERSION=${3:?}
LINUX=${4:-}
EXPECTED=$(dirname "$0")/exported.txt
export WINEPREFIX=${WINEPREFIX:?set by the test} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
[ -x "$LINUX" ] || { echo "note: no Linux program built; compared with $EXPECTED only"; LINUX=""; }
# Wine in a Russian system's code page (Windows-1251), where base files come from: it takes it
# from the locale variables, LC_ALL first. The Linux program keeps the same one in any locale
# without a single-byte character set.
printf '#!/bin/sh\nLANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 exec wine "$@"\n' >"$WORK/wine-ru"
chmod +x "$WORK/wine-ru"
win() { "$WORK/wine-ru" "$EXE" "$@"; }
# Runs a command in the folder; sets CODE, OUT (bytes, in a file) and ERR (without the CRs that
# a Windows program's text streams add).
run() {
  CODE=0
  (cd "${RUN_DIR:-$HOME_DIR}" && "$@") <"${STDIN:-/dev/null}" >"$WORK/out" 2>"$WORK/err.raw" || CODE=$?
  tr -d '\r' <"$WORK/err.raw" >"$WORK/err"
}
same_as_linux() {  # what: compares OUT and ERR of the last run with the Linux program's for ARGS...
  local what=$1; shift
  [ -n "$LINUX" ] || return 0
  cp "$WORK/out" "$WORK/win.out"; cp "$WORK/err" "$WORK/win.err"; local code=$CODE
  run "$LINUX" "$@"
  cmp -s "$WORK/out" "$WORK/win.out" || fail "$what: standard output differs from the Linux program's"
  # Messages give the cause in the system's own words and steps, in brackets: compared without
  # it. They name files in full, each in its system's form: the Linux program's names are put in
  # the form wine gives the same files (/tmp/x.txt is Z:\tmp\x.txt; no message has another slash).
  local cause='s# \([^()]*\)##g'
  [ "$(LC_ALL=C sed -E "$cause; s#(^|[ \"])/#\\1Z:/#g; s#/#\\\\#g" "$WORK/err")" = "$(LC_ALL=C sed -E "$cause" "$WORK/win.err")" ] ||
    fail "$what: standard error differs: [$(cat "$WORK/win.err")] [$(cat "$WORK/err")]"
  [ "$CODE" = "$code" ] || fail "$what: exit $code, the Linux program's $CODE"
}

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
start_bare_x
# A fresh prefix is made here, on this display, with wine's notices about it on standard error,
# not in a check.
"$WORK/wine-ru" cmd /c exit >/dev/null 2>&1 </dev/null || true
# Every window wine maps shows here; the strip, started last, proves the watch sees one.
xev -root -event substructure >"$WORK/root-events.log" 2>&1 &
sleep 0.3
maps() { grep -c "^MapNotify event" "$WORK/root-events.log" || true; }

make_base "1:hello=echo one||echo two" "2:world=w" "3:привет=мир" \
  "300:последний=$(printf 'x%.0s' $(seq 128))|строка"
base=$(sha256sum <"$HOME_DIR/file.base")

run win --version
[ "$CODE" -eq 0 ] && [ "$(cat "$WORK/out")" = "favscripts $VERSION" ] && [ ! -s "$WORK/err" ] ||
  fail "--version: exit $CODE, [$(cat "$WORK/out")] [$(cat "$WORK/err")]"
same_as_linux --version --version
run win --help
[ "$CODE" -eq 0 ] && head -n1 "$WORK/out" | grep -q '^Usage: favscripts \[' || fail "--help: exit $CODE"
same_as_linux --help --help
pass "--version and --help print the Linux program's texts, exit 0"

run win --export -
[ "$CODE" -eq 0 ] && [ ! -s "$WORK/err" ] || fail "--export -: exit $CODE, [$(cat "$WORK/err")]"
cmp -s "$WORK/out" "$EXPECTED" || fail "--export - differs from the Linux program's text: $(diff "$WORK/out" "$EXPECTED" | head)"
same_as_linux "--export -" --export -
run win --export exported-here.txt
[ "$CODE" -eq 0 ] && cmp -s "$HOME_DIR/exported-here.txt" "$EXPECTED" || fail "--export FILE: exit $CODE"
rm "$HOME_DIR/exported-here.txt"
pass "--export - and --export FILE write the Linux program's text for the same file.base"

# --list: a line for each slot line of the export, the name as it is written there.
run win --list
[ "$CODE" -eq 0 ] && [ ! -s "$WORK/err" ] || fail "--list: exit $CODE, [$(cat "$WORK/err")]"
LC_ALL=C sed -nE 's/^=== ([0-9]+) ?/\1\t/p' "$EXPECTED" >"$WORK/list.expected"
[ "$(wc -l <"$WORK/list.expected")" -eq 4 ] || fail "the expected list is $(cat "$WORK/list.expected")"
cmp -s "$WORK/out" "$WORK/list.expected" || fail "--list printed [$(cat "$WORK/out")]"
same_as_linux --list --list
mkdir "$WORK/empty"
RUN_DIR=$WORK/empty run win --list
[ "$CODE" -eq 0 ] && [ ! -s "$WORK/out" ] && [ ! -s "$WORK/err" ] && [ -z "$(ls -A "$WORK/empty")" ] ||
  fail "--list without a collection: exit $CODE, [$(cat "$WORK/out")] [$(cat "$WORK/err")]"
pass "--list prints the used slots as the export names them, nothing without a collection"

# An export over the collection's own file, by any name: refused in one line, nothing written.
self=$WORK/self
mkdir "$self"
cp "$HOME_DIR/file.base" "$self/"
ln -s file.base "$self/link"
ln "$self/file.base" "$self/hard"
in_self=$(cd "$self" && ls -lA --time-style=+ | sort; sha256sum file.base)
for target in file.base FILE.BASE '.\file.base' ./file.base "$(winpath "$self/file.base")" link hard; do
  RUN_DIR=$self run win --export "$target"
  [ "$CODE" -eq 1 ] && [ "$(wc -l <"$WORK/err")" -eq 1 ] &&
    grep -q "^favscripts: Z:.*is the collection's own file.*: nothing exported$" "$WORK/err" ||
    fail "--export $target over the collection: exit $CODE, [$(cat "$WORK/err")]"
  [ "$(cd "$self" && ls -lA --time-style=+ | sort; sha256sum file.base)" = "$in_self" ] ||
    fail "--export $target changed the folder"
done
pass "an export over the collection's own file (another case, a link, a hard link) is refused"

# In a console, its standard handles unset, as Windows starts a window program from one.
mkdir "$WORK/console"
cp "$CONSOLE_PARENT" "$EXE" "$HOME_DIR/file.base" "$WORK/console/"
console=$(cd "$WORK/console" && script -qec "'$WORK/wine-ru' console_parent.exe $(basename "$EXE") --version; echo \"exit \$?\"" /dev/null </dev/null |
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')
[ "$console" = $'favscripts '"$VERSION"$'\nexit 0' ] || fail "started from a console it printed [$console]"
# The collection's text shown in the console as the text it is (UTF-8), Cyrillic included.
# A terminal wide enough for a whole line of 128 characters.
console=$(cd "$WORK/console" && script -qec "stty cols 300; '$WORK/wine-ru' console_parent.exe $(basename "$EXE") --export -" /dev/null </dev/null |
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')
[ "$console" = "$(cat "$EXPECTED")" ] || fail "an export into the console showed [$console]"
# A redirection goes where it points, not to the console.
console=$(cd "$WORK/console" && script -qec "'$WORK/wine-ru' cmd /c '$(basename "$EXE") --export - > console-export.txt'" /dev/null </dev/null |
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r\n')
[ -z "$console" ] || fail "a redirected export showed [$console] on the console"
cmp -s "$WORK/console/console-export.txt" "$EXPECTED" ||
  fail "the redirected export from a console is not the collection's text"
pass "started from a console it writes into it; redirected, into the redirection"

sed -e 's/^мир$/мир и покой/' -e 's/^=== 2 world$/=== 2 мир/' "$EXPECTED" >"$WORK/edited.txt"
STDIN=$WORK/edited.txt run win --import -
[ "$CODE" -eq 0 ] && [ ! -s "$WORK/err" ] || fail "--import -: exit $CODE, [$(cat "$WORK/err")]"
run win --export -
cmp -s "$WORK/out" "$WORK/edited.txt" || fail "the imported collection exports differently"
if [ -n "$LINUX" ]; then
  run "$LINUX" --export -
  cmp -s "$WORK/out" "$WORK/edited.txt" || fail "the Linux program exports the import differently"
fi
base=$(sha256sum <"$HOME_DIR/file.base")
pass "--import - replaces file.base; both programs export it unchanged"

# Standard input is bytes, as the Linux program and --import FILE read it: a raw Ctrl-Z ends no
# text and CR CR LF is no line end, so both are refused in the Linux program's words, through a pipe
# and a redirected file alike, and file.base is kept.
line=$(grep -n '^мир$' "$EXPECTED" | cut -d: -f1)
sed 's/^мир$/ми\x1aр/' "$EXPECTED" >"$WORK/ctrl-z.txt"
sed 's/^мир$/мир\r\r/' "$EXPECTED" >"$WORK/cr-cr-lf.txt"
while IFS='|' read -r text message; do
  CODE=0
  (cd "$HOME_DIR" && cat "$WORK/$text.txt" | "$WORK/wine-ru" "$EXE" --import -) >"$WORK/out" 2>"$WORK/err.raw" || CODE=$?
  [ "$CODE" -eq 1 ] && [ "$(tr -d '\r' <"$WORK/err.raw")" = "favscripts: standard input, line $line: $message" ] ||
    fail "$text piped into --import -: exit $CODE, [$(cat "$WORK/err.raw")]"
  STDIN=$WORK/$text.txt run win --import -
  [ "$CODE" -eq 1 ] && [ "$(cat "$WORK/err")" = "favscripts: standard input, line $line: $message" ] ||
    fail "$text redirected into --import -: exit $CODE, [$(cat "$WORK/err")]"
  STDIN=$WORK/$text.txt same_as_linux "$text into --import -" --import -
  [ "$(sha256sum <"$HOME_DIR/file.base")" = "$base" ] || fail "$text into --import - changed file.base"
done <<'CASES'
ctrl-z|control character U+001A in the text: that byte is written as its picture, U+241A
cr-cr-lf|a carriage return that ends no line: lines end with LF or CR LF
CASES
pass "--import - reads bytes: a Ctrl-Z and CR CR LF are refused as the Linux program refuses them"

files() { (cd "$HOME_DIR" && ls -A | sort | tr '\n' ' '); }
before=$(files)
# argv... | exit code | the one line of standard error (a pattern), or "usage"
while IFS='|' read -r args code message; do
  read -ra argv <<<"$args"
  run win "${argv[@]}"
  [ "$CODE" -eq "$code" ] || fail "$args: exit $CODE, not $code"
  [ ! -s "$WORK/out" ] || fail "$args: printed [$(cat "$WORK/out")]"
  if [ "$message" = usage ]; then
    # The misuse named in a line of its own, then the usage.
    grep -q '^Usage: favscripts \[' "$WORK/err" || fail "$args: no usage but [$(cat "$WORK/err")]"
  else
    [ "$(wc -l <"$WORK/err")" -eq 1 ] && grep -q "$message" "$WORK/err" || fail "$args: said [$(cat "$WORK/err")]"
  fi
  # The system's own words too (Russian here), as every message is.
  iconv -f UTF-8 -t UTF-8 "$WORK/err" >/dev/null 2>&1 || fail "$args: a message that is no UTF-8: [$(cat "$WORK/err")]"
  [ "$(sha256sum <"$HOME_DIR/file.base")" = "$base" ] && [ "$(files)" = "$before" ] || fail "$args: changed the folder"
  # --toggle is the Linux program's own command.
  [ "$args" = --toggle ] || same_as_linux "$args" "${argv[@]}"
done <<'CASES'
--bogus|2|usage
--export|2|usage
--export - extra|2|usage
--toggle|2|usage
--import missing.txt|1|^favscripts: could not read Z:.*\\missing.txt (Файл не найден): nothing imported
--export no-such-folder/x.txt|1|^favscripts: could not write Z:.*\\no-such-folder\\x.txt
CASES
pass "unknown options and missing arguments: usage, exit 2; a file that cannot be read or written: one line, exit 1"

# A name the code page cannot hold, in a Western European one (Windows-1252): refused, no
# look-alike file made.
CODE=0
(cd "$HOME_DIR" && LANG=C.UTF-8 LC_ALL=C.UTF-8 wine "$EXE" --export 'при.txt') >"$WORK/out" 2>"$WORK/err" || CODE=$?
[ "$CODE" -eq 1 ] && [ "$(tr -d '\r' <"$WORK/err" | wc -l)" -eq 1 ] && grep -q "argument 2 has a character the system's code page (CP1252) cannot hold" "$WORK/err" ||
  fail "an argument outside the code page: exit $CODE, [$(cat "$WORK/err")]"
[ "$(files)" = "$before" ] || fail "an argument outside the code page made a file: $(files)"
pass "an argument the code page cannot hold is refused in one line, exit 1"

# Messages leave the program in one encoding wherever they go: redirected (a file, a pipe) in
# UTF-8, as --export writes and the Linux program writes them; into a console as the characters
# they are. The program in a folder with Cyrillic in its name, named in full, in a Russian code
# page and in a Western European one, which lacks its characters, alike; and a character of the
# collection's text that the code page lacks, quoted.
cyrillic=$WORK/скрипты
mkdir "$cyrillic"
cp "$CONSOLE_PARENT" "$EXE" "$HOME_DIR/file.base" "$cyrillic/"
sed 's/^мир$/café/' "$EXPECTED" >"$cyrillic/кафе.txt"
in_cyrillic=$(cd "$cyrillic" && ls -A | sort | tr '\n' ' ')
cyrillic_win() { "$WORK/wine-ru" "$cyrillic/$(basename "$EXE")" "$@"; }
not_read="favscripts: could not read $(winpath "$cyrillic/нет.txt") (Файл не найден): nothing imported"
RUN_DIR=$cyrillic run cyrillic_win --import нет.txt
[ "$CODE" -eq 1 ] && [ "$(cat "$WORK/err")" = "$not_read" ] ||
  fail "a message redirected from a Cyrillic folder: exit $CODE, [$(cat "$WORK/err")]"
[ "$(tail -c 2 "$WORK/err.raw" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "a message redirected does not end in CR LF"
RUN_DIR=$cyrillic same_as_linux "a message naming a Cyrillic folder" --import нет.txt
RUN_DIR=$cyrillic run cyrillic_win --export - лишнее
[ "$CODE" -eq 2 ] && [ "$(head -n1 "$WORK/err")" = 'favscripts: unexpected argument "лишнее" after --export' ] ||
  fail "a misuse with a Cyrillic argument, redirected: exit $CODE, [$(head -n1 "$WORK/err")]"
RUN_DIR=$cyrillic run cyrillic_win --import кафе.txt
[ "$CODE" -eq 1 ] && [ "$(cat "$WORK/err")" = "favscripts: $(winpath "$cyrillic/кафе.txt"), line $(grep -n '^café$' "$cyrillic/кафе.txt" | cut -d: -f1): \"é\" (U+00E9) has no place in code page CP1251" ] ||
  fail "a character outside the code page, quoted: exit $CODE, [$(cat "$WORK/err")]"
RUN_DIR=$cyrillic same_as_linux "a character outside the code page, quoted" --import кафе.txt
CODE=0
(cd "$cyrillic" && LANG=C.UTF-8 LC_ALL=C.UTF-8 wine "$(basename "$EXE")" --import missing.txt) >"$WORK/out" 2>"$WORK/err.raw" || CODE=$?
[ "$CODE" -eq 1 ] && [ "$(tr -d '\r' <"$WORK/err.raw")" = "favscripts: could not read $(winpath "$cyrillic/missing.txt") (File not found): nothing imported" ] ||
  fail "a message from a folder outside the code page (CP1252): exit $CODE, [$(cat "$WORK/err.raw")]"
console=$(cd "$cyrillic" && script -qec "stty cols 300; '$WORK/wine-ru' console_parent.exe $(basename "$EXE") --import нет.txt; echo \"exit \$?\"" /dev/null </dev/null |
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')
[ "$console" = "$not_read"$'\nexit 1' ] || fail "a message into the console showed [$console]"
[ "$(cd "$cyrillic" && ls -A | sort | tr '\n' ' ')" = "$in_cyrillic" ] || fail "the messages changed the Cyrillic folder"
pass "messages redirected are UTF-8, in the console the characters they are, folders and quoted text outside the code page too"

# A read and a write give the same cause in the same words, the system's (Russian here): a folder
# that is not there. A device's name (one in every folder: NUL, COM1, aux.txt, CON) is no regular
# file, and is said to be none, as a folder is, and as the Linux program says of a folder.
run win --export no-such-folder/x.txt
written=$(sed -n 's/^favscripts: could not write .* (creating the new file: \(.*\))$/\1/p' "$WORK/err")
run win --import no-such-folder/x.txt
[ -n "$written" ] && [ "$(cat "$WORK/err")" = "favscripts: could not read $(winpath "$HOME_DIR/no-such-folder/x.txt") ($written): nothing imported" ] ||
  fail "a read gives its cause in other words than a write [$written]: [$(cat "$WORK/err")]"
mkdir "$HOME_DIR/folder"
run win --export folder
[ "$CODE" -eq 1 ] && [ "$(cat "$WORK/err")" = "favscripts: could not write $(winpath "$HOME_DIR/folder") (it is no regular file)" ] ||
  fail "--export folder: exit $CODE, [$(cat "$WORK/err")]"
same_as_linux "--export folder" --export folder
rmdir "$HOME_DIR/folder"
for device in NUL COM1 aux.txt CON; do
  run win --export "$device"
  [ "$CODE" -eq 1 ] && [ "$(cat "$WORK/err")" = "favscripts: could not write \\\\.\\${device%.txt} (it is no regular file)" ] ||
    fail "--export $device: exit $CODE, [$(cat "$WORK/err")]"
done
[ "$(sha256sum <"$HOME_DIR/file.base")" = "$base" ] && [ "$(files)" = "$before" ] || fail "the refused exports changed the folder"
pass "reads and writes give the system's words; a device's name is no regular file, as a folder is"

[ "$(maps)" -eq 0 ] || fail "the commands mapped $(maps) windows"
(cd "$HOME_DIR" && exec "$WORK/wine-ru" "$EXE") >"$WORK/app.log" 2>&1 &
APID=$!
for _ in $(seq 200); do [ "$(maps)" -gt 0 ] && break; sleep 0.05; done
[ "$(maps)" -gt 0 ] || fail "the strip never mapped: the check for windows sees none"
pass "the commands open no window (the strip, started after them, is seen)"

STDIN=$EXPECTED run win --import -
[ "$CODE" -eq 1 ] && [ "$(cat "$WORK/err")" = "favscripts: a strip is running in $(winpath "$HOME_DIR") and would overwrite the import at its next save: close it, then import" ] ||
  fail "an import while the strip runs: exit $CODE, [$(cat "$WORK/err")]"
[ "$(sha256sum <"$HOME_DIR/file.base")" = "$base" ] || fail "a refused import changed file.base"
pass "an import is refused in one line naming the folder while a strip runs in it, and changes nothing"
