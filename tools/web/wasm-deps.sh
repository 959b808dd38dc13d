#!/usr/bin/env bash
# Builds SDL2 and Box2D for wasm from Debian's source packages into a prefix cached outside the clone,
# keyed by the source versions and emscripten's, and prints the prefix. emscripten's own ports cannot be
# used (Debian ships its system libraries frozen), and SDL's configure checks take minutes, so a second
# build on the same machine reuses the prefix. glm and nlohmann-json are header-only: their headers and
# CMake configs are copied in, so the cross build finds them without seeing the host's /usr/include.
set -euo pipefail
ver() { dpkg-query -W -f='${Version}' "$1"; }
sdl=$(ver libsdl2-dev); box=$(ver libbox2d-dev); em=$(ver emscripten)
key=$(printf 'sdl-%s_box2d-%s_em-%s' "$sdl" "$box" "$em" | tr -c 'A-Za-z0-9._-' '_')
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vexalune
prefix=$cache/wasm-$key

# Header-only libraries (glm, nlohmann-json, CLI11, stb): checked on every call, cheaply, so the
# prefix follows the machine's versions without a rebuild of the compiled ones. The prefix is shared by
# every build on the machine: a copy is made beside the old one and swapped in, and only when it
# differs, since rewriting a header in place while another build compiles from it crashes that compiler.
fresh() {  # SOURCE DEST: DEST becomes a copy of SOURCE (a file or a folder)
  local from=$1 to=$2
  diff -rq "$from" "$to" >/dev/null 2>&1 && return 0
  local tmp
  tmp=$(mktemp -d "$(dirname "$to")/.new.XXXXXX")
  cp -r "$from" "$tmp/copy"
  if [ -d "$to" ] && [ ! -L "$to" ]; then mv "$to" "$tmp/old"; fi
  mv -fT "$tmp/copy" "$to"
  rm -rf "$tmp"
}
headers() {
  local to=$1
  mkdir -p "$to/include/stb" "$to/share/cmake"
  for d in glm nlohmann CLI; do fresh "/usr/include/$d" "$to/include/$d"; done
  for f in stb_truetype.h stb_image_write.h; do fresh "/usr/include/stb/$f" "$to/include/stb/$f"; done
  for d in /usr/share/cmake/glm /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 \
           /usr/lib/cmake/glm /usr/lib/cmake/nlohmann_json /usr/lib/cmake/CLI11; do
    [ -d "$d" ] && fresh "$d" "$to/share/cmake/$(basename "$d")"
  done
  return 0
}
if [ -f "$prefix/.complete" ]; then headers "$prefix"; echo "$prefix"; exit 0; fi

log() { echo "wasm-deps: $*" >&2; }
work=$(mktemp -d "$cache/build.XXXXXX" 2>/dev/null || { mkdir -p "$cache"; mktemp -d "$cache/build.XXXXXX"; })
trap 'rm -rf "$work"' EXIT
stage=$work/prefix
export NODE_PATH=/usr/share/nodejs
jobs=${JOBS:-$(nproc)}

cd "$work"
log "fetching the sources of libsdl2 $sdl and box2d $box"
apt-get source -qq --download-only "libsdl2=$sdl" "box2d=$box" >&2
for dsc in *.dsc; do dpkg-source -x --skip-patches "$dsc" >&2; done
# Debian's patches are for its own packaging and system; the upstream sources build as they are.
sdl_src=$(find . -maxdepth 1 -type d -name 'libsdl2-*' | head -1)
box_src=$(find . -maxdepth 1 -type d -name 'box2d-*' | head -1)

log "building SDL2 (a few minutes: its configure checks)"
emcmake cmake -S "$sdl_src" -B sdl-build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF >sdl-configure.log 2>&1 \
  || { tail -30 sdl-configure.log >&2; exit 1; }
cmake --build sdl-build -j "$jobs" >sdl-build.log 2>&1 || { tail -30 sdl-build.log >&2; exit 1; }
cmake --install sdl-build >/dev/null

log "building Box2D"
emcmake cmake -S "$box_src" -B box-build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" \
  -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF >box-configure.log 2>&1 \
  || { tail -30 box-configure.log >&2; exit 1; }
cmake --build box-build -j "$jobs" >box-build.log 2>&1 || { tail -30 box-build.log >&2; exit 1; }
cmake --install box-build >/dev/null

headers "$stage"
touch "$stage/.complete"
mkdir -p "$(dirname "$prefix")"
rm -rf "$prefix"
mv "$stage" "$prefix"
echo "$prefix"
