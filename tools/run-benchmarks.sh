#!/usr/bin/env bash
# Runs the benchmarks of a build folder: the physics step through the runtime against bare Box2D, timed
# in paired alternating blocks (A B B A, the median of the pairs' ratios), then the instruction counts
# under callgrind, which repeat exactly on a noisy machine; then the frame cost of a busy level on the software renderer
# and in the game's own loop, and the start-up time and memory of the windowed game. Usage: tools/run-benchmarks.sh [BUILD]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/physics_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: Google Benchmark (libbenchmark-dev) was missing when $build was configured" >&2
  exit 1
fi
# One core for the whole run keeps other work on the machine from moving the benchmark around.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
echo "machine load: $(uptime)"
for n in 100 1000; do
  "${pin[@]}" "$bench" --paired "$n"
done
# The sound: making every clip at start-up, and mixing one device block on the audio thread.
"${pin[@]}" "$build/bench/audio_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
if command -v valgrind >/dev/null; then
  "$here/callgrind-physics.sh" "$build" 1000 30
else
  echo "valgrind is not installed: skipping the instruction counts" >&2
fi
root=$(cd "$here/.." && pwd)
"$root/bench/render.sh" "$build"
"$root/bench/loop.sh" "$build"
"$root/bench/startup.sh" "$build"
