#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) into build-fuzz/ and runs
# each for SECONDS (default 60), seeded with the shipped and test scenes and a JSON dictionary.
# Exits non-zero on any finding; the crashing input is left in build-fuzz/findings/.
#   tools/fuzz/run.sh [SECONDS] [JOBS]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz"
cxx=$(command -v clang++-14 || command -v clang++)
if [ ! -f "$out/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON \
    -DCMAKE_CXX_COMPILER="$cxx" > /dev/null
fi
cmake --build "$out" -j "${2:-$(nproc)}" --target fuzz_scene fuzz_settings > "$out/build.log" 2>&1 ||
  { tail -30 "$out/build.log"; exit 1; }

mkdir -p "$out/findings" "$out/corpus/scene" "$out/corpus/settings"
cp "$root"/assets/scenes/*.json "$out/corpus/scene/"
for f in "$root"/tests/scenes/*.json; do cp "$f" "$out/corpus/scene/test-$(basename "$f")"; done
printf '{"Level": 5}' > "$out/corpus/settings/plain.json"
printf '{\n  "Level": 12,\n  "Sound": 0\n}\n' > "$out/corpus/settings/two.json"
printf '{"Level": 2.0}' > "$out/corpus/settings/float.json"

status=0
for target in scene settings; do
  log="$out/fuzz_$target.log"
  # One process, so the figures are executions of one core; a hang past 10 s is a finding. The
  # targets' own error lines are closed off (the sanitizers still report through libFuzzer).
  if ! "$out/tools/fuzz/fuzz_$target" "$out/corpus/$target" -dict="$root/tools/fuzz/json.dict" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -close_fd_mask=2 -artifact_prefix="$out/findings/$target-" -print_final_stats=1 > "$log" 2>&1; then
    echo "fuzz_$target: FINDING (see $log and $out/findings/)"
    grep -E "ERROR|SUMMARY|Test unit written" "$log" | head -20
    status=1
  fi
  runs=$(grep -oE "stat::number_of_executed_units: *[0-9]+" "$log" | grep -oE "[0-9]+$" || echo "?")
  echo "fuzz_$target: $runs executions in ${seconds}s, corpus $(ls "$out/corpus/$target" | wc -l) inputs"
done
exit $status
