#!/usr/bin/env bash
# The service deployed as an operator runs it, on this machine's loopback only: a throwaway
# PostgreSQL cluster, two zelvora-server processes and one zelvora-verifier on it, and Debian's
# haproxy in front (PROXY protocol v2 to the services, health checks on /v1/ready). Every check
# goes through the proxy, each player from a loopback address of its own:
#
#   1. a stranger's guesses hold neither the owner nor another player (the brakes count the
#      real client, not the proxy), and guesses from many sources do not hold the owner's device;
#   2. a run the game recorded through the proxy is re-played by the verifier and reaches the
#      board;
#   3. each process's /metrics passes promtool check metrics;
#   4. /v1/ready answers 503 while the database is stopped and 200 once it is back;
#   5. a service killed (SIGKILL) under account creations loses no creation it acknowledged.
#
#   deployment-test.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
cd "$(dirname "$0")/../.."
for tool in haproxy promtool psql curl; do
  command -v "$tool" >/dev/null || { echo "deployment test: $tool is missing (bash tools/deps.sh --tests)" >&2; exit 1; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zv-deploy-XXXXXX")
[ "$(id -u)" -eq 0 ] && chmod o+x "$WORK" # the cluster runs as another user under root
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  bash tools/pg-cluster.sh stop "$WORK/cluster" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "deployment test: $*" >&2
  for log in "$WORK"/*.err "$WORK"/haproxy.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }; done
  exit 1
}
# until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; false when time is up.
until_ok() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# A port below the ephemeral range (32768 on), where the other tests' "--port 0" listeners and
# outgoing connections take theirs, that nothing listens on now.
free_port() {
  local port
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 12000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  fail "no free port"
}

# --- the database, two services, one verifier ---
export ZELVORA_SERVER_DB
ZELVORA_SERVER_DB=$(bash tools/pg-cluster.sh start "$WORK/cluster") || fail "the PostgreSQL cluster did not start"
# start_service NAME: the address comes from the environment, never the command line.
start_service() {
  # The writers of step 5 make a few hundred accounts from eight addresses.
  "$BUILD/bin/zelvora-server" --listen 127.0.0.1 --port 0 --trusted-proxy 127.0.0.1 --proxy-protocol \
    --accounts-per-source-hour 1000 --metrics-listen 127.0.0.1:0 --log-level info >"$WORK/$1.out" 2>"$WORK/$1.err" &
  PIDS+=($!)
  eval "${1}_pid=$!"
  until_ok 10 grep -q '^metrics port ' "$WORK/$1.out" || fail "zelvora-server $1 did not start"
  eval "${1}_port=$(awk '/^port /{print $2}' "$WORK/$1.out")"
  eval "${1}_metrics=$(awk '/^metrics port /{print $3}' "$WORK/$1.out")"
}
start_service one
start_service two
"$BUILD/bin/zelvora-verifier" --name deploy --metrics-listen 127.0.0.1:0 >"$WORK/verifier.out" 2>"$WORK/verifier.err" &
PIDS+=($!)
until_ok 10 grep -q '^metrics port ' "$WORK/verifier.out" || fail "zelvora-verifier did not start"
verifier_metrics=$(awk '/^metrics port /{print $3}' "$WORK/verifier.out")

# start_proxy: haproxy on a free port; another port when one was taken between the look and the bind.
start_proxy() {
  for _ in 1 2 3 4 5; do
    PROXY_PORT=$(free_port)
    write_proxy_config
    haproxy -c -q -f "$WORK/haproxy.cfg" || fail "haproxy refused its configuration"
    haproxy -db -f "$WORK/haproxy.cfg" >"$WORK/haproxy.log" 2>&1 &
    local pid=$!
    # haproxy gives up at once when its port is taken: up and still there a moment later is started.
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      if (exec 3<>"/dev/tcp/127.0.0.1/$PROXY_PORT") 2>/dev/null; then
        sleep 0.3
        kill -0 "$pid" 2>/dev/null || break
        PIDS+=("$pid")
        return
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    grep -q 'Address already in use' "$WORK/haproxy.log" || fail "haproxy did not start"
  done
  fail "haproxy found no free port"
}
write_proxy_config() {
cat >"$WORK/haproxy.cfg" <<EOF
global
    maxconn 2048
defaults
    mode http
    timeout connect 2s
    timeout client 30s
    timeout server 30s
    retries 3
    option redispatch
frontend players
    bind 127.0.0.1:$PROXY_PORT
    default_backend zelvora
backend zelvora
    balance roundrobin
    option httpchk GET /v1/ready
    default-server check inter 200ms fall 2 rise 1 send-proxy-v2
    server one 127.0.0.1:$one_port
    server two 127.0.0.1:$two_port
EOF
}
start_proxy
URL=http://127.0.0.1:$PROXY_PORT

# post SOURCE PATH BODY [TICKET]: the answer's body, then its status on a line of its own.
post() {
  curl -s --max-time 10 --interface "$1" -X POST "$URL$2" -H 'Content-Type: application/json' \
    ${4:+-H "Authorization: Bearer $4"} -d "$3" -w '\n%{http_code}\n'
}
status_of() { tail -1; }
field() { sed -n "s/.*\"$1\":\"\\([^\"]*\\)\".*/\\1/p" | head -1; }
ready() { [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$URL/v1/ready")" = "$1" ]; }
until_ok 10 ready 200 || fail "the services are not ready behind the proxy"

# --- 1. a stranger's guesses hold neither the owner nor another player ---
login() { # SOURCE ADDRESS PASSWORD [DEVICE_TOKEN]: the status
  post "$1" /v1/login/email "{\"TitleId\":\"ZELVO\",\"Email\":\"$2\",\"Password\":\"$3\"${4:+,\"DeviceToken\":\"$4\"}}" | status_of
}
registered=$(post 127.0.0.2 /v1/register '{"TitleId":"ZELVO","Email":"owner@example.com","Password":"owner-secret"}')
[ "$(status_of <<<"$registered")" = 200 ] || fail "registration through the proxy: $registered"
owner_token=$(field DeviceToken <<<"$registered")
[ "$(post 127.0.0.3 /v1/register '{"TitleId":"ZELVO","Email":"other@example.com","Password":"other-secret"}' | status_of)" = 200 ] ||
  fail "the other player's registration"
for _ in $(seq 8); do last=$(login 127.0.0.66 owner@example.com wrong-guess); done
[ "$last" = 429 ] || fail "the stranger's eighth guess was answered $last, not 429"
[ "$(login 127.0.0.2 owner@example.com owner-secret)" = 200 ] || fail "the owner was held by the stranger's guesses"
[ "$(login 127.0.0.3 other@example.com other-secret)" = 200 ] || fail "another player was held by the stranger's guesses"
# Guesses from 40 sources fill the address's own cap; the owner's device still gets in.
GUESSES=()
for i in $(seq 40); do login "127.0.1.$i" owner@example.com "guess-$i" >/dev/null & GUESSES+=($!); done
wait "${GUESSES[@]}"
[ "$(login 127.0.2.1 owner@example.com owner-secret)" = 429 ] || fail "guesses from many sources did not reach the address's cap"
[ "$(login 127.0.0.2 owner@example.com owner-secret "$owner_token")" = 200 ] ||
  fail "the owner's device was held by guesses from many sources"
echo "deployment test: the brakes hold strangers behind the proxy, not the owner or another player"

# --- 2. a run recorded through the proxy reaches the board ---
echo '{"at":3,"do":"press","object":"PlayGame"}' >"$WORK/play.jsonl"
summary=$("$BUILD/bin/zelvora" --headless --scene 'Main Menu' --autoplay --seconds 20 --seed 1 --script "$WORK/play.jsonl" \
  --data-dir "$WORK/device" --record-run "$WORK/run.zvr" --backend "$URL" 2>"$WORK/game.err" | head -1) ||
  fail "the game's recorded run failed"
score=$(sed -n 's/.*"score":\([0-9]*\).*/\1/p' <<<"$summary")
[ -n "$score" ] || fail "the game said no score: $summary"
device=$(cat "$WORK/device/device-id")
pilot=$(post 127.0.0.4 /v1/login/custom-id "{\"TitleId\":\"ZELVO\",\"CustomId\":\"$device\"}" | field SessionTicket)
[ -n "$pilot" ] || fail "the game's device cannot log in"
# The key the run was played under: the one the device's stock marks taken.
run_key=$(awk '$4 == "taken" { print $1; exit }' "$WORK/device/run-keys")
[ -n "$run_key" ] || fail "the run was played under no key"
printf '{"TitleId":"ZELVO","Score":%s,"RunKey":"%s","Recording":"%s"}' "$score" "$run_key" "$(base64 -w0 "$WORK/run.zvr")" >"$WORK/submit.json"
submitted=$(curl -s --interface 127.0.0.4 -X POST "$URL/v1/runs/submit" -H 'Content-Type: application/json' \
  -H "Authorization: Bearer $pilot" --data-binary "@$WORK/submit.json")
run_id=$(sed -n 's/.*"RunId":\([0-9]*\).*/\1/p' <<<"$submitted")
[ -n "$run_id" ] || fail "the run was not queued: $submitted"
verified() { post 127.0.0.4 /v1/runs/status "{\"TitleId\":\"ZELVO\",\"RunId\":$run_id}" "$pilot" | grep -q '"Status":"Verified"'; }
until_ok 30 verified || fail "the verifier did not verify run $run_id: $(post 127.0.0.4 /v1/runs/status "{\"TitleId\":\"ZELVO\",\"RunId\":$run_id}" "$pilot")"
board=$(post 127.0.0.5 /v1/leaderboard '{"TitleId":"ZELVO","StatisticName":"HighScore"}' "$pilot")
grep -q "\"StatValue\":$score" <<<"$board" || fail "the verified score $score is not on the board: $board"
echo "deployment test: run $run_id, score $score, verified by zelvora-verifier and on the board"

# --- 3. every process's metrics pass promtool ---
for name in one two verifier; do
  port_var=${name}_metrics
  curl -s --max-time 5 "http://127.0.0.1:${!port_var}/metrics" >"$WORK/$name.metrics" || fail "no metrics page from $name"
  promtool check metrics <"$WORK/$name.metrics" >"$WORK/promtool.out" 2>&1 ||
    { cat "$WORK/promtool.out" >&2; fail "promtool refused the metrics page of $name"; }
done
grep -q '^zelvora_verdicts_total{code="Verified"} 1$' "$WORK/verifier.metrics" || fail "the verifier's metrics miss its verdict"
cat "$WORK/one.metrics" "$WORK/two.metrics" | grep -q '^zelvora_http_requests_total{route="/v1/leaderboard",status="200"}' ||
  fail "the services' metrics miss the board read"
echo "deployment test: the metrics pages of both services and the verifier pass promtool"

# --- 4. readiness across a database stop ---
bash tools/pg-cluster.sh stop "$WORK/cluster" >/dev/null
until_ok 20 ready 503 || fail "/v1/ready did not answer 503 with the database stopped"
# Straight to a service, from an address that is not the proxy's (which must send a PROXY header).
direct() { curl -s --max-time 5 --interface 127.0.0.9 "http://127.0.0.1:$one_port$1" -w ' %{http_code}' || true; }
[ "$(direct /v1/health)" = '{"status":"ok"} 200' ] || fail "liveness went with the database: $(direct /v1/health)"
unready() { grep -q '"code":"Unavailable".* 503$' <<<"$(direct /v1/ready)"; }
until_ok 10 unready || fail "the service's own readiness: $(direct /v1/ready)"
bash tools/pg-cluster.sh start "$WORK/cluster" >/dev/null || fail "the cluster did not start again"
until_ok 20 ready 200 || fail "/v1/ready did not come back once the database did"
echo "deployment test: /v1/ready went 503 with the database and came back"

# --- 5. a service killed under writes loses no acknowledged one ---
writer() { # N: creates accounts until the stop file appears; keeps each acknowledged player
  local i=0 answer
  while [ ! -e "$WORK/stop" ]; do
    i=$((i + 1))
    answer=$(post "127.0.3.$1" /v1/login/custom-id "{\"TitleId\":\"ZELVO\",\"CustomId\":\"kill-$1-$i\",\"CreateAccount\":true}" || true)
    [ "$(status_of <<<"$answer")" = 200 ] && field PlayerId <<<"$answer" >>"$WORK/acknowledged-$1"
  done
}
WRITERS=()
for w in $(seq 8); do writer "$w" & WRITERS+=($!); done
acknowledged() { cat "$WORK"/acknowledged-* 2>/dev/null | wc -l; }
enough() { [ "$(acknowledged)" -ge "$1" ]; }
until_ok 20 enough 100 || fail "no writes went through before the kill"
kill -9 "$one_pid"
wait "$one_pid" 2>/dev/null || true
before=$(acknowledged)
until_ok 20 enough $((before + 100)) || fail "the writes did not go on after the kill"
touch "$WORK/stop"
wait "${WRITERS[@]}"
total=$(acknowledged)
ids=$(cat "$WORK"/acknowledged-* | sed "s/.*/'&'/" | paste -sd, -)
found=$(psql "$ZELVORA_SERVER_DB" -Atc "SELECT count(*) FROM players WHERE id IN ($ids)")
[ "$found" = "$total" ] || fail "$total creations were acknowledged, $found of them are in the database"
echo "deployment test: one of two services killed under writes; $total acknowledged creations, all $found kept"
echo "deployment test: passed"
