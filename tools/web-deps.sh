#!/usr/bin/env bash
# Builds the libraries of the web build from Debian's own source packages, with Emscripten.
#
#   tools/web-deps.sh [BUILD]   BUILD is the web build's folder (build-web by default); the
#                               libraries go to BUILD/deps (include/, lib/), where cmake/web.cmake
#                               finds them
#
# Runs once: BUILD/deps/.built holds what was built, and a second run with the same recipe is a
# no-op. Installs emscripten with apt-get when missing (tools/deps.sh --web). The sources come
# from `apt-get source` under a private apt configuration of our own: its own lists and a sources
# file of deb-src lines made from this machine's apt sources at run time, so the system's apt
# state is untouched and nothing is fetched from anywhere else. The header-only libraries (glm,
# nlohmann-json, CLI11) are copies of the installed Debian packages' headers.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="$(realpath -m "${1:-build-web}")"
PREFIX="$BUILD/deps"
WORK="$BUILD/deps-work"
JOBS="${JOBS:-$(nproc)}"
# Source packages in build order (each one links the ones before it).
SOURCES=(zlib libpng1.6 freetype libsdl2 libsdl2-ttf libsdl2-mixer)
# Bump when a build step below changes, so that an old prefix is rebuilt.
RECIPE="recipe 2: ${SOURCES[*]}"

if [ -f "$PREFIX/.built" ] && [ "$(head -1 "$PREFIX/.built")" = "$RECIPE" ]; then
  exit 0
fi

say() { echo "web-deps: $*" >&2; }
fail() { say "$*"; exit 1; }

# --- Tools: emscripten and dpkg-source.
bash tools/deps.sh --web
# Emscripten's JavaScript tools need the node modules Debian installs beside node-acorn.
NODE_PATH="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn$')")"
export NODE_PATH

# --- A private apt: deb-src twins of the machine's own sources, in our own state folders.
APT="$WORK/apt"
rm -rf "$APT"
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/sources.list.d"
: >"$APT/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >>"$APT/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # deb822: keep each stanza that lists "deb" (and is not disabled) with Types: deb-src.
  awk 'function flush() { if (keep && !off && body != "") printf "%s\n", body; body = ""; keep = off = 0 }
       /^[[:space:]]*$/ { flush(); next }
       /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1; body = body "Types: deb-src\n"; next }
       /^Enabled:[[:space:]]*(no|false)/ { off = 1 }
       { body = body $0 "\n" }
       END { flush() }' "$f" >"$APT/sources.list.d/$(basename "$f")"
done
grep -rqs . "$APT/sources.list" "$APT/sources.list.d" || fail "no deb line in the machine's apt sources"
APTOPT=(-o "Dir::Etc::SourceList=$APT/sources.list" -o "Dir::Etc::SourceParts=$APT/sources.list.d"
        -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache"
        -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
if [ "$(id -u)" -eq 0 ]; then APTOPT+=(-o "APT::Sandbox::User=root"); fi
say "reading the source lists"
apt-get "${APTOPT[@]}" update -qq || say "apt-get update reported errors (a source without deb-src?)"

SRC="$WORK/src"
rm -rf "$SRC"
mkdir -p "$SRC"
# The newest version first; when a source list names a version its mirror does not carry (a
# security update, say), the next one that downloads is used, and said.
fetch_source() {
  local pkg="$1" v
  for v in $(apt-cache "${APTOPT[@]}" showsrc --only-source "$pkg" | sed -n 's/^Version: //p' |
             sort -u -r -V); do
    if (cd "$SRC" && apt-get "${APTOPT[@]}" source -qq --only-source "$pkg=$v" >/dev/null 2>&1); then
      say "fetched the source of $pkg $v"
      return 0
    fi
    say "the source of $pkg $v did not download; trying an older version"
  done
  fail "no version of the source of $pkg downloads"
}
for pkg in "${SOURCES[@]}"; do fetch_source "$pkg"; done
# The unpacked folder of a source package: <name>-<version>/.
source_dir() {
  local d
  d="$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name "$1-[0-9]*" | head -1)"
  [ -n "$d" ] || fail "no unpacked source of $1 in $SRC"
  echo "$d"
}

rm -rf "$PREFIX" "$WORK/build"
mkdir -p "$PREFIX/include" "$PREFIX/lib" "$WORK/build"
CFLAGS_WEB="-O2"

# zlib: its CMake wants a file Debian's tarball drops; its C files build as they are.
ZSRC="$(source_dir zlib)"
say "building zlib"
(
  cd "$WORK/build" && mkdir -p zlib && cd zlib
  for c in "$ZSRC"/*.c; do
    emcc $CFLAGS_WEB -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$c" -o "$(basename "$c" .c).o"
  done
  emar rcs "$PREFIX/lib/libz.a" ./*.o
)
cp "$ZSRC/zlib.h" "$ZSRC/zconf.h" "$PREFIX/include/"

# The others build with their own CMake, static, into the prefix.
cmake_build() {
  local name="$1" dir="$2"
  shift 2
  say "building $name"
  emcmake cmake -S "$dir" -B "$WORK/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$CFLAGS_WEB" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >"$WORK/build/$name.log" 2>&1 ||
    { tail -30 "$WORK/build/$name.log"; fail "configuring $name failed"; }
  cmake --build "$WORK/build/$name" -j "$JOBS" >>"$WORK/build/$name.log" 2>&1 ||
    { tail -30 "$WORK/build/$name.log"; fail "building $name failed"; }
  cmake --install "$WORK/build/$name" >>"$WORK/build/$name.log" 2>&1 ||
    { tail -30 "$WORK/build/$name.log"; fail "installing $name failed"; }
}
ZLIB=(-DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include")
cmake_build libpng "$(source_dir libpng1.6)" "${ZLIB[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON
# Its gzip support on the prefix's zlib: without one it compiles a copy of zlib's inflate of its
# own, whose symbols clash with libpng's zlib in a program that links both.
cmake_build freetype "$(source_dir freetype)" "${ZLIB[@]}" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON
# No threads in the web build: a thread needs cross-origin isolation in a page.
cmake_build SDL2 "$(source_dir libsdl2)" -DSDL_THREADS=OFF -DSDL_SHARED=OFF -DSDL_STATIC=ON \
  -DSDL_TEST=OFF
cmake_build SDL2_ttf "$(source_dir libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
  -DSDL2TTF_HARFBUZZ=OFF
# The game hands the mixer raw samples it makes itself: no codec is needed.
cmake_build SDL2_mixer "$(source_dir libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF \
  -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON

# Header-only libraries: copies of Debian's own, so that the web build never reads /usr/include.
for h in glm nlohmann CLI; do
  [ -d "/usr/include/$h" ] || fail "/usr/include/$h is missing"
  cp -r "/usr/include/$h" "$PREFIX/include/"
done

for lib in libz.a libpng16.a libfreetype.a libSDL2.a libSDL2_ttf.a libSDL2_mixer.a; do
  [ -f "$PREFIX/lib/$lib" ] || fail "$lib was not built"
done
{
  echo "$RECIPE"
  for pkg in "${SOURCES[@]}"; do basename "$(source_dir "$pkg")"; done
  emcc --version | head -1
} >"$PREFIX/.built"
say "done: $PREFIX"
