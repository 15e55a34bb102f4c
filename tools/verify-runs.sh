#!/usr/bin/env bash
# Figures of the re-play of submitted runs (the numbers in docs/backend.md, "Verified scores"):
#
#   tools/verify-runs.sh [build-dir] [runs] [rate] [load rates]
#
# 1. Verifications per second per core: one core (taskset) re-plays ten-minute recordings one
#    after another with the re-player the verifiers start (zelvora-replayer, under the run's key).
# 2. SUBMIT to verified rank: zelvora-server on SQLite held to two cores, re-playing with its own
#    pool (its re-plays inherit the two cores), while `runs` ten-minute runs arrive `rate` a second.
# 3. One PostgreSQL queue: the same runs re-played by 1, then 3 zelvora-verifier processes; one
#    verifier is killed with SIGKILL in the middle of the queue and started again. Every run must
#    be settled exactly once: the verdict lines of all verifiers name each run once.
# 4. The load the service holds: zelvora-server on SQLite held to two cores as in 2, each run of
#    a player of its own calling from an address of its own (X-Forwarded-For from a trusted
#    proxy), ten seconds of runs at each of the load rates (default "10 20 40 60" a second); each
#    run played offline under a key its player asked for beforehand.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
runs="${2:-30}"
rate="${3:-4}"
load_rates="${4:-10 20 40 60}"
bin="$build/bin"
work="$(mktemp -d)"
chmod 755 "$work" # the PostgreSQL cluster runs as another user under root
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -d "$work/pg" ] && bash "$here/pg-cluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
echo '{"at":3,"do":"press","object":"PlayGame"}' > "$work/play.jsonl"

# Ten-minute autoplay runs from the menu, each on a device of its own, logged in at `port` (which
# fills its stock of run keys): each run's own recording, under its key.
record() { # port folder-prefix
  seq 1 "$runs" | xargs -P 6 -I{} sh -c "mkdir -p $2-{} && $bin/zelvora --headless --scene 'Main Menu' --autoplay --seconds 600 \
    --seed {} --script $work/play.jsonl --data-dir $2-{} --record-run $2-{}/run.zvr --backend http://127.0.0.1:$1 \
    > $2-{}.out 2>/dev/null && head -1 $2-{}.out > $2-{}/summary.json"
}
start_server() { # log db [extra...]: sets $port and $server
  local log="$1" db="$2"; shift 2
  taskset -c 2,3 "$bin/zelvora-server" --port 0 --db "$db" "$@" > "$log" 2>&1 &
  server=$!
  pids+=("$server")
  for _ in $(seq 100); do grep -q '^port ' "$log" 2>/dev/null && break; sleep 0.1; done
  port="$(sed -n 's/^port //p' "$log")"
}

echo "== 1. verifications per second per core (ten-minute runs)"
start_server "$work/one.log" "$work/one.db" --verifiers 0
runs_before="$runs"; runs=10; record "$port" "$work/one"; runs="$runs_before"
kill "$server"; wait "$server" 2>/dev/null || true
# Each run's own recording is what a verifier re-plays; the bot's runs end within two to four
# minutes, so the figure for a ten-minute run is the process's start and ten minutes of play at
# the rate measured.
PYTHONPATH="$here" python3 - "$bin/zelvora-replayer" "$work"/one-*[0-9] <<'PY'
import os, resource, subprocess, sys, json
import attack_runs
replayer, folders = sys.argv[1], sys.argv[2:]
def cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
def replay(args):
    before = cpu()
    out = subprocess.run(["taskset", "-c", "4", replayer] + args, capture_output=True, text=True)
    return cpu() - before, out
start = min(replay(["--version"])[0] for _ in range(10))
spent = seconds = 0.0
for folder in folders:
    used, out = replay(["--headless", "--verify-replay", folder + "/run.zvr"])  # under its key's seed
    assert out.returncode == 0, out.stderr
    spent += used
    began = attack_runs.world_time(open(folder + "/run.zvr", "rb").read())  # the world's clock then
    seconds += json.loads(out.stdout.splitlines()[0])["gameSeconds"] - began
per_minute = (spent - start * len(folders)) / (seconds / 60)
ten = start + 10 * per_minute
print(f"{len(folders)} runs of {seconds / len(folders):.0f} s of play on average: {spent / len(folders) * 1000:.1f} ms of CPU each; "
      f"the process's start {start * 1000:.1f} ms, {per_minute * 1000:.1f} ms a minute of play; "
      f"a ten-minute run {ten * 1000:.0f} ms: {1 / ten:.1f} verifications per second per core")
PY

echo "== 2. SUBMIT to verified rank, zelvora-server on SQLite held to 2 cores, $runs runs at $rate a second"
start_server "$work/sqlite.log" "$work/sqlite.db"
record "$port" "$work/sq"
python3 "$here/verify_runs.py" "$port" "$rate" "$work"/sq-*[0-9]
kill "$server"; wait "$server" 2>/dev/null || true

echo "== 3. one PostgreSQL queue, zelvora-verifier processes"
address="$(bash "$here/pg-cluster.sh" start "$work/pg")"
for verifiers in 1 3; do
  db="${address%/*}/postgres"
  start_server "$work/pg-$verifiers.log" "$db"
  rm -rf "$work"/pg-run-*
  record "$port" "$work/pg-run"
  # Queue every run at once, then let the verifiers drain the queue.
  python3 "$here/verify_runs.py" "$port" 0 "$work"/pg-run-*[0-9] > "$work/pg-result-$verifiers" &
  client=$!
  sleep 2
  vpids=()
  started=$(date +%s.%N)
  for v in $(seq 1 "$verifiers"); do
    taskset -c $((5 + v)) "$bin/zelvora-verifier" --db "$db" --name "v$v" > "$work/verifier-$verifiers-$v.log" 2>&1 &
    vpids+=($!); pids+=($!)
  done
  # Killed in the middle of the queue: once its first verdict is written, it is re-playing its next.
  for _ in $(seq 200); do grep -q ' by ' "$work/verifier-$verifiers-1.log" 2>/dev/null && break; sleep 0.01; done
  kill -KILL "${vpids[0]}"
  sleep 0.5
  taskset -c 6 "$bin/zelvora-verifier" --db "$db" --name "v1-again" > "$work/verifier-$verifiers-again.log" 2>&1 &
  pids+=($!); vpids+=($!)
  wait "$client"
  drained=$(printf '%.1f' "$(echo "$(date +%s.%N) - $started" | bc)")
  cat "$work/pg-result-$verifiers"
  settled=$(cat "$work"/verifier-"$verifiers"-*.log | grep -c ' by ' || true)
  distinct=$(cat "$work"/verifier-"$verifiers"-*.log | sed -n 's/.*run \([0-9]*\) .* by .*/\1/p' | sort -u | wc -l)
  echo "$verifiers verifier(s), one killed and started again: $settled verdict lines, $distinct distinct runs of $runs;" \
    "the queue drained $drained s after the verifiers started"
  for pid in "${vpids[@]}" "$server"; do kill "$pid" 2>/dev/null || true; done
  wait "${vpids[@]}" "$server" 2>/dev/null || true
  # A fresh database for the next round: the runs' keys are used.
  psql "$db" -qc "DROP SCHEMA public CASCADE; CREATE SCHEMA public;" >/dev/null 2>&1 || \
    "$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)/psql" "$db" -qc "DROP SCHEMA public CASCADE; CREATE SCHEMA public;" >/dev/null
done

echo "== 4. the load the service holds: SQLite on 2 cores, players of their own from addresses of their own"
start_server "$work/load.log" "$work/load.db" --trusted-proxy 127.0.0.1
for load in $load_rates; do
  count=$((load * 10))
  rm -rf "$work"/load-*
  folders=$(seq -f "$work/load-%g" 1 "$count")
  # shellcheck disable=SC2086
  python3 "$here/verify_runs.py" --forwarded --keys "$port" $folders
  # Offline (no service at the address): the run takes the stocked key.
  seq 1 "$count" | xargs -P 6 -I{} sh -c "$bin/zelvora --headless --scene 'Main Menu' --autoplay --seconds 600 \
    --seed {} --script $work/play.jsonl --data-dir $work/load-{} --record-run $work/load-{}/run.zvr --backend http://127.0.0.1:1 \
    > $work/load-{}.out 2>/dev/null && head -1 $work/load-{}.out > $work/load-{}/summary.json"
  echo "$count runs at $load a second:"
  # shellcheck disable=SC2086
  python3 "$here/verify_runs.py" --forwarded "$port" "$load" $folders
done
kill "$server"; wait "$server" 2>/dev/null || true
