#!/usr/bin/env bash
# Builds the web version into BUILD (default build-web): the wasm libraries (cached), the Node runner
# and the browser game, and the site folder BUILD/site. Usage: tools/web/build.sh [BUILD] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-web}
shift || true
prefix=$(tools/web/wasm-deps.sh)
# Debian's emcc runs its JavaScript tools with the machine's node, which must see Debian's modules.
export NODE_PATH=/usr/share/nodejs
mkdir -p "$build"
if ! grep -qs "^VX_WASM_PREFIX:PATH=$prefix\$" "$build/CMakeCache.txt"; then
  emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVX_WASM_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; exit 1; }
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}
