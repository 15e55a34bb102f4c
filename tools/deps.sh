#!/usr/bin/env bash
# Installs the Debian 12 packages Zelvora builds with, when any is missing.
#   deps.sh --play    also what playing uses at run time (opening links in the browser)
#   deps.sh --tests   also what only the tests use (a PostgreSQL server for the service's tests,
#                     Clang for the check that recordings verify between compilers, the web
#                     build's Emscripten, Chromium driven over its DevTools protocol for the
#                     page's test, the desktop entry's and metainfo's validators for the
#                     install test, promtool for the metrics page, haproxy for the deployment
#                     test)
#   deps.sh --web     also what the web build uses (tools/web-deps.sh): Emscripten, and dpkg-source
#                     to unpack Debian's source packages of its libraries
#   deps.sh --package also what building and checking the Debian packages uses
set -euo pipefail
# Exactly what the build and its tests use; a folder that needs another package adds it here.
PACKAGES=(
  g++ cmake ninja-build    # compiler and build
  libglm-dev libpng-dev    # the engine: vectors and rotations, PNG pictures
  zlib1g-dev               # the store's checksum
  nlohmann-json3-dev libcli11-dev  # app/: the runner's JSON, both front ends' options
  libgtest-dev             # tests/
  libbenchmark-dev         # bench/
  pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev  # app/window: window, text, sound
  fonts-dejavu-core        # the window's font, read at run time (and by the window tests)
  libcpp-httplib-dev libsodium-dev libsqlite3-dev  # tests' and the load run's HTTP servers; server/: password hashing, the embedded store
  libcurl4-gnutls-dev      # services/: the game's HTTP requests (deadlines, caps, kept connections)
  libpq-dev                # server/: the PostgreSQL store
  libboost-dev             # server/: HTTP on asynchronous sockets (Beast, Asio; header-only)
)
case "${1:-}" in
  --play) PACKAGES+=(xdg-utils) ;;    # links open with xdg-open
  --tests) PACKAGES+=(postgresql      # tools/pg-cluster.sh starts a throwaway cluster from it
                      clang             # tools/cross-build-replays.sh builds the game with it too
                      emscripten dpkg-dev  # the web build (tools/web-deps.sh)
                      chromium python3-websocket  # tests/web: the page in a headless browser
                      desktop-file-utils appstream  # the install test validates the installed files
                      prometheus        # promtool checks the metrics page
                      haproxy) ;;       # the deployment test puts the services behind it
  --web) PACKAGES+=(emscripten dpkg-dev) ;;  # tools/web-deps.sh: the compiler, apt-get source
  --package) PACKAGES+=(dpkg-dev file lintian) ;;  # dpkg-shlibdeps and dpkg-buildflags, CPack, checks
  "") ;;
  *) echo "usage: deps.sh [--play|--tests|--web|--package]" >&2; exit 2 ;;
esac
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
