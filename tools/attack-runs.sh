#!/usr/bin/env bash
# Attacks on the runs a service verifies, and what they cost (the figures in docs/backend.md,
# "Verified scores"):
#
#   tools/attack-runs.sh [build-dir] [honest-runs]
#
# Records autoplay runs of 100 s with the game against a zelvora-server on SQLite held to two cores
# (taskset): the flooder's, each under a key of its own stock (the device logs in once to fill its
# stock, then plays offline), and `honest-runs` honest players' (default 3; the flooder's unsent runs, four for each, stay
# under the 20 unused keys a player holds). (The bot's runs end
# within two to four minutes, and each run the bot starts again takes a key: 100 s is one run.) Then
# tools/attack_runs.py sends crafted submissions and measures the service's CPU per refusal, and
# sends 300-run bursts of the flooder's with an honest run behind each, and times the honest run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
honest="${2:-3}"
bin="$build/bin"
work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
echo '{"at":3,"do":"press","object":"PlayGame"}' >"$work/play.jsonl"

taskset -c 2,3 "$bin/zelvora-server" --port 0 --db "$work/backend.db" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q '^port ' "$work/server.log" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/^port //p' "$work/server.log")"
url="http://127.0.0.1:$port"

play() { # data-dir run-file [more options]: a run from the menu, its summary beside it
  local data="$1" run="$2"
  shift 2
  "$bin/zelvora" --headless --scene 'Main Menu' --autoplay --seconds 100 --script "$work/play.jsonl" \
    --data-dir "$data" --record-run "$run" "$@" 2>/dev/null | head -1 >"${run%.zvr}.json"
}

# The flooder: four runs for each honest run, each under a key of its own. A login fills the stock
# with five keys; the runs are played offline, so that no login sends them on its own.
mkdir -p "$work/flood/runs"
needed=$((4 * honest + 1))
made=0
while [ "$made" -lt "$needed" ]; do
  rm -rf "$work/flood/replays"
  "$bin/zelvora" --headless --scene 'Main Menu' --seconds 2 --data-dir "$work/flood" --backend "$url" >/dev/null 2>&1
  for _ in 1 2 3 4 5; do
    [ "$made" -lt "$needed" ] || break
    made=$((made + 1))
    play "$work/flood" "$work/flood/runs/$(printf %02d "$made").zvr" --offline --seed "$made"
  done
done
# The honest players (and one more, whose run shows what a re-play takes on a quiet queue).
seq 0 "$honest" | xargs -P 4 -I{} sh -c "mkdir -p $work/honest-{} && cd $work && \
  $bin/zelvora --headless --scene 'Main Menu' --autoplay --seconds 100 --script $work/play.jsonl --seed {} \
  --data-dir $work/honest-{} --record-run $work/honest-{}/run.zvr --backend $url 2>/dev/null | head -1 \
  > $work/honest-{}/run.json"
python3 "$here/attack_runs.py" "$server" "$port" "$work/flood" "$work"/honest-*
