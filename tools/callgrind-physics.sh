#!/usr/bin/env bash
# Counts the instructions of STEPS physics steps of the turning container with N balls, through the
# runtime and in bare Box2D, after the same warm-up; collection is on only around the counted steps.
# Usage: tools/callgrind-physics.sh [BUILD] [N] [STEPS]   (profiles stay in BUILD/callgrind/)
set -euo pipefail
build=${1:-build}
n=${2:-1000}
steps=${3:-30}
bench="$build/bench/physics_bench"
out="$build/callgrind"
mkdir -p "$out"
count() {
  local file="$out/callgrind.$1.$n.out"
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" \
    "$bench" --steps "$1" "$n" "$steps" >/dev/null 2>"$out/valgrind.$1.log"
  sed -n 's/^summary: //p' "$file"
}
runtime=$(count runtime)
bare=$(count bare)
awk -v r="$runtime" -v b="$bare" -v n="$n" -v s="$steps" 'BEGIN {
  printf "callgrind, N = %d, %d steps: runtime %d instructions, bare Box2D %d: runtime adds %+.2f %%\n", n, s, r, b, (r / b - 1) * 100
}'
echo "profiles: $out/callgrind.{runtime,bare}.$n.out (callgrind_annotate shows where the difference goes)"
