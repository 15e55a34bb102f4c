#!/usr/bin/env bash
# Builds the two Debian packages, zelvora (the game) and zelvora-server (the service), into
# build-deb/, with Debian's own compiler and linker hardening flags, and checks them with lintian.
#   bash tools/package.sh && sudo apt-get install ./build-deb/zelvora_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh --package
JOBS="${JOBS:-$(nproc)}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZV_WERROR=ON -DZV_TESTS=OFF -DZV_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build build-deb -j "$JOBS"
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/*.deb
lintian --fail-on error build-deb/*.deb
