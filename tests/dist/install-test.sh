#!/usr/bin/env bash
# Installs a build into a temporary prefix and tries what was installed, as a player and an admin
# would: the file list, the desktop entry and metainfo, the icon sizes, the man pages against
# each program's --help, --version, the installed service's health endpoint, the re-player both
# service programs find by themselves (the verifier on a throwaway PostgreSQL cluster), and the
# installed game run headless against that service with its settings.ini in the XDG config folder.
#   install-test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/zelvora-install-XXXXXX")
server_pid=
verifier_pid=
pg_cluster=$(cd "$(dirname "$0")/../.." && pwd)/tools/pg-cluster.sh
cleanup() {
  for pid in $server_pid $verifier_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ ! -d "$root/cluster" ] || bash "$pg_cluster" stop "$root/cluster" >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix=$root/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# --- the file list ---
app=com.zelvora.game
expected=(
  etc/default/zelvora-server
  etc/default/zelvora-verifier
  games/zelvora
  lib/systemd/system/zelvora-server.service
  lib/systemd/system/zelvora-server@.service
  lib/systemd/system/zelvora-verifier@.service
  libexec/zelvora-server/zelvora-replayer
  sbin/zelvora-server
  sbin/zelvora-verifier
  share/applications/$app.desktop
  share/doc/zelvora-server/changelog.gz
  share/doc/zelvora-server/copyright
  share/doc/zelvora/changelog.gz
  share/doc/zelvora/copyright
  share/icons/hicolor/scalable/apps/$app.svg
  share/man/man6/zelvora.6.gz
  share/man/man8/zelvora-server.8.gz
  share/man/man8/zelvora-verifier.8.gz
  share/metainfo/$app.metainfo.xml
)
sizes=(16 22 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$app.png"); done
diff -u <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "the installed files differ from the list above (- expected, + installed)"
[ -x "$prefix/games/zelvora" ] && [ -x "$prefix/sbin/zelvora-server" ] && [ -x "$prefix/sbin/zelvora-verifier" ] ||
  fail "the programs are not executable"
replayer=$prefix/libexec/zelvora-server/zelvora-replayer
[ -x "$replayer" ] || fail "the re-player is not executable"
units=$prefix/lib/systemd/system
for unit in zelvora-server.service zelvora-server@.service zelvora-verifier@.service; do
  program=zelvora-server
  [ "$unit" = zelvora-verifier@.service ] && program=zelvora-verifier
  grep -q "^ExecStart=$prefix/sbin/$program " "$units/$unit" || fail "$unit does not start the installed $program"
  # The address may carry a password: the program reads it from its environment, never argv.
  ! grep '^ExecStart=' "$units/$unit" | grep -q 'ZELVORA_SERVER_DB' || fail "$unit puts the database address on the command line"
  grep -q '^RestartPreventExitStatus=2 3$' "$units/$unit" || fail "$unit restarts on bad options or a newer schema"
  grep -q '^ExecReload=/bin/kill -HUP \$MAINPID$' "$units/$unit" || fail "$unit has no reload by SIGHUP"
  grep -q '^SystemCallFilter=@system-service$' "$units/$unit" || fail "$unit lacks the sandbox"
  ! grep -q '@ZV_' "$units/$unit" || fail "$unit has a placeholder left"
  if command -v systemd-analyze >/dev/null; then
    # Unknown settings and bad lines; the missing programs of a temporary prefix are no fault.
    systemd-analyze verify --man=no "$units/$unit" 2>&1 | grep -v -e 'Command .* is not executable' -e 'not found' \
      -e 'Failed to prepare filename' -e 'Unit .* not found' >"$root/verify.txt" || true
    [ ! -s "$root/verify.txt" ] || { cat "$root/verify.txt" >&2; fail "systemd-analyze verify refused $unit"; }
  fi
done

# --- the desktop entry, the metainfo and the icons ---
desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "desktop-file-validate refused the desktop entry"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app.metainfo.xml" >"$root/appstream.txt" ||
  { cat "$root/appstream.txt" >&2; fail "appstreamcli refused the metainfo"; }
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app.metainfo.xml" || fail "the metainfo's release is not $version"
for size in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png
  # The PNG signature, then IHDR's width and height as 32-bit big-endian numbers.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is $w x $h"
done
grep -q '<svg ' "$prefix/share/icons/hicolor/scalable/apps/$app.svg" || fail "the scalable icon is no SVG"

# --- --version, and every option of --help in the man page ---
out=$("$prefix/games/zelvora" --version) || fail "zelvora --version failed"
[ "$out" = "zelvora $version" ] || fail "zelvora --version says \"$out\", not \"zelvora $version\""
# The service's programs also name the schema they serve and the commit they were built from.
for program in sbin/zelvora-server sbin/zelvora-verifier; do
  name=$(basename "$program")
  out=$("$prefix/$program" --version) || fail "$name --version failed"
  grep -Eq "^$name $version \(schema [0-9]+, commit ([0-9a-f]{12}(-modified)?|unknown)\)$" <<<"$out" ||
    fail "$name --version says \"$out\""
done
[ "$("$prefix/games/zelvora" --headless --version)" = "zelvora $version" ] || fail "zelvora --headless --version"
options_of() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
man_text() { gzip -dc "$1" | sed 's/\\-/-/g'; }
check_man() { # PAGE HELP_TEXT...
  local page=$1 option text
  shift
  text=$(man_text "$page")
  for option in $(printf '%s\n' "$@" | options_of); do
    grep -q -- "$option" <<<"$text" || fail "$(basename "$page") does not describe $option"
  done
}
check_man "$prefix/share/man/man6/zelvora.6.gz" "$("$prefix/games/zelvora" --help)" \
  "$("$prefix/games/zelvora" --headless --help)"
check_man "$prefix/share/man/man8/zelvora-server.8.gz" "$("$prefix/sbin/zelvora-server" --help)"
check_man "$prefix/share/man/man8/zelvora-verifier.8.gz" "$("$prefix/sbin/zelvora-verifier" --help)"
game_page=$(man_text "$prefix/share/man/man6/zelvora.6.gz")
for word in settings.ini XDG_CONFIG_HOME XDG_CACHE_HOME "EXIT STATUS"; do
  grep -q "$word" <<<"$game_page" || fail "zelvora.6 does not mention $word"
done

# --- the installed service ---
"$prefix/sbin/zelvora-server" --port 0 --db "$root/server.db" --log-level debug >"$root/server.out" 2>"$root/server.err" &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^port ' "$root/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$root/server.err" >&2; fail "zelvora-server did not start"; }
  sleep 0.1
done
port=$(awk '/^port /{print $2}' "$root/server.out")
[ -n "$port" ] || fail "zelvora-server printed no port"
# It found the installed re-player by itself, as the packaged units leave it to.
grep -q "listening on .*, runs re-played by $replayer\$" "$root/server.err" ||
  { cat "$root/server.err" >&2; fail "zelvora-server does not re-play runs with the installed re-player"; }
# So does the installed verifier, which shares a PostgreSQL queue.
[ "$(id -u)" -eq 0 ] && chmod o+x "$root" # the cluster runs as another user under root
database=$(bash "$pg_cluster" start "$root/cluster") || fail "the PostgreSQL cluster did not start"
ZELVORA_SERVER_DB=$database "$prefix/sbin/zelvora-verifier" --name installed 2>"$root/verifier.err" &
verifier_pid=$!
for _ in $(seq 100); do
  grep -q "waiting for runs" "$root/verifier.err" && break
  kill -0 "$verifier_pid" 2>/dev/null || { cat "$root/verifier.err" >&2; fail "zelvora-verifier did not start"; }
  sleep 0.1
done
grep -q "verifier installed waiting for runs, re-played by $replayer\$" "$root/verifier.err" ||
  { cat "$root/verifier.err" >&2; fail "zelvora-verifier does not re-play runs with the installed re-player"; }
grep -q "cannot run the re-player" "$root/verifier.err" && { cat "$root/verifier.err" >&2; fail "zelvora-verifier cannot run it"; }
kill -TERM "$verifier_pid"
wait "$verifier_pid" || fail "zelvora-verifier did not stop cleanly on SIGTERM"
verifier_pid=
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
answer=$(cat <&3)
exec 3<&-
grep -q '^HTTP/1.1 200' <<<"$answer" && grep -q '"status": *"ok"' <<<"$answer" ||
  fail "the health endpoint answered: $answer"

# --- the installed game, headless, in the user's own folders ---
home=$root/home
mkdir -p "$home/.config/zelvora"
printf 'backendUrl = http://127.0.0.1:%s\n' "$port" >"$home/.config/zelvora/settings.ini"
summary=$(env -u ZELVORA_DATA_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" \
  "$prefix/games/zelvora" --headless --scene "Main Menu" --seconds 3 2>"$root/game.err") ||
  { cat "$root/game.err" >&2; fail "the installed game's headless run failed"; }
grep -q '"saved":true' <<<"$summary" || fail "the headless run did not save: $summary"
[ -f "$home/.local/share/zelvora/prefs.dat" ] || fail "the store is not in ~/.local/share/zelvora"
grep -q 'POST /v1/login/custom-id 200' "$root/server.err" ||
  fail "the game did not log in at the service that ~/.config/zelvora/settings.ini names"

# --- the installed re-player re-plays what the installed game recorded ---
env -u ZELVORA_DATA_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" \
  "$prefix/games/zelvora" --headless --scene Level --autoplay --seconds 20 --seed 7 --record-run "$root/run.rec" >/dev/null 2>"$root/record.err" || { cat "$root/record.err" >&2; fail "the installed game did not record a run"; }
"$replayer" --headless --verify-replay "$root/run.rec" >"$root/verify.out" 2>&1 ||
  { cat "$root/verify.out" >&2; fail "the installed re-player did not reproduce the installed game's run"; }
echo "install test: the installed game and service work from $prefix"
