#!/usr/bin/env bash
# The collection as text with the real program: exported while a strip runs; an import refused
# while it runs and leaving the base as it was; taken once it is closed, and what the next strip
# shows.
source "$(dirname "$0")/lib.sh"

start_x
make_base "1:hello=echo one||echo two" "300:последний=строка"
unset QT_QPA_PLATFORM
start_app
wait_state "$STRIP" IsViewable || fail "strip not mapped"

cd "$HOME_DIR"
"$APP" --export - >"$WORK/exported.txt" || fail "export while a strip runs exits $?"
grep -qx "=== 1 hello" "$WORK/exported.txt" || fail "export lacks slot 1: $(cat "$WORK/exported.txt")"
grep -qx "=== 300 последний" "$WORK/exported.txt" || fail "export lacks slot 300 in UTF-8"
pass "a running strip's collection exports as text"

sed 's/^echo one$/echo imported/' "$WORK/exported.txt" >"$WORK/edited.txt"
before=$(sha256sum file.base)
code=0
"$APP" --import "$WORK/edited.txt" 2>"$WORK/import.err" || code=$?
[ "$code" -eq 1 ] || fail "import while a strip runs exits $code, not 1"
grep -qxF "favscripts: a strip is running in $(pwd -P) and would overwrite the import at its next save: close it, then import" "$WORK/import.err" || fail "import says: $(cat "$WORK/import.err")"
[ "$(wc -l <"$WORK/import.err")" -eq 1 ] || fail "import's refusal is not one line"
[ "$(sha256sum file.base)" = "$before" ] || fail "a refused import changed file.base"
pass "an import is refused in one line while a strip runs, and changes nothing"

kill "$APID"
wait_exit || fail "the strip did not end"
"$APP" --import - <"$WORK/edited.txt" || fail "import after the strip ended exits $?"
"$APP" --export - | cmp -s - "$WORK/edited.txt" || fail "the imported collection exports differently"
pass "once the strip is closed the import replaces file.base"

start_app
wait_state "$STRIP" IsViewable || fail "strip not mapped"
MH=$(menu_height "$STRIP" 124)
view=$(view_after_typing he)
[ "$view" = $'echo imported\necho two' ] || fail "the next strip shows [$view]"
pass "the next strip shows the imported collection"
