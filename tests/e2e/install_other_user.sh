#!/usr/bin/env bash
# A PREFIX whose program folder its user could not write (the program saves its collection
# there): refused in one line, before anything is built or made; under sudo, the user is the
# one who called it. The cases need a user of the test's own, made and removed here: as root, or
# through sudo where it asks no password; for anyone else they are skipped (exit 77), saying why.
source "$(dirname "$0")/lib.sh"
SRC=$(cd "$(dirname "$0")/../.." && pwd)

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif sudo -n true 2>/dev/null; then
  as_root() { sudo -n "$@"; }
else
  [ -z "${CI:-}" ] || fail "these cases need root or sudo without a password, and CI has them"
  echo "skipped: making a user of the test's own needs root, or sudo that asks no password"
  exit 77
fi

user=favscripts-t$$
as_root useradd --no-create-home --shell /usr/sbin/nologin "$user" || fail "useradd failed"
# The folder the user owns goes first: the test's own cleanup could not empty it.
trap 'as_root rm -rf "$WORK/theirs"; as_root userdel "$user" 2>/dev/null || true; cleanup' EXIT
chmod 755 "$WORK"
mkdir -p "$WORK/system" "$WORK/theirs"
as_root chown "$user" "$WORK/theirs"
cp "$SRC/scripts/install.sh" "$WORK/install.sh"   # as the user, who could not write build/ either
while IFS='|' read -r who prefix expect; do
  if [ "$who" = sudo ]; then
    # As sudo leaves it for the script: root, called by the user.
    out=$(as_root env SUDO_USER="$user" bash "$WORK/install.sh" "$prefix" 2>&1) && got=0 || got=$?
  else
    out=$(as_root runuser -u "$user" -- bash "$WORK/install.sh" "$prefix" 2>&1) && got=0 || got=$?
  fi
  [ "$got" -ne 0 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && [[ "$out" == *"$expect"* ]] ||
    fail "$who installing into $prefix: exit $got, [$out]"
  [ -z "$(ls -A "$WORK/system")" ] || fail "$who installing into $prefix made $(ls -A "$WORK/system")"
  [ -z "$(as_root ls -A "$WORK/theirs")" ] || fail "$who installing into $prefix made $(as_root ls -A "$WORK/theirs")"
done <<CASES
user|$WORK/system|$WORK/system is not writable by $user
user|$WORK/system/deeper/prefix|$WORK/system is not writable by $user
sudo|$WORK/theirs|run it as $user, without sudo
CASES
pass "a PREFIX its user can't write, or an install under sudo, is refused in one line before anything is made"
