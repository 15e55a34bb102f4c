#!/usr/bin/env bash
# Records the golden runs in tests/replays/ again. Run it when the game changed on purpose (new
# timings, scenes, spawns): the replay tests then check the new behaviour. Commit the new files.
#
# Each run is seeded and starts from an empty data folder. After recording, the run's summary is
# checked for what the run is there to show; a run that no longer shows it is reported, and its
# seed, length or script below needs a look.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target zelvora
ZELVORA="$BUILD/bin/zelvora"
OUT=tests/replays
failed=0

# record NAME WANTED-IN-SUMMARY ZELVORA-OPTIONS...
record() {
  local name="$1" wanted="$2"
  shift 2
  local data
  data="$(mktemp -d)"
  local summary
  summary="$("$ZELVORA" --headless --data-dir "$data" --record "$OUT/$name.zvr" "$@")" || {
    rm -rf "$data"
    return 1
  }
  rm -rf "$data"
  "$ZELVORA" --headless --verify-replay "$OUT/$name.zvr" >/dev/null || return 1
  if ! grep -Eq "$wanted" <<<"$summary"; then
    echo "recorded $OUT/$name.zvr, but its run no longer shows /$wanted/ in its summary:" >&2
    echo "  $summary" >&2
    return 1
  fi
  echo "recorded $OUT/$name.zvr"
}

record beginner-wave '"BeginnerFormation[A-Za-z]*":[1-9]' --scene Level --seed 1 --seconds 20 --autoplay || failed=1
record weapon-level-7 '"weaponLevel":7' --scene Level --seed 4 --seconds 180 --autoplay || failed=1
record c130-fight '"C130Enemy":[1-9]' --scene Level --seed 1 --seconds 120 --autoplay || failed=1
# The idle aircraft is shot down; the game-over panel's continue brings it back. The moment it is
# shot down moves with the game, so an idle run finds it first; when the rating prompt comes up
# before the panel, "Later" answers it.
data="$(mktemp -d)"
shot="$("$ZELVORA" --headless --data-dir "$data" --scene Level --seed 1 --seconds 300 --trace "$data/trace.jsonl" >/dev/null &&
  grep -m1 '"source":"player_destroy"' "$data/trace.jsonl" | sed -E 's/.*"time":([0-9.]+).*/\1/')"
rm -rf "$data"
if [ -z "$shot" ]; then
  echo "the idle aircraft is no longer shot down within 300 s; game-over-continue needs another recipe" >&2
  exit 1
fi
at="$(awk -v t="$shot" 'BEGIN { printf "%d", t + 3 }')"
script="$OUT/game-over-continue.jsonl"
echo "{\"at\":$at,\"do\":\"press\",\"object\":\"Continue01GemButton\"}" >"$script"
if ! record game-over-continue '"lives":[1-9]' --scene Level --seed 1 --seconds $((at + 15)) --script "$script" 2>/dev/null; then
  { echo "{\"at\":$at,\"do\":\"press\",\"object\":\"Later\"}"
    echo "{\"at\":$((at + 2)),\"do\":\"press\",\"object\":\"Continue01GemButton\"}"; } >"$script"
  record game-over-continue '"lives":[1-9]' --scene Level --seed 1 --seconds $((at + 15)) --script "$script" ||
    failed=1
fi
exit "$failed"
