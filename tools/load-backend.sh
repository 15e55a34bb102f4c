#!/usr/bin/env bash
# Load run of the backend service on this machine's loopback only: each service process is held
# to two cores of its own (process 1 on cores 0-1, process 2 on 2-3, ...), wrk runs on the next
# two. Top-ten reads, then durable score writes, each for a fixed time
# over a fixed number of connections: once flat out, once paced (each connection pauses between
# requests) near the rates we aim at, 20,000 reads/s and 5,000 writes/s. Prints requests per
# second, p50/p99/p99.9 latency and the error count of each run.
#
#   tools/load-backend.sh [build-dir] [seconds] [sqlite|postgresql] [processes] [faults]
#   (defaults: build, 10, sqlite, 1)
#
# With postgresql, a throwaway cluster from tools/pg-cluster.sh holds the data (it is not
# pinned), and `processes` service processes share one port (--reuse-port) in front of it.
# "faults" then adds the fault runs: account creations under load while the database is stopped
# and started again, and while one service process is killed with SIGKILL; each prints the
# creations the service acknowledged and the accounts found in the database afterwards.
#
# Needs wrk, curl and taskset (Debian: wrk, curl, util-linux) and a built zelvora-server; psql
# (postgresql-client) for the fault runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
SECONDS_EACH="${2:-10}"
STORE="${3:-sqlite}"
PROCESSES="${4:-1}"
FAULTS="${5:-}"
if [ "$STORE" != postgresql ] && { ((PROCESSES > 1)) || [ -n "$FAULTS" ]; }; then
  echo "several processes and the fault runs need the postgresql store" >&2
  exit 2
fi
CONNECTIONS=32
SERVER="$BUILD/bin/zelvora-server"
[ -x "$SERVER" ] || { echo "no $SERVER: build the zelvora-server target first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
CORES="$(nproc)"
if ((CORES < 2 * PROCESSES + 2)); then
  echo "needs $((2 * PROCESSES + 2)) cores (2 per service process, 2 for wrk)" >&2
  exit 1
fi

WORK="$(mktemp -d -t zv-load-XXXXXX)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ "$STORE" = postgresql ]; then bash tools/pg-cluster.sh stop "$WORK/cluster" || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

DB="$WORK/load.db"
if [ "$STORE" = postgresql ]; then
  [ "$(id -u)" -eq 0 ] && chmod o+x "$WORK"
  # Each process keeps up to 32 connections.
  DB="$(PG_MAX_CONNECTIONS=$((PROCESSES * 32 + 20)) bash tools/pg-cluster.sh start "$WORK/cluster")"
fi
# start_server N PORT: one more service process (its log in server-N.err); the first picks the
# port, the others share it.
start_server() {
  local share=()
  ((PROCESSES > 1)) && share=(--reuse-port)
  taskset -c "$((2 * $1 - 2)),$((2 * $1 - 1))" "$SERVER" --listen 127.0.0.1 --port "$2" --db "$DB" --threads $((CONNECTIONS * 2)) \
    --log-level warning "${share[@]}" >"$WORK/server-$1.out" 2>"$WORK/server-$1.err" &
  PIDS+=($!)
  for _ in $(seq 100); do grep -q '^port ' "$WORK/server-$1.out" 2>/dev/null && return; sleep 0.1; done
  echo "zelvora-server $1 did not start" >&2
  cat "$WORK/server-$1.err" >&2
  exit 1
}
start_server 1 0
PORT="$(awk '/^port /{print $2}' "$WORK/server-1.out")"
for n in $(seq 2 "$PROCESSES"); do start_server "$n" "$PORT"; done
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

WRK_CORES="$((2 * PROCESSES)),$((2 * PROCESSES + 1))"
# run TITLE SCRIPT CONNECTIONS PAUSE_MS
run() {
  local script="$2"
  if (($4 > 0)); then
    script="$WORK/paced-$(basename "$2")"
    { cat "$2"; echo "delay = function() return $4 end"; } >"$script"
  fi
  echo "$1 ($3 connections, pause ${4} ms, ${SECONDS_EACH} s, $STORE store, $PROCESSES service process(es), 2 cores each):"
  timeout $((SECONDS_EACH + 30)) taskset -c "$WRK_CORES" wrk -t2 -c"$3" -d"${SECONDS_EACH}s" \
    -s "$script" "$URL" | sed -n '/requests in .* s:/,$p'
}
run "top-ten reads, flat out" "$WORK/read.lua" 16 0
run "top-ten reads, paced" "$WORK/read.lua" 32 1
run "score writes, flat out" "$WORK/write.lua" "$CONNECTIONS" 0
run "score writes, paced" "$WORK/write.lua" 16 2

[ -n "$FAULTS" ] || exit 0

# Fault runs: every request creates an account (a new device), so the accounts in the database
# can be counted against the creations the service answered.
cat >"$WORK/create.lua" <<'LUA'
local threads = {}
local next_id = 0
setup = function(thread)
  next_id = next_id + 1
  thread:set("id", next_id)
  table.insert(threads, thread)
end
init = function() n = 0; created = 0; unavailable = 0; other = 0 end
local run = os.time()
request = function()
  n = n + 1
  return wrk.format("POST", "/v1/login/custom-id", { ["Content-Type"] = "application/json" },
    '{"TitleId":"ZELVO","CustomId":"fault-' .. run .. '-' .. id .. '-' .. n .. '","CreateAccount":true}')
end
response = function(status, headers, body)
  if status == 200 and body:find('"NewlyCreated":true', 1, true) then created = created + 1
  elseif status == 503 and body:find('"code":"Unavailable"', 1, true) then unavailable = unavailable + 1
  else other = other + 1 end
end
done = function(summary, latency, requests)
  local c, u, o = 0, 0, 0
  for _, t in ipairs(threads) do c = c + t:get("created"); u = u + t:get("unavailable"); o = o + t:get("other") end
  io.write(string.format("  answered 200 (acknowledged creations) %d, 503 Unavailable %d, other status %d; " ..
                         "connection errors %d, timeouts %d\n", c, u, o,
                         summary.errors.connect + summary.errors.read + summary.errors.write,
                         summary.errors.timeout))
end
LUA

accounts() {
  for _ in $(seq 50); do psql "$DB" -Atc "SELECT count(*) FROM device_logins" 2>/dev/null && return; sleep 0.2; done
  echo "the database did not come back" >&2
  exit 1
}
# fault TITLE ACTION: creations for SECONDS_EACH s with ACTION run a third of the way in.
fault() {
  local before after acked
  before="$(accounts)"
  echo "$1 (16 connections, ${SECONDS_EACH} s, $PROCESSES service process(es)):"
  timeout $((SECONDS_EACH + 30)) taskset -c "$WRK_CORES" wrk -t2 -c16 -d"${SECONDS_EACH}s" --timeout 10s \
    -s "$WORK/create.lua" "$URL" >"$WORK/fault.out" &
  local wrk_pid=$!
  sleep $((SECONDS_EACH / 3))
  "$2"
  wait "$wrk_pid"
  sed -n '/answered 200/p' "$WORK/fault.out"
  after="$(accounts)"
  acked="$(sed -n 's/.*acknowledged creations) \([0-9]*\).*/\1/p' "$WORK/fault.out")"
  echo "  acknowledged creations ${acked:-?}, accounts found afterwards $((after - before))"
}
outage() {
  bash tools/pg-cluster.sh stop "$WORK/cluster"
  sleep $((SECONDS_EACH / 3))
  bash tools/pg-cluster.sh start "$WORK/cluster" >/dev/null
}
kill_one() {
  local last=$((${#PIDS[@]} - 1))
  kill -9 "${PIDS[$last]}"
  wait "${PIDS[$last]}" 2>/dev/null || true
  unset "PIDS[$last]"
}
fault "database stopped and started again under account creations" outage
if ((PROCESSES > 1)); then
  fault "one service process killed with SIGKILL under account creations" kill_one
fi
echo "causes of the 503 answers the service logged (at most one line a second per process):"
cat "$WORK"/server-*.err | grep -h "answering 503" | sed 's/.*answering 503: //' | cut -c1-100 | sort | uniq -c || true
