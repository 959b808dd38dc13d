#!/usr/bin/env bash
# Instructions per steady frame of the front menu in a real window (Xvfb, Mesa's software rasteriser,
# each frame drawn in part and copied out), counted by callgrind over all threads on a fixed 60 Hz
# clock: exact from run to run, where the menu's CPU time on a shared machine moves by a tenth.
# Instructions undercount memory copies (a whole row copied is one instruction): bench/idle.sh's CPU
# time is the figure for those.
# usage: bench/menu-instructions.sh [BUILD_DIR] [WxH ...] (defaults: build, 540x960 1080x1920 1920x1080)
#   FRAMES=n   frames counted (default 120), after 120 frames of warm-up
set -euo pipefail
build=${1:-build}
shift || true
sizes=${*:-540x960 1080x1920 1920x1080}
case $build in /*) ;; *) build=$(cd "$(dirname "$0")/.." && pwd)/$build ;; esac
bench=$build/bench/render_menu_bench
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is missing (tools/setup-deps.sh)" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (tools/setup-deps.sh)" >&2; exit 2; }
frames=${FRAMES:-120}
[[ $frames =~ ^[1-9][0-9]*$ ]] || { echo "FRAMES=$frames: a whole number from 1" >&2; exit 2; }
out=$(mktemp)
log=$(mktemp)
trap 'rm -f "$out" "$log"' EXIT
for size in $sizes; do
  LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 2000x2000x24" valgrind --tool=callgrind --instr-atstart=no \
    --callgrind-out-file="$out" "$bench" "$frames" "$size" 120 >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  total=$(sed -n 's/^totals: *//p' "$out")
  [ -n "$total" ] || { echo "callgrind wrote no totals" >&2; exit 1; }
  drawn=$(sed -n 's/.*: \([0-9]*\) of [0-9]* frames drawn.*/\1/p' "$log")
  awk -v t="$total" -v f="$frames" -v s="$size" -v d="$drawn" \
    'BEGIN { printf "menu at %s: %.2f M instructions a frame (%d frames, %s drawn)\n", s, t / f / 1e6, f, d }'
done
