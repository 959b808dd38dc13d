#!/usr/bin/env bash
# The windowed game's own loop on the busy level (100 balls in a turning box) under Xvfb, on two
# cores (CORES) with Mesa's software renderer: frames a second, cores used and the pace of the frames
# (median, p95, p99 of the intervals), at the phone resolution and at the desktop window's.
# usage: bench/loop.sh [BUILD_DIR ...] (default build), with these settings in the environment:
#   SECONDS_EACH=n  length of a run in game seconds (8)
#   CORES=a,b       the cores the game and its X server share (0,1): give each person measuring on one
#                   machine cores of their own
#   LOAD=n          n busy processes, one on each of n cores outside CORES, for as long as the runs
#                   last (0): the same background load on every run, so loaded figures compare
#   LOAD_CORES=a,.. the cores for that load, a list or a range such as 10-13 (default: the first n
#                   outside CORES)
#   SHARE=p         work on the game's own cores, as a player's desktop has (a browser, a compositor):
#                   on each of CORES a process that wants p % of the core, in slices of 2 ms every
#                   2/p*100 ms (its CPU time, so it wants no more when it waits), at the game's own
#                   priority (0: none)
#   SHARE_NICE=n    the nice level of that work (0; 10 is a background job's)
#   RUNS=n          rounds (1): in each, every size of every build, the sizes alternating; with two
#                   builds or more the builds alternate A B, B A, A B ..., so a load that comes and
#                   goes falls on all alike; then the median of each figure for each build and size
#   SIZES="WxH ..." the window sizes ("1080x1920 540x960")
#   FRAME_LOG=dir   keep each run's per-frame moments there (BUILDn-SIZE-runN.csv) and show where the
#                   time goes (bench/frame-log.py)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
builds=()
for b in "${@:-build}"; do
  case $b in /*) ;; *) b=$here/$b ;; esac
  [ -x "$b/vexalune" ] && [ -x "$b/bench/render_frame_bench" ] ||
    { echo "no $b/vexalune or $b/bench/render_frame_bench: build first" >&2; exit 2; }
  builds+=("$b")
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (tools/setup-deps.sh)" >&2; exit 2; }
cores=${CORES:-0,1}
load=${LOAD:-0}
share=${SHARE:-0}
shareNice=${SHARE_NICE:-0}
runs=${RUNS:-1}
sizes=${SIZES:-1080x1920 540x960}
[[ $cores =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "CORES=$cores: give core numbers such as 2,3" >&2; exit 2; }
[[ $load =~ ^[0-9]+$ && $runs =~ ^[1-9][0-9]*$ ]] || { echo "LOAD and RUNS are whole numbers (RUNS at least 1)" >&2; exit 2; }
[[ $share =~ ^[0-9]+$ && $share -le 100 ]] || { echo "SHARE=$share: a percentage of a core, 0 to 100" >&2; exit 2; }
[[ $shareNice =~ ^-?[0-9]+$ && $shareNice -ge -20 && $shareNice -le 19 ]] || { echo "SHARE_NICE=$shareNice: a nice level, -20 to 19" >&2; exit 2; }
dir=$(mktemp -d)
source "$(dirname "$0")/background-load.sh"
cleanup() {
  for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
for i in "${!builds[@]}"; do
  mkdir "$dir/b$i"
  "${builds[$i]}/bench/render_frame_bench" --write-level "$dir/b$i"
done
pin="taskset -c $cores"
$pin true 2>/dev/null || pin=""
start_background_load
if [ "$share" -gt 0 ]; then
  # Slices of CPU time, not of wall time: when the game holds the core, the work waits and then
  # wants the same again, as a real program's would.
  for c in ${cores//,/ }; do
    nice -n "$shareNice" taskset -c "$c" python3 -c '
import sys, time
slice = 0.002
period = slice * 100 / int(sys.argv[1])
due = time.monotonic()
while True:
    end = time.thread_time() + slice
    while time.thread_time() < end:
        pass
    due = max(due + period, time.monotonic() - period)
    time.sleep(max(0.0, due - time.monotonic()))
' "$share" &
    loaders+=("$!")
  done
  echo "shared cores: a process wanting $share % of each of cores $cores at nice $shareNice"
fi
echo "game and X server on cores $cores; machine: $(uptime | sed 's/.*load average/load average/')"
# As many rasteriser threads as the game has cores.
log=${FRAME_LOG:-}
if [ -n "$log" ]; then mkdir -p "$log" && log=$(cd "$log" && pwd); fi
export dir pin log cores secs=${SECONDS_EACH:-8} runs sizes buildList="${builds[*]}" LP_NUM_THREADS=$(awk -F, '{ print NF }' <<<"$cores")
# The X server shares the game's cores: on a two-core machine it would.
$pin xvfb-run -a -s "-screen 0 1200x2000x24" bash -c '
  # Busy and all clock ticks of the measured cores so far.
  busy() {
    awk -v list=",$cores," '\''$1 ~ /^cpu[0-9]/ && index(list, "," substr($1, 4) ",") {
      b += $2 + $3 + $4 + $7 + $8 + $9; t += $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9 } END { print b, t }'\'' /proc/stat
  }
  read -r -a all <<<"$buildList"
  n=${#all[@]}
  for ((r = 1; r <= runs; ++r)); do
    for ((k = 0; k < n; ++k)); do
      i=$(( r % 2 ? k : n - 1 - k ))
      bin=${all[$i]}/vexalune
      [ "$n" -eq 1 ] && name="" || name="${all[$i]}: "
      for size in $sizes; do
        before=$(busy)
        out=$(VEXALUNE_FRAME_LOG=${log:+$log/build$((i + 1))-$size-run$r.csv} $pin "$bin" --scenes "$dir/b$i/roster.json" --start 1 \
          --screen "$size" --prefs - --quiet --stats --seconds "$secs" 2>&1)
        fps=$(sed -n "s/^vexalune: \([0-9.]*\) frames a second using \([0-9.]*\) cores.*/\1 \2/p" <<<"$out")
        pace=$(sed -n "s/^vexalune: frame interval median \([0-9.]*\) ms, p95 \([0-9.]*\) ms, p99 \([0-9.]*\) ms[^;]*; \([0-9]*\) of \([0-9]*\).*/\1 \2 \3 \4 \5/p" <<<"$out")
        [ -n "$fps" ] && [ -n "$pace" ] || { echo "${name}run at $size gave no figures:"; echo "$out"; exit 1; }
        # How busy the measured cores were meanwhile, the game included: pinning keeps the game on
        # them, not other work off them.
        taken=$(echo "$before $(busy)" | awk '\''{ printf "%.2f", ($3 - $1) / ($4 - $2) }'\'')
        echo "$i $size $fps $pace $taken" >> "$dir/runs"
        read -r f c p50 p95 p99 slow m <<<"$fps $pace"
        printf "  %s%-9s run %d: %5.1f fps using %.2f cores; interval median %.1f ms, p95 %.1f ms, p99 %.1f ms; %d of %d over 25 ms; cores %s %s of %d busy\n" \
          "$name" "$size" "$r" "$f" "$c" "$p50" "$p95" "$p99" "$slow" "$m" "$cores" \
          "$(awk -v t="$taken" -v n="$LP_NUM_THREADS" "BEGIN { printf \"%.2f\", t * n }")" "$LP_NUM_THREADS"
      done
    done
  done
'
[ -z "$log" ] || python3 "$(dirname "$0")/frame-log.py" "$log"/*.csv
if [ "$runs" -gt 1 ]; then
  for i in "${!builds[@]}"; do
    for size in $sizes; do
      [ "${#builds[@]}" -eq 1 ] && name="" || name="${builds[$i]}: "
      awk -v b="$i" -v s="$size" -v name="$name" -v n="$(awk -F, '{ print NF }' <<<"$cores")" '
        function median(col,   i, j, t, k, v) {
          k = 0
          for (i = 1; i <= rows; ++i) v[++k] = x[i, col]
          for (i = 2; i <= k; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
          return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
        }
        $1 == b && $2 == s { ++rows; for (k = 3; k <= NF; ++k) x[rows, k] = $k }
        END { printf "%sbusy level at %s, median of %d runs: %.1f fps using %.2f cores; interval median %.1f ms, p95 %.1f ms, p99 %.1f ms; measured cores %.2f of %d busy\n",
                     name, s, rows, median(3), median(4), median(5), median(6), median(7), median(10) * n, n }' "$dir/runs"
    done
  done
fi
