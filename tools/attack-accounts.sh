#!/usr/bin/env bash
# The accounts of a running zelvora-server as an attacker tries them, on this machine's loopback
# only, against the program at the interactive Argon2id cost:
#   1. 40 wrong logins for one address at once from one source: how many passwords the service
#      checked (answers 401) and how many it refused before hashing (429); then the owner's
#      right password from another source;
#   2. 300 recovery requests for one address at once: how many mails were written;
#   3. recovery answer times, known against unknown addresses, interleaved: median and p90 of
#      curl's time from sending the request to the first byte of the answer.
# Each source is a loopback address of its own (127.1.x.y), as another machine would be.
#
#   tools/attack-accounts.sh [build-dir] [sqlite|postgresql] [timed-requests]
#   (defaults: build, sqlite, 300 of each kind)
#
# Needs curl (Debian: curl) and a built zelvora-server.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
STORE="${2:-sqlite}"
TIMED="${3:-300}"
SERVER="$BUILD/bin/zelvora-server"
[ -x "$SERVER" ] || { echo "no $SERVER: build the zelvora-server target first" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing (apt-get install curl)" >&2; exit 1; }

WORK="$(mktemp -d -t zv-attack-XXXXXX)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  if [ "$STORE" = postgresql ]; then bash tools/pg-cluster.sh stop "$WORK/cluster" || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

DB="$WORK/attack.db"
if [ "$STORE" = postgresql ]; then
  [ "$(id -u)" -eq 0 ] && chmod o+x "$WORK"
  DB="$(bash tools/pg-cluster.sh start "$WORK/cluster")"
fi
"$SERVER" --listen 127.0.0.1 --port 0 --db "$DB" --threads 64 >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER_PID=$!
for _ in $(seq 100); do grep -q '^port ' "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done
PORT="$(awk '/^port /{print $2}' "$WORK/server.out")"
[ -n "$PORT" ] || { echo "zelvora-server did not start" >&2; cat "$WORK/server.err" >&2; exit 1; }
URL="http://127.0.0.1:$PORT"

# post SOURCE PATH BODY: prints the status and curl's time to the first byte in ms.
post() {
  curl -s -o /dev/null --interface "$1" -X POST "$URL$2" -H 'Content-Type: application/json' -d "$3" \
    -w '%{http_code} %{time_pretransfer} %{time_starttransfer}\n' |
    awk '{printf "%s %.3f\n", $1, ($3 - $2) * 1000}'
}
# source N: the Nth loopback source, 127.1.0.1 and on.
source_of() { echo "127.1.$(($1 / 250)).$(($1 % 250 + 1))"; }
statuses() { awk '{n[$1]++} END {for (s in n) printf " %s: %d", s, n[s]; print ""}'; }

echo "== 40 wrong logins for one address at once, one source ($STORE)"
post 127.0.0.1 /v1/register '{"TitleId":"ZELVO","Email":"owner@example.com","Password":"right-password"}' >/dev/null
PIDS=()
for _ in $(seq 40); do
  post 127.0.0.1 /v1/login/email '{"TitleId":"ZELVO","Email":"owner@example.com","Password":"a-guess"}' &
  PIDS+=($!)
done >"$WORK/guesses"
wait "${PIDS[@]}"
echo "  answers:$(statuses <"$WORK/guesses") (each 401 is a password checked)"
echo "  owner from another source: $(post 127.0.0.2 /v1/login/email \
  '{"TitleId":"ZELVO","Email":"owner@example.com","Password":"right-password"}' | cut -d' ' -f1)"

echo "== 300 recovery requests for one address at once"
before="$(grep -c 'recovery mail queued' "$WORK/server.err" || true)"
PIDS=()
for i in $(seq 300); do
  post "$(source_of "$i")" /v1/account/recovery '{"TitleId":"ZLVRC","Email":"owner@example.com"}' &
  PIDS+=($!)
done >"$WORK/flood"
wait "${PIDS[@]}"
after="$(grep -c 'recovery mail queued' "$WORK/server.err" || true)"
echo "  answers:$(statuses <"$WORK/flood"); mails written: $((after - before))"

echo "== recovery answer times, $TIMED known and $TIMED unknown addresses, interleaved"
# Each known address may have 3 mails an hour and each source 20 requests: enough accounts
# and sources that no timed request is refused.
ACCOUNTS=$(((TIMED + 2) / 3))
for a in $(seq 0 $((ACCOUNTS - 1))); do
  post 127.0.0.1 /v1/register "{\"TitleId\":\"ZELVO\",\"Email\":\"known$a@example.com\",\"Password\":\"secret-$a\"}" >/dev/null
done
: >"$WORK/known"
: >"$WORK/unknown"
for i in $(seq 0 $((TIMED - 1))); do
  src="$(source_of $((1000 + i / 10)))"
  post "$src" /v1/account/recovery "{\"TitleId\":\"ZLVRC\",\"Email\":\"known$((i / 3))@example.com\"}" >>"$WORK/known"
  post "$src" /v1/account/recovery "{\"TitleId\":\"ZLVRC\",\"Email\":\"nobody$i@example.com\"}" >>"$WORK/unknown"
done
for kind in known unknown; do
  sort -n -k2 "$WORK/$kind" | awk -v kind="$kind" '
    {t[NR] = $2; if ($1 != 200) bad++}
    END {printf "  %-7s median %.3f ms, p90 %.3f ms, not 200: %d\n", kind, t[int(NR * 0.5) + 1],
         t[int(NR * 0.9) + 1], bad}'
done
