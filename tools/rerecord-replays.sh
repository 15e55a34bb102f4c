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
  summary="$("$ZELVORA" --headless --data-dir "$data" --record "$OUT/$name.zvr" "$@")"
  rm -rf "$data"
  "$ZELVORA" --headless --verify-replay "$OUT/$name.zvr" >/dev/null
  if grep -Eq "$wanted" <<<"$summary"; then
    echo "recorded $OUT/$name.zvr"
  else
    echo "recorded $OUT/$name.zvr, but its run no longer shows /$wanted/ in its summary:" >&2
    echo "  $summary" >&2
    failed=1
  fi
}

record beginner-wave '"BeginnerFormation[A-Za-z]*":[1-9]' --scene Level --seed 1 --seconds 20 --autoplay
record weapon-level-7 '"weaponLevel":7' --scene Level --seed 4 --seconds 180 --autoplay
record c130-fight '"C130Enemy":[1-9]' --scene Level --seed 1 --seconds 120 --autoplay
# The idle aircraft is shot down; the game-over panel's continue brings it back.
record game-over-continue '"lives":[1-9]' --scene Level --seed 1 --seconds 130 \
  --script "$OUT/game-over-continue.jsonl"
exit "$failed"
