#!/usr/bin/env bash
# Load run of the backend service on this machine's loopback only. Every part has cores of its
# own (taskset): service process 1 on cores 0-1 (process 2 on 2-3, ...), then wrk on two cores,
# the connection crowd on one, the health probe on one, and with postgresql the database's
# cluster on two more. Runs, side by side in one go:
#
#   - the yardstick: a bare thread-per-connection server (zelvora-reference-http, cpp-httplib)
#     answering a fixed top-ten body, with the service's thread settings on the service's two
#     cores: top-ten reads flat out and paced;
#   - the service: top-ten reads, then durable score writes, each flat out and paced (each
#     connection pauses between requests) near the rates we aim at, 20,000 reads/s and 5,000
#     writes/s;
#   - the service under a crowd: the same flat-out reads while zelvora-hold-connections keeps
#     10,000 idle and 1,000 slow-header connections open, with a health probe (one connection,
#     a request every 10 ms) beside them.
#
# Each run prints requests per second, p50/p99/p99.9 latency, the error count, and the cores
# the service and PostgreSQL used meanwhile (CPU seconds over the run's seconds).
#
#   [ROUNDS=N] [PROXY=haproxy] [PARTS="..."] [SERVER_OPTIONS="..."] tools/load-backend.sh [build-dir] [seconds]
#       [sqlite|postgresql] [processes] [faults]
#   (defaults: build, 10, sqlite, 1; ROUNDS repeats the yardstick's turns, default 1, and the
#   medians of the rounds close the output)
#
# With postgresql, a throwaway cluster from tools/pg-cluster.sh holds the data, on its own two
# cores, and `processes` service processes share one port (--reuse-port) in front of it. With
# PROXY=haproxy, each process has a port of its own and Debian's haproxy (two threads on two
# cores of its own) spreads the connections over them, speaking the PROXY protocol v2 to them
# (--trusted-proxy 127.0.0.1 --proxy-protocol), as deployed; the service's runs go through it.
# PARTS picks the runs: any of "yardstick writes crowd" (default all three). SERVER_OPTIONS are
# given to every service process (say --board-cache-seconds 0); READ_CONNECTIONS sets the flat-out
# reads' connections (default 16).
#
# The board is filled with 200 named players' scores straight in the database (scores reach it
# only through verified runs otherwise), so that the top ten read is ten rows.
# "faults" then adds the fault runs: account creations under load while the database is stopped
# and started again, and while one service process is killed with SIGKILL; each prints the
# creations the service acknowledged and the accounts found in the database afterwards.
#
# Needs wrk, curl and taskset (Debian: wrk, curl, util-linux) and a build with ZV_BENCH (the
# zelvora-server, zelvora-reference-http and zelvora-hold-connections targets); psql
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
READS="${READ_CONNECTIONS:-16}" # the flat-out reads' connections
THREADS=$((CONNECTIONS * 2))
IDLE=10000
SLOW=1000
SERVER="$BUILD/bin/zelvora-server"
REFERENCE="$BUILD/bin/zelvora-reference-http"
CROWD="$BUILD/bin/zelvora-hold-connections"
for program in "$SERVER" "$REFERENCE" "$CROWD"; do
  [ -x "$program" ] || { echo "no $program: build with -DZV_BENCH=ON first" >&2; exit 1; }
done
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
PROXY="${PROXY:-}"
PARTS="${PARTS:-yardstick writes crowd}"
part() { [[ " $PARTS " == *" $1 "* ]]; }
if [ -n "$PROXY" ] && [ "$PROXY" != haproxy ]; then echo "PROXY=haproxy or nothing" >&2; exit 2; fi
[ -z "$PROXY" ] || command -v haproxy >/dev/null || { echo "haproxy is missing (apt-get install haproxy)" >&2; exit 1; }
CORES="$(nproc)"
NEEDED=$((2 * PROCESSES + 4))
[ "$STORE" = postgresql ] && NEEDED=$((NEEDED + 2))
[ -n "$PROXY" ] && NEEDED=$((NEEDED + 2))
if ((CORES < NEEDED)); then
  echo "needs $NEEDED cores (2 per service process, 2 for wrk, 1 crowd, 1 probe, 2 for PostgreSQL, 2 for haproxy)" >&2
  exit 1
fi
WRK_CORES="$((2 * PROCESSES)),$((2 * PROCESSES + 1))"
CROWD_CORE="$((2 * PROCESSES + 2))"
PROBE_CORE="$((2 * PROCESSES + 3))"
export PG_CORES="$((2 * PROCESSES + 4)),$((2 * PROCESSES + 5))" # read by tools/pg-cluster.sh
PROXY_CORES="$((NEEDED - 2)),$((NEEDED - 1))"

WORK="$(mktemp -d -t zv-load-XXXXXX)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}" ${REFERENCE_PID:-} ${HAPROXY_PID:-}; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ "$STORE" = postgresql ]; then bash tools/pg-cluster.sh stop "$WORK/cluster" || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

DB="$WORK/load.db"
if [ "$STORE" = postgresql ]; then
  [ "$(id -u)" -eq 0 ] && chmod o+x "$WORK"
  # Each process keeps up to 16 connections (--db-pool).
  DB="$(PG_MAX_CONNECTIONS=$((PROCESSES * 16 + 20)) bash tools/pg-cluster.sh start "$WORK/cluster")"
fi
# start_server N PORT: one more service process (its log in server-N.err); the first picks the
# port, the others share it.
start_server() {
  local share=()
  if [ -n "$PROXY" ]; then
    share=(--trusted-proxy 127.0.0.1 --proxy-protocol)
  elif ((PROCESSES > 1)); then
    share=(--reuse-port)
  fi
  ZELVORA_SERVER_DB="$DB" taskset -c "$((2 * $1 - 2)),$((2 * $1 - 1))" "$SERVER" --listen 127.0.0.1 --port "$2" \
    --threads "$THREADS" --accounts-per-source-hour 0 --log-level warning "${share[@]}" ${SERVER_OPTIONS:-} >"$WORK/server-$1.out" 2>"$WORK/server-$1.err" &
  PIDS+=($!)
  for _ in $(seq 100); do grep -q '^port ' "$WORK/server-$1.out" 2>/dev/null && return; sleep 0.1; done
  echo "zelvora-server $1 did not start" >&2
  cat "$WORK/server-$1.err" >&2
  exit 1
}
start_server 1 0
PORT="$(awk '/^port /{print $2}' "$WORK/server-1.out")"
if [ -n "$PROXY" ]; then
  for n in $(seq 2 "$PROCESSES"); do start_server "$n" 0; done
  PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  {
    # Two open files a proxied connection, within the limit haproxy may raise its own to.
    printf 'global\n    nbthread 2\n    maxconn %s\ndefaults\n    mode http\n    timeout connect 2s\n' \
      "$((($(ulimit -Hn) - 200) / 2))"
    printf '    timeout client 30s\n    timeout server 30s\n    retries 3\n    option redispatch\n'
    printf 'frontend players\n    bind 127.0.0.1:%s\n    default_backend zelvora\n' "$PORT"
    printf 'backend zelvora\n    balance roundrobin\n    option httpchk GET /v1/ready\n'
    printf '    default-server check inter 1s send-proxy-v2 maxconn 4000\n'
    for n in $(seq "$PROCESSES"); do
      printf '    server s%s 127.0.0.1:%s\n' "$n" "$(awk '/^port /{print $2}' "$WORK/server-$n.out")"
    done
  } >"$WORK/haproxy.cfg"
  taskset -c "$PROXY_CORES" haproxy -db -f "$WORK/haproxy.cfg" >"$WORK/haproxy.log" 2>&1 &
  HAPROXY_PID=$!
  for _ in $(seq 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$PORT/v1/ready")" = 200 ] && break
    sleep 0.1
  done
else
  for n in $(seq 2 "$PROCESSES"); do start_server "$n" "$PORT"; done
fi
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
# The claims onto the board, straight in the database; a name change then clears the pages kept.
fill_board="INSERT INTO statistics (player_id, name, value, reached) SELECT player_id, name, value, reached FROM claims"
if [ "$STORE" = postgresql ]; then
  psql "$DB" -qc "$fill_board"
else
  python3 -c 'import sqlite3, sys; db = sqlite3.connect(sys.argv[1]); db.execute(sys.argv[2]); db.commit()' "$DB" "$fill_board"
fi
post /v1/profile/display-name '{"TitleId":"ZELVO","DisplayName":"Pilot 1"}' "$(head -1 "$WORK/tickets")" >/dev/null
sleep 1.1 # PostgreSQL: every process's kept page is older than a second
READ_BODY='{"TitleId":"ZELVO","StatisticName":"HighScore","StartPosition":0,"MaxResultsCount":10}'
post /v1/leaderboard "$READ_BODY" "$(head -1 "$WORK/tickets")" >"$WORK/top-ten.json"
grep -q '"Position":9' "$WORK/top-ten.json" || { echo "the board is not full: $(cat "$WORK/top-ten.json")" >&2; exit 1; }

# The yardstick, on the first service process's cores with its thread settings.
taskset -c 0,1 "$REFERENCE" --threads "$THREADS" --body "$WORK/top-ten.json" >"$WORK/reference.out" &
REFERENCE_PID=$!
for _ in $(seq 100); do grep -q '^port ' "$WORK/reference.out" 2>/dev/null && break; sleep 0.1; done
REFERENCE_URL="http://127.0.0.1:$(awk '/^port /{print $2}' "$WORK/reference.out")"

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
wrk.body = '$READ_BODY'
dofile("$WORK/report.lua")
LUA

cat >"$WORK/health.lua" <<LUA
wrk.path = "/v1/health"
delay = function() return 10 end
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

# CPU clock ticks used so far by the processes given and their reaped children.
ticks() {
  local total=0 pid fields
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    fields="$(sed 's/^.*) //' "/proc/$pid/stat")"
    total=$((total + $(echo "$fields" | awk '{print $12 + $13 + $14 + $15}')))
  done
  echo "$total"
}
# The PostgreSQL cluster's processes: the postmaster and its children.
database_pids() {
  [ "$STORE" = postgresql ] || return 0
  local postmaster
  postmaster="$(head -1 "$WORK/cluster/data/postmaster.pid" 2>/dev/null)" || return 0
  echo "$postmaster" $(pgrep -P "$postmaster" || true)
}
# run TITLE SCRIPT CONNECTIONS PAUSE_MS [URL [SERVICE_PIDS]]: one wrk run and the cores used.
run() {
  local script="$2" url="${5:-$URL}" service="${6:-${PIDS[*]}}" hz before_s before_d after_s after_d
  if (($4 > 0)); then
    script="$WORK/paced-$(basename "$2")"
    { cat "$2"; echo "delay = function() return $4 end"; } >"$script"
  fi
  echo "$1 ($3 connections, pause ${4} ms, ${SECONDS_EACH} s, $STORE store, 2 cores each):"
  hz="$(getconf CLK_TCK)"
  local before_p after_p proxied=""
  [ -n "$PROXY" ] && [ "$url" = "$URL" ] && proxied=1
  before_s="$(ticks $service)"
  before_d="$(ticks $(database_pids))"
  before_p="$(ticks ${HAPROXY_PID:-})"
  timeout $((SECONDS_EACH + 30)) taskset -c "$WRK_CORES" wrk -t2 -c"$3" -d"${SECONDS_EACH}s" \
    -s "$script" "$url" | sed -n '/requests in .* s:/,$p' | tee "$WORK/last-run"
  # Each run's rate, by its title, for the medians at the end.
  printf '%s\t%s\n' "$1" "$(sed -n 's/.*: \([0-9]*\) requests\/s$/\1/p' "$WORK/last-run")" >>"$WORK/rates"
  after_s="$(ticks $service)"
  after_d="$(ticks $(database_pids))"
  after_p="$(ticks ${HAPROXY_PID:-})"
  awk -v s=$((after_s - before_s)) -v d=$((after_d - before_d)) -v p=$((after_p - before_p)) -v hz="$hz" \
    -v t="$SECONDS_EACH" -v pg="$STORE" -v proxied="$proxied" \
    'BEGIN { printf "  cores used: server %.2f", s / hz / t; if (pg == "postgresql") printf ", PostgreSQL %.2f (cores %s)", d / hz / t, ENVIRON["PG_CORES"]; if (proxied) printf ", haproxy %.2f", p / hz / t; print "" }'
}
# The median rate of each run title, and the service's reads against the yardstick's.
medians() {
  [ -s "$WORK/rates" ] || return 0
  echo "medians of the rounds (requests/s):"
  sort -t$'\t' -k1,1 -k2,2n "$WORK/rates" | awk -F'\t' '
    { rates[$1] = rates[$1] " " $2; n[$1]++ }
    END {
      for (title in n) {
        split(substr(rates[title], 2), r, " ")
        m = (n[title] % 2) ? r[(n[title] + 1) / 2] : (r[n[title] / 2] + r[n[title] / 2 + 1]) / 2
        median[title] = m
        printf "  %-60s %8.0f  (%d rounds:%s)\n", title, m, n[title], rates[title]
      }
      for (title in median)
        if (("reference: " title) in median)
          printf "  %-60s %8.2f\n", "service / reference, " title, median[title] / median["reference: " title]
    }'
}
# The yardstick and the service take turns, so that both meet the same moment of a shared machine.
echo "the yardstick: zelvora-reference-http, a fixed top-ten body, --threads $THREADS, cores 0-1;"
echo "the service: $PROCESSES zelvora-server process(es), --threads $THREADS${PROXY:+, behind haproxy (cores $PROXY_CORES)}"
# On a busy machine one turn says little: ROUNDS=N takes N turns of each.
for round in $(seq "${ROUNDS:-1}"); do
  ((${ROUNDS:-1} > 1)) && echo "round $round of $ROUNDS"
  if part yardstick; then
    run "reference: top-ten reads, flat out" "$WORK/read.lua" "$READS" 0 "$REFERENCE_URL" "$REFERENCE_PID"
  fi
  run "top-ten reads, flat out" "$WORK/read.lua" "$READS" 0
  if part yardstick; then
    run "reference: top-ten reads, paced" "$WORK/read.lua" 32 1 "$REFERENCE_URL" "$REFERENCE_PID"
    run "top-ten reads, paced" "$WORK/read.lua" 32 1
  fi
  if part writes; then
    run "score writes, flat out" "$WORK/write.lua" "$CONNECTIONS" 0
    run "score writes, paced" "$WORK/write.lua" 16 2
  fi
done
kill "$REFERENCE_PID"
wait "$REFERENCE_PID" 2>/dev/null || true
REFERENCE_PID=""
medians
crowd() {
  echo "the service while $IDLE idle and $SLOW slow-header connections are held open (crowd on core $CROWD_CORE):"
  taskset -c "$CROWD_CORE" "$CROWD" --port "$PORT" --idle "$IDLE" --slow "$SLOW" --seconds $((SECONDS_EACH + 6)) \
    >"$WORK/crowd.out" &
  CROWD_PID=$!
  sleep 4 # the crowd connects
  timeout $((SECONDS_EACH + 30)) taskset -c "$PROBE_CORE" wrk -t1 -c1 -d"${SECONDS_EACH}s" -s "$WORK/health.lua" "$URL" \
    >"$WORK/probe.out" &
  PROBE_PID=$!
  run "top-ten reads, flat out, under the crowd" "$WORK/read.lua" 16 0
  wait "$PROBE_PID"
  echo "health probe beside them (1 connection, one request every 10 ms, core $PROBE_CORE):"
  sed -n '/requests in .* s:/,$p' "$WORK/probe.out"
  wait "$CROWD_PID"
  cat "$WORK/crowd.out"
}
part crowd && crowd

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
