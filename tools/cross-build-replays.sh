#!/usr/bin/env bash
# A run recorded by one build plays back identically on another: the golden recordings verify on
# the GCC build and on a Clang Release build, and a fresh run recorded by each verifies on the
# other (and both record the same bytes). The Clang build is a Release build without the window; by
# default only its zelvora executable is built. CLANG_TESTS=ON builds its tests too (all but the
# service's and the online game's, which do not depend on the front end), for the test command to run.
#   GCC_BUILD=build CLANG_BUILD=build-clang JOBS=4 bash tools/cross-build-replays.sh
set -euo pipefail
cd "$(dirname "$0")/.."
GCC_BUILD="${GCC_BUILD:-build}"
CLANG_BUILD="${CLANG_BUILD:-build-clang}"
CLANG_TESTS="${CLANG_TESTS:-OFF}"
JOBS="${JOBS:-$(nproc)}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

[ -f "$GCC_BUILD/build.ninja" ] ||
  cmake -S . -B "$GCC_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON >/dev/null
cmake --build "$GCC_BUILD" --target zelvora -j "$JOBS" >/dev/null
cmake -S . -B "$CLANG_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DZV_WERROR=ON -DZV_TESTS="$CLANG_TESTS" -DZV_SERVICE_TESTS=OFF -DZV_BENCH=OFF \
  -DZV_WINDOW=OFF >/dev/null
if [ "$CLANG_TESTS" = ON ]; then
  cmake --build "$CLANG_BUILD" -j "$JOBS" >/dev/null
else
  cmake --build "$CLANG_BUILD" --target zelvora -j "$JOBS" >/dev/null
fi

declare -A ZELVORA=([gcc]="$GCC_BUILD/bin/zelvora" [clang]="$CLANG_BUILD/bin/zelvora")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# verify BUILD FILE: the build plays FILE back and finds every state sample as recorded.
verify() {
  if "${ZELVORA[$1]}" --headless --verify-replay "$2" >"$work/summary" 2>"$work/error"; then
    echo "$1 verifies $(basename "$2")"
  else
    echo "$1 does not play $2 as recorded: $(cat "$work/error")" >&2
    failed=1
  fi
}

for file in tests/replays/*.zvr; do
  verify gcc "$file"
  verify clang "$file"
done
# Each build records runs of its own; the other one verifies them: a seeded autoplay level, and
# the menu's device login against each build's own service (its answers are in the recording).
record() { # record BUILD NAME OPTIONS...
  local maker="$1" name="$2"
  shift 2
  mkdir -p "$work/$maker-$name"
  "${ZELVORA[$maker]}" --headless --data-dir "$work/$maker-$name" --record "$work/$maker-$name.zvr" "$@" >/dev/null
}
for maker in gcc clang; do
  record "$maker" level --scene Level --seed 11 --seconds 90 --autoplay
  record "$maker" menu --scene "Main Menu" --seconds 5
  for checker in gcc clang; do
    if [ "$checker" != "$maker" ]; then
      verify "$checker" "$work/$maker-level.zvr"
      verify "$checker" "$work/$maker-menu.zvr"
    fi
  done
done
# The same seeded autoplay run, input and samples alike, comes out byte for byte the same.
if ! cmp -s "$work/gcc-level.zvr" "$work/clang-level.zvr"; then
  echo "gcc and clang recorded the same seeded run differently" >&2
  failed=1
fi
exit "$failed"
