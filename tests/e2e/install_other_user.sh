#!/usr/bin/env bash
# A PREFIX whose program folder its user could not write (the program saves its collection
# there), or where another user could replace the program (a folder of theirs, or one they may
# write to, on the way): refused in one line that names the folder, before anything is built or
# made; under sudo, the user is the one who called it. The cases need users of the test's own,
# made and removed here: as root, or through sudo where it asks no password; for anyone else
# they are skipped (exit 77), saying why. Uninstalling from a PREFIX where another user could have
# planted a record of what to remove, or a link, is refused the same way, before anything goes.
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

user=favscripts-t$$ other=favscripts-o$$
as_root useradd --no-create-home --shell /usr/sbin/nologin "$user" || fail "useradd failed"
as_root useradd --no-create-home --shell /usr/sbin/nologin "$other" || { as_root userdel "$user"; fail "useradd failed"; }
# The folders the users own go first: the test's own cleanup could not empty them.
trap 'as_root rm -rf "$WORK"/*; as_root userdel "$user" 2>/dev/null || true; as_root userdel "$other" 2>/dev/null || true; cleanup' EXIT
chmod 755 "$WORK"
mkdir -p "$WORK/system" "$WORK/theirs"
as_root chown "$user" "$WORK/theirs"
# The other user's: a PREFIX laid out for a victim (all writable by anyone), a folder anyone may
# write to, and one only they may. Root's: one anyone may add to (sticky, as /tmp). The user's
# own: a folder in each of the other user's, one that links its bin into the shared PREFIX, and
# two that others may write to.
mkdir -p "$WORK/shared/pfx/share/favscripts" "$WORK/shared/pfx/bin" "$WORK/open" "$WORK/closed/mine" "$WORK/sticky" \
  "$WORK/linked/pfx" "$WORK/loose" "$WORK/group"
as_root chown -R "$other" "$WORK/shared" "$WORK/open" "$WORK/closed"
as_root chown -R "$user" "$WORK/closed/mine" "$WORK/linked" "$WORK/loose" "$WORK/group"
as_root chmod -R 777 "$WORK/shared" "$WORK/open" "$WORK/loose"
as_root chmod 755 "$WORK/closed" "$WORK/closed/mine" "$WORK/linked" "$WORK/linked/pfx"
as_root chmod 1777 "$WORK/sticky"
as_root chmod 775 "$WORK/group"
as_root runuser -u "$user" -- sh -ec "umask 022; mkdir '$WORK/open/mine'; ln -s '$WORK/shared/pfx/bin' '$WORK/linked/pfx/bin'"
# A PREFIX of the other user's laid out as an install (not one its user may write), its launcher's
# folder a link to the user's own bin, which holds the user's own launcher; a record planted in
# the shared PREFIX, naming a menu entry of its name in a folder of the user's.
mkdir -p "$WORK/victim/bin" "$WORK/victim/applications" "$WORK/planted/share/favscripts"
touch "$WORK/victim/bin/favscripts" "$WORK/planted/share/favscripts/favscripts" "$WORK/shared/pfx/share/favscripts/favscripts" \
  "$WORK/shared/pfx/bin/favscripts"
ln -s "$WORK/victim/bin" "$WORK/planted/bin"
shared_id=favscripts-$(printf '%s' "$WORK/shared/pfx" | sha256sum | cut -c1-12)
touch "$WORK/victim/applications/$shared_id.desktop"
printf '%s\n' "$WORK/victim/applications/$shared_id.desktop" "$WORK/victim/applications/" "$WORK/victim/bin/favscripts" \
  >"$WORK/shared/pfx/share/favscripts/installed.txt"
printf '%s\n' "$WORK/victim/bin/favscripts" >"$WORK/planted/share/favscripts/installed.txt"
as_root chown -R "$user" "$WORK/victim"
as_root chown -R "$other" "$WORK/planted" "$WORK/shared"
as_root chmod -R 777 "$WORK/shared"
as_root chmod 755 "$WORK/victim" "$WORK/planted" "$WORK/planted/share" "$WORK/planted/share/favscripts"
before=$(as_root find "$WORK" -path "$WORK/scripts" -prune -o -print | sort)
# As the user, who could not write build/ either.
mkdir -p "$WORK/scripts"
cp "$SRC/scripts/install.sh" "$SRC/scripts/uninstall.sh" "$SRC/scripts/install-common.sh" "$WORK/scripts/"
while IFS='|' read -r who prefix expect; do
  if [ "$who" = sudo ]; then
    # As sudo leaves it for the script: root, called by the user.
    out=$(as_root env SUDO_USER="$user" bash "$WORK/scripts/install.sh" "$prefix" 2>&1) && got=0 || got=$?
  else
    out=$(as_root runuser -u "$user" -- bash "$WORK/scripts/$who.sh" "$prefix" 2>&1) && got=0 || got=$?
  fi
  [ "$got" -ne 0 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && [ "$out" = "${who/sudo/install}.sh: $expect" ] ||
    fail "$who for $prefix: exit $got, [$out]"
  after=$(as_root find "$WORK" -path "$WORK/scripts" -prune -o -print | sort)
  [ "$after" = "$before" ] || fail "$who for $prefix changed $(diff <(echo "$before") <(echo "$after"))"
done <<CASES
install|$WORK/system|$WORK/system is not writable by $user: choose a PREFIX of yours (the program folder holds the collection and must be writable by its user)
install|$WORK/system/deeper/prefix|$WORK/system is not writable by $user: choose a PREFIX of yours (the program folder holds the collection and must be writable by its user)
sudo|$WORK/theirs|run it as $user, without sudo: the program folder must be $user's to write (it holds the collection)
install|$WORK/shared/pfx|$WORK/shared/pfx/share/favscripts may be written by other users (mode 777), so another user could replace the program there: choose a PREFIX of yours
install|$WORK/shared/pfx/new|$WORK/shared/pfx may be written by other users (mode 777), so another user could replace the program there: choose a PREFIX of yours
install|$WORK/open/mine|$WORK/open may be written by other users (mode 777), so another user could replace the program there: choose a PREFIX of yours
install|$WORK/closed/mine|$WORK/closed is $other's, not $user's, so another user could replace the program there: choose a PREFIX of yours
install|$WORK/linked/pfx|$WORK/shared/pfx/bin may be written by other users (mode 777), so another user could replace the program there: choose a PREFIX of yours
install|$WORK/sticky/new|$WORK/sticky may be written by other users (mode 1777), so another user could replace the program there: choose a PREFIX of yours
install|$WORK/loose|$WORK/loose may be written by other users (mode 777), so another user could replace the program there: choose a PREFIX of yours
install|$WORK/group/pfx|$WORK/group may be written by other users (mode 775), so another user could replace the program there: choose a PREFIX of yours
uninstall|$WORK/shared/pfx|$WORK/shared/pfx/share/favscripts may be written by other users (mode 777), so another user could have put there what it would remove: nothing removed
uninstall|$WORK/linked/pfx|$WORK/shared/pfx/bin may be written by other users (mode 777), so another user could have put there what it would remove: nothing removed
uninstall|$WORK/planted|$WORK/planted/share/favscripts is not writable by $user: nothing removed
CASES
pass "a PREFIX its user can't write, or where another user could replace the program, or an install under sudo, is refused in one line naming the folder, before anything is made"
pass "an uninstall where another user could have planted a record or a link is refused in one line, before anything is removed"
