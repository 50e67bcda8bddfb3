#!/usr/bin/env bash
# favscripts.exe's saves under wine where others plant files: a file.base, export file or path.txt
# that is a link has the file it points to replaced and the link kept; names a save may pick for
# its new file, planted as links to a file elsewhere, are never written through nor removed; the
# program's own folder with a character the code page lacks gets no path.txt in a look-alike
# folder; a disk that fills during the write gives the system's error; another user's file under a
# leftover's name is kept. Links are the Linux ones, made here in folders wine reaches as Z:.
source "$(dirname "$0")/../e2e/lib.sh"
EXE=$APP
PROBE=${2:?usage: $0 favscripts.exe folder_probe.exe [root]}
# "root": only the cases that need root (another user's file, a mount), skipped (77) without it.
MODE=${3:-}
if [ "$MODE" = root ] && [ "$(id -u)" != 0 ]; then
  echo "skipped: another user's planted leftover (a chown) and the full disk (a tmpfs mount) need root"
  exit 77
fi
INPUT=$(dirname "$0")/exported.txt
export WINEPREFIX=${WINEPREFIX:?set by the test} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
printf '#!/bin/sh\nLANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 exec wine "$@"\n' >"$WORK/wine-ru"
chmod +x "$WORK/wine-ru"
run() {  # folder command...: sets CODE and ERR
  local dir=$1; shift
  CODE=0
  (cd "$dir" && "$WORK/wine-ru" "$@") </dev/null >"$WORK/out" 2>"$WORK/err.raw" || CODE=$?
  ERR=$(tr -d '\r' <"$WORK/err.raw")
}
"$WORK/wine-ru" cmd /c exit >/dev/null 2>&1 </dev/null || true

every_users_cases() {
  # What an import of the input saves, made where nothing is planted.
  mkdir "$WORK/plain"
  run "$WORK/plain" "$EXE" --import "$INPUT"
  [ "$CODE" = 0 ] || fail "plain import: exit $CODE [$ERR]"
  imported=$(sha256sum <"$WORK/plain/file.base")

  # 1. The user's links: file.base, the export file, path.txt, each pointing into another folder.
  mkdir "$WORK/links" "$WORK/elsewhere"
  make_base "1:old=one"
  cp "$HOME_DIR/file.base" "$WORK/elsewhere/file.base"
  ln -s "$WORK/elsewhere/file.base" "$WORK/links/file.base"
  run "$WORK/links" "$EXE" --import "$INPUT"
  [ "$CODE" = 0 ] || fail "import through a link: exit $CODE [$ERR]"
  [ -L "$WORK/links/file.base" ] || fail "import through a link: the link was replaced by a file"
  [ "$(sha256sum <"$WORK/elsewhere/file.base")" = "$imported" ] ||
    fail "import through a link: the file it points to does not hold the import"
  echo old >"$WORK/elsewhere/out.txt"
  ln -s "$WORK/elsewhere/out.txt" "$WORK/links/out.txt"
  run "$WORK/links" "$EXE" --export out.txt
  [ "$CODE" = 0 ] || fail "export through a link: exit $CODE [$ERR]"
  [ -L "$WORK/links/out.txt" ] && cmp -s "$WORK/elsewhere/out.txt" "$INPUT" ||
    fail "export through a link: link kept $([ -L "$WORK/links/out.txt" ] && echo yes || echo no), target $(head -c 40 "$WORK/elsewhere/out.txt" 2>&1)"
  [ "$(ls "$WORK/elsewhere" | sort | tr '\n' ' ')" = "file.base out.txt " ] ||
    fail "the other folder holds $(ls "$WORK/elsewhere")"
  # "Путь проги" as the probe makes it: path.txt beside the program, here a link.
  mkdir "$WORK/prog"
  cp "$PROBE" "$WORK/prog/probe.exe"
  : >"$WORK/elsewhere/path.txt"
  ln -s "$WORK/elsewhere/path.txt" "$WORK/prog/path.txt"
  run "$WORK/prog" "$WORK/prog/probe.exe"
  [ "$(tr -d '\r' <"$WORK/out" | tail -1)" = written ] || fail "path.txt through a link: $(cat "$WORK/out") [$ERR]"
  [ -L "$WORK/prog/path.txt" ] && [ "$(cat "$WORK/elsewhere/path.txt")" = $'/bin/sh\r' ] ||
    fail "path.txt through a link: link kept $([ -L "$WORK/prog/path.txt" ] && echo yes || echo no), target [$(cat "$WORK/elsewhere/path.txt")]"

  # 2. Every name an import by one of wine's small process ids may pick, planted as a hard link or
  # a symbolic link to a file outside the folder.
  for kind in hard symbolic; do
    mkdir "$WORK/planted-$kind"
    echo precious >"$WORK/precious-$kind"
    opt=$([ $kind = symbolic ] && echo -s || true)
    for n in $(seq 0 4 8000); do ln $opt "$WORK/precious-$kind" "$WORK/planted-$kind/file.base.new-$n-3908700"; done
    run "$WORK/planted-$kind" "$EXE" --import "$INPUT"
    [ "$CODE" = 0 ] || fail "import among planted $kind links: exit $CODE [$ERR]"
    [ "$(cat "$WORK/precious-$kind")" = precious ] || fail "a planted $kind link was written through"
    [ "$(sha256sum <"$WORK/planted-$kind/file.base")" = "$imported" ] && [ ! -L "$WORK/planted-$kind/file.base" ] &&
      [ "$(stat -c %h "$WORK/planted-$kind/file.base")" = 1 ] || fail "among planted $kind links: file.base is not the import alone"
    left=$(ls "$WORK/planted-$kind" | grep -c '^file\.base\.new-' || true)
    [ "$left" = 2001 ] || fail "among planted $kind links: $left of the 2001 planted names are left"
  done

  # 3. The program in a folder whose name Windows-1251 lacks a character of, beside a look-alike.
  mkdir "$WORK/Xé" "$WORK/Xe"
  cp "$PROBE" "$WORK/Xé/probe.exe"
  run "$WORK/Xé" "$WORK/Xé/probe.exe"
  [ "$(tr -d '\r' <"$WORK/out" | tail -1)" = refused ] || fail "program in Xé: $(cat "$WORK/out") [$ERR]"
  [ -z "$(ls -A "$WORK/Xe")" ] && [ ! -e "$WORK/Xé/path.txt" ] || fail "program in Xé: $(ls -A "$WORK/Xe" "$WORK/Xé")"
  mkdir "$WORK/Юля"
  cp "$PROBE" "$WORK/Юля/probe.exe"
  run "$WORK/Юля" "$WORK/Юля/probe.exe"
  [ "$(tr -d '\r' <"$WORK/out" | tail -1)" = written ] && [ "$(cat "$WORK/Юля/path.txt")" = $'/bin/sh\r' ] ||
    fail "program in Юля: $(cat "$WORK/out") [$ERR]"
}

# Cases that need root: another user's file (a chown), a mount.
root_cases() {
  # Leftovers of a writer that is gone, of the right size and one name: removed when they are the
  # user's, kept when another user's. Beside a file.base: where it is missing, the sweep keeps
  # every leftover, which may be the only copy of it.
  mkdir "$WORK/owners"
  head -c 3908700 /dev/zero >"$WORK/owners/file.base"
  for n in 4000000 4000004; do head -c 3908700 /dev/zero >"$WORK/owners/file.base.new-$n-3908700"; done
  chown nobody "$WORK/owners/file.base.new-4000000-3908700"
  run "$WORK/owners" "$EXE" --import "$INPUT"
  [ "$CODE" = 0 ] || fail "import beside leftovers: exit $CODE [$ERR]"
  [ "$(ls "$WORK/owners" | tr '\n' ' ')" = "file.base file.base.new-4000000-3908700 " ] ||
    fail "beside another user's and the user's own leftover: $(ls "$WORK/owners")"

  # 4. A disk that fills while the new file is written: a small tmpfs.
  mkdir "$WORK/small"
  mount -t tmpfs -o size=6m tmpfs "$WORK/small"
  trap 'umount "$WORK/small" 2>/dev/null || true; wineserver -k 2>/dev/null || true; cleanup' EXIT
  run "$WORK/small" "$EXE" --import "$INPUT"
  [ "$CODE" = 0 ] || fail "import into the small disk: exit $CODE [$ERR]"
  base=$(sha256sum <"$WORK/small/file.base")
  dd if=/dev/zero of="$WORK/small/fill" bs=1k count=$(($(df -k "$WORK/small" | tail -1 | awk '{print $4}') - 150)) 2>/dev/null
  run "$WORK/small" "$EXE" --import "$INPUT"
  [ "$CODE" = 1 ] || fail "import into the full disk: exit $CODE [$ERR]"
  [[ "$ERR" == *"(writing the new file: "?*")"* ]] || fail "full disk: no system error in [$ERR]"
  [ "$(sha256sum <"$WORK/small/file.base")" = "$base" ] && [ "$(ls "$WORK/small" | tr '\n' ' ')" = "file.base fill " ] ||
    fail "full disk: $(ls "$WORK/small")"
  umount "$WORK/small"
}

if [ "$MODE" = root ]; then root_cases; else every_users_cases; fi
echo "save under wine: all cases passed"
