#!/usr/bin/env bash
# Instructions per steady frame of the busy level (all threads: ours and the software rasteriser's),
# counted by callgrind. Exact from run to run, so a change to one pass shows where timings would
# drown it in noise. Slow: several minutes, most of them compiling shaders under the simulator.
# usage: bench/instructions.sh [BUILD_DIR] [WxH] (defaults: build, 1080x1920)
set -euo pipefail
build=${1:-build}
size=${2:-1080x1920}
case $build in /*) ;; *) build=$(cd "$(dirname "$0")/.." && pwd)/$build ;; esac
bench=$build/bench/render_frame_bench
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is missing (tools/setup-deps.sh)" >&2; exit 2; }
frames=20
out=$(mktemp)
log=$(mktemp)
trap 'rm -f "$out" "$log"' EXIT
# Exit 3 (allocations) does not spoil a count; exit 4 (frames skipped) does: a skipped frame counts
# next to nothing.
status=0
SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 valgrind --tool=callgrind --instr-atstart=no \
  --callgrind-out-file="$out" "$bench" "$frames" "$size" -1 60 >"$log" 2>&1 || status=$?
if [ "$status" = 4 ]; then
  grep -a "not drawn" "$log" >&2
  exit 1
fi
total=$(sed -n 's/^totals: *//p' "$out")
[ -n "$total" ] || { echo "callgrind wrote no totals" >&2; exit 1; }
awk -v t="$total" -v f="$frames" -v s="$size" 'BEGIN { printf "busy level at %s: %.1f M instructions a steady frame (%d frames)\n", s, t / f / 1e6, f }'
