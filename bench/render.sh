#!/usr/bin/env bash
# Frame cost of a busy level on two cores with Mesa's software renderer (the target of a low-end
# machine), at the phone resolution and at the desktop window's; fails when a steady frame allocates.
# usage: bench/render.sh [BUILD_DIR] (default build); CORES=a,b picks the two cores (0,1)
set -euo pipefail
build=${1:-build}
case $build in /*) ;; *) build=$(cd "$(dirname "$0")/.." && pwd)/$build ;; esac
bench=$build/bench/render_frame_bench
[ -x "$bench" ] || { echo "no $bench: build first (Google Benchmark's package enables bench/)" >&2; exit 2; }
pin=""
[ "$(nproc)" -ge 2 ] && pin="taskset -c ${CORES:-0,1}"
for size in 1080x1920 540x960; do
  SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 $pin "$bench" 600 "$size"
  echo
done
