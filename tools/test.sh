#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test; then a Clang Release build without
# the window runs its own tests and checks that recordings verify between it and the GCC build;
# then the web build (its golden recordings under node, its page in headless Chromium), then
# everything again under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh --tests
JOBS="${JOBS:-$(nproc)}" # JOBS=2 bash tools/test.sh on a shared machine
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON -DZV_TESTS=ON -DZV_BENCH=ON >/dev/null
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"
# Without the window, built by Clang in Release: recordings verify across compilers, and its own
# tests run (the service's and the online tests are the same there, and ran above).
CLANG_TESTS=ON JOBS="$JOBS" bash tools/cross-build-replays.sh
ctest --test-dir build-clang --output-on-failure -j "$JOBS"

# The web build: its libraries once (tools/web-deps.sh stamps them), then the headless runner
# under node plays the golden recordings bit for bit.
JOBS="$JOBS" bash tools/web-deps.sh build-web
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_WEB=ON -DZV_WERROR=ON >/dev/null
cmake --build build-web -j "$JOBS"
ctest --test-dir build-web --output-on-failure -j "$JOBS"
# The page in Debian's headless Chromium as a phone, served by zelvora-server --web beside its API:
# touch, the state hook, IndexedDB over a reload (screenshots in build-web/page-test).
/usr/bin/python3 tests/web/page_test.py --server build/bin/zelvora-server --page build-web/page \
  --out build-web/page-test

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_WERROR=ON -DZV_SANITIZE=ON -DZV_TESTS=ON -DZV_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
# The re-play starved of address space and the trickling-backend run measure memory, which the
# sanitizer's shadow memory makes meaningless: those two run in the builds above, not here.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" \
  -E 'AReplayPastItsMemoryLimitIsRefused|ARunOnATricklingOrFloodingBackend'
