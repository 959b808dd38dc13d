#!/usr/bin/env bash
# The windowed game's own loop on the busy level (100 balls in a turning box) under Xvfb, on two
# cores with Mesa's software renderer: frames a second, cores used and the pace of the frames
# (median, p95, p99 of the intervals), at the phone resolution and at the desktop window's.
# usage: bench/loop.sh [BUILD_DIR] (default build); SECONDS_EACH=n sets the length of a run (8);
# CORES=a,b the cores it runs on (default 0,1), so two measures on one machine keep apart.
set -euo pipefail
build=${1:-build}
case $build in /*) ;; *) build=$(cd "$(dirname "$0")/.." && pwd)/$build ;; esac
bin=$build/vexalune
bench=$build/bench/render_frame_bench
[ -x "$bin" ] && [ -x "$bench" ] || { echo "no $bin or $bench: build first" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (tools/setup-deps.sh)" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --write-level "$dir"
cores=${CORES:-0,1}
pin="taskset -c $cores"
$pin true 2>/dev/null || pin=""
export bin dir pin secs=${SECONDS_EACH:-8} LP_NUM_THREADS=$(awk -F, '{ print NF }' <<<"$cores")
# The X server shares the two cores: on a two-core machine it would.
$pin xvfb-run -a -s "-screen 0 1200x2000x24" bash -c '
  for size in 1080x1920 540x960; do
    echo "busy level in the game loop at $size:"
    $pin "$bin" --scenes "$dir/roster.json" --start 1 --screen "$size" --prefs - --quiet \
      --stats --seconds "$secs" 2>&1 | sed -n -e "s/^vexalune: \(.*frames a second.*\)/  \1/p" -e "s/^vexalune: \(frame interval.*\)/  \1/p"
  done
'
