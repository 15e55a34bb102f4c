#!/usr/bin/env bash
# Builds Zelvora and starts it in a window (pass --headless ... for the headless runner).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh --play
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_BENCH=OFF >/dev/null
cmake --build build --target zelvora
exec ./build/bin/zelvora "$@"
