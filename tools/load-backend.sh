#!/usr/bin/env bash
# Load run of the backend service on this machine's loopback only: the service is held to two
# cores, wrk runs on two others. Top-ten reads, then durable score writes, each for a fixed time
# over a fixed number of connections: once flat out, once paced (each connection pauses between
# requests) near the rates we aim at, 20,000 reads/s and 5,000 writes/s. Prints requests per
# second, p50/p99/p99.9 latency and the error count of each run.
#
#   tools/load-backend.sh [build-dir] [seconds] [sqlite|postgresql]   (defaults: build, 10, sqlite)
#
# Needs wrk, curl and taskset (Debian: wrk, curl, util-linux) and a built zelvora-server; with
# postgresql, a throwaway cluster from tools/pg-cluster.sh holds the data (it is not pinned).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
SECONDS_EACH="${2:-10}"
STORE="${3:-sqlite}"
CONNECTIONS=32
SERVER="$BUILD/bin/zelvora-server"
[ -x "$SERVER" ] || { echo "no $SERVER: build the zelvora-server target first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
CORES="$(nproc)"
if ((CORES < 4)); then echo "needs at least 4 cores (2 for the service, 2 for wrk)" >&2; exit 1; fi

WORK="$(mktemp -d -t zv-load-XXXXXX)"
PID=""
cleanup() {
  if [ -n "$PID" ]; then kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; fi
  if [ "$STORE" = postgresql ]; then bash tools/pg-cluster.sh stop "$WORK/cluster" || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

DB="$WORK/load.db"
if [ "$STORE" = postgresql ]; then
  [ "$(id -u)" -eq 0 ] && chmod o+x "$WORK"
  DB="$(bash tools/pg-cluster.sh start "$WORK/cluster")"
fi
taskset -c 0,1 "$SERVER" --listen 127.0.0.1 --port 0 --db "$DB" --threads $((CONNECTIONS * 2)) \
  --log-level warning >"$WORK/server.out" &
PID=$!
for _ in $(seq 50); do grep -q '^port ' "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done
PORT="$(awk '/^port /{print $2}' "$WORK/server.out")"
[ -n "$PORT" ] || { echo "zelvora-server did not start" >&2; exit 1; }
URL="http://127.0.0.1:$PORT"

post() { curl -sf -X POST "$URL$1" -H 'Content-Type: application/json' ${3:+-H "Authorization: Bearer $3"} -d "$2"; }
ticketOf() { sed -n 's/.*"SessionTicket":"\([0-9a-f]*\)".*/\1/p'; }

# A board of 200 players, each with a name and a score; their tickets drive the writes.
: >"$WORK/tickets"
for i in $(seq 200); do
  t="$(post /v1/login/custom-id "{\"TitleId\":\"ZELVO\",\"CustomId\":\"load-$i\",\"CreateAccount\":true}" | ticketOf)"
  post /v1/profile/display-name "{\"TitleId\":\"ZELVO\",\"DisplayName\":\"Pilot $i\"}" "$t" >/dev/null
  post /v1/statistics/update "{\"TitleId\":\"ZELVO\",\"Statistics\":[{\"StatisticName\":\"HighScore\",\"Value\":$((i * 7))}]}" "$t" >/dev/null
  echo "$t" >>"$WORK/tickets"
done

cat >"$WORK/report.lua" <<'LUA'
done = function(summary, latency, requests)
  local errors = summary.errors.connect + summary.errors.read + summary.errors.write
                 + summary.errors.status + summary.errors.timeout
  io.write(string.format("  %d requests in %.1f s: %.0f requests/s\n", summary.requests,
                         summary.duration / 1e6, summary.requests / (summary.duration / 1e6)))
  io.write(string.format("  latency p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms\n",
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000,
                         latency:percentile(99.9) / 1000, latency.max / 1000))
  io.write(string.format("  errors %d (non-2xx %d, connect %d, read %d, write %d, timeout %d)\n", errors,
                         summary.errors.status, summary.errors.connect, summary.errors.read,
                         summary.errors.write, summary.errors.timeout))
end
LUA

cat >"$WORK/read.lua" <<LUA
wrk.method = "POST"
wrk.path = "/v1/leaderboard"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer $(head -1 "$WORK/tickets")"
wrk.body = '{"TitleId":"ZELVO","StatisticName":"HighScore","StartPosition":0,"MaxResultsCount":10}'
dofile("$WORK/report.lua")
LUA

cat >"$WORK/write.lua" <<LUA
local tickets = {}
for line in io.lines("$WORK/tickets") do tickets[#tickets + 1] = line end
local counter = 0
local value = 10000
request = function()
  counter = counter + 1
  value = value + 1
  local ticket = tickets[(counter % #tickets) + 1]
  return wrk.format("POST", "/v1/statistics/update",
    { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. ticket },
    '{"TitleId":"ZELVO","Statistics":[{"StatisticName":"HighScore","Value":' .. value .. '}]}')
end
dofile("$WORK/report.lua")
LUA

WRK_CORES="2,3"
# run TITLE SCRIPT CONNECTIONS PAUSE_MS
run() {
  local script="$2"
  if (($4 > 0)); then
    script="$WORK/paced-$(basename "$2")"
    { cat "$2"; echo "delay = function() return $4 end"; } >"$script"
  fi
  echo "$1 ($3 connections, pause ${4} ms, ${SECONDS_EACH} s, $STORE store, service on cores 0-1):"
  timeout $((SECONDS_EACH + 30)) taskset -c "$WRK_CORES" wrk -t2 -c"$3" -d"${SECONDS_EACH}s" \
    -s "$script" "$URL" | sed -n '/requests in .* s:/,$p'
}
run "top-ten reads, flat out" "$WORK/read.lua" 16 0
run "top-ten reads, paced" "$WORK/read.lua" 32 1
run "score writes, flat out" "$WORK/write.lua" "$CONNECTIONS" 0
run "score writes, paced" "$WORK/write.lua" 16 2
