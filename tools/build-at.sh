#!/usr/bin/env bash
# Builds TARGETS of the tree at commit REV in OUT (its sources in OUT/src, the build in OUT/build),
# for comparing the game of today with an older one. Kept between runs; rebuilt when REV changes.
# usage: tools/build-at.sh REV OUT TARGET... (JOBS jobs, default 4); prints the build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=$(git -C "$root" rev-parse "${1:?usage: build-at.sh REV OUT TARGET...}")
out=${2:?usage: build-at.sh REV OUT TARGET...}
shift 2
mkdir -p "$out"
if [ "$(cat "$out/rev" 2>/dev/null)" != "$rev" ]; then
  rm -rf "$out/src" "$out/build"
  mkdir -p "$out/src"
  git -C "$root" archive "$rev" | tar -x -C "$out/src"
  echo "$rev" >"$out/rev"
fi
[ -f "$out/build/CMakeCache.txt" ] ||
  cmake -S "$out/src" -B "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out/build" -j "${JOBS:-4}" --target "$@" >"$out/build.log" 2>&1 || { tail -30 "$out/build.log" >&2; exit 1; }
echo "$out/build"
