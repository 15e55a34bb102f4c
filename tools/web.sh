#!/usr/bin/env bash
# Plays Zelvora in a browser: builds the web page and the service, then serves both from one
# zelvora-server on one port (the page at /, the API under /v1/).
#
#   tools/web.sh [--listen ADDR] [--port N] [--data DIR] [--build-only]
#
#   --listen ADDR  the address to listen on (127.0.0.1); 0.0.0.0 lets a phone on the same
#                  network open the page at http://THIS-MACHINE'S-ADDRESS:PORT/
#   --port N       the port (8420)
#   --data DIR     the service's data folder, holding its SQLite database (build-web/server-data)
#   --build-only   build the page (build-web/page) and the service, start nothing
#
# The page builds in build-web (tools/web-deps.sh makes its libraries there once), the service
# in build. JOBS limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
LISTEN=127.0.0.1
PORT=8420
DATA=build-web/server-data
BUILD_ONLY=0
while (($#)); do
  case "$1" in
    --listen) LISTEN="${2:?--listen needs an address}"; shift 2 ;;
    --port) PORT="${2:?--port needs a number}"; shift 2 ;;
    --data) DATA="${2:?--data needs a folder}"; shift 2 ;;
    --build-only) BUILD_ONLY=1; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
JOBS="${JOBS:-$(nproc)}"
say() { echo "web.sh: $*" >&2; }

# The page.
bash tools/web-deps.sh build-web
NODE_PATH="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn$')")"
export NODE_PATH
if [ ! -f build-web/build.ninja ]; then
  say "configuring the web build"
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_WEB=ON >/dev/null
fi
say "building the page"
cmake --build build-web --target zelvora_page_files -j "$JOBS"

# The service.
if [ ! -f build/build.ninja ]; then
  say "configuring the desktop build"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
say "building zelvora-server"
cmake --build build --target zelvora-server -j "$JOBS"

if ((BUILD_ONLY)); then
  say "the page is in build-web/page"
  exit 0
fi
mkdir -p "$DATA"
if [ "$LISTEN" = 0.0.0.0 ]; then
  say "open http://$(hostname -I 2>/dev/null | awk '{print $1}'):$PORT/ on a phone of this network"
else
  say "open http://$LISTEN:$PORT/ in a browser (Ctrl-C stops the server)"
fi
exec build/bin/zelvora-server --web build-web/page --listen "$LISTEN" --port "$PORT" --db "$DATA/backend.db"
