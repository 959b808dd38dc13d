#!/usr/bin/env bash
# Frames that stall on a program's first draw after start-up, in the windowed game under Xvfb on
# Mesa's software renderer. From the menu, Start is pressed at 0.5 s; level 1 is then played by its
# stored solution after a pause of PAUSE seconds (a player looking at the level first); then come its
# win (the first confetti of the run) and level 2, whose sky has parts neither the menu's nor level
# 1's has. A software rasteriser compiles a program for the state it is drawn in at its first draw
# there; with Mesa's shader cache off (a first run, or a new driver), that is a compile. Printed for
# each run: the longest interval between two presented frames in each stretch of game time, with
# the game time it ended at: level 1's first half second (the press and the scene's first frame),
# playing (from the first hold to the win), the win's two seconds, and level 2's first second. The
# pause itself is left out: where nothing moves, nothing is presented.
# usage: bench/first-draws.sh [BUILD_DIR] [OTHER_BUILD_DIR] (default build; with two, they alternate
#   A B B A over the runs)
#   CORES=a,b   cores the game and its X server share (0,1); LP_NUM_THREADS follows
#   RUNS=n      runs of each build (3); each is printed, then the medians
#   PAUSE=s     seconds from level 1's first frame to the first hold (1)
#   CACHE=warm  Mesa's shader cache on, filled by a run before, for comparison
#   LOGS=dir    keep each run's per-frame log there (log-N.csv, N in the order printed)
#   START=level the run starts at level 1 itself (--start 1), no menu and no press: its first half
#               second is the start-up's, and the win is the run's first confetti all the same
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=("${1:-build}")
[ $# -ge 2 ] && builds+=("$2")
runs=${RUNS:-3}
pause=${PAUSE:-1}
cores=${CORES:-0,1}
[[ $cores =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "CORES=$cores: give core numbers such as 2,3" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS is a whole number, at least 1" >&2; exit 2; }
pin="taskset -c $cores"
$pin true 2>/dev/null || pin=""
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (tools/setup-deps.sh)" >&2; exit 2; }
for i in "${!builds[@]}"; do
  case ${builds[$i]} in /*) ;; *) builds[$i]=$root/${builds[$i]} ;; esac
  [ -x "${builds[$i]}/vexalune" ] || { echo "no ${builds[$i]}/vexalune: build first" >&2; exit 2; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
solution=$root/assets/solutions/level01.input
won=$(sed -n 's/.*won at \([0-9.]*\) s.*/\1/p' "$solution" | head -1)
[ -n "$won" ] || { echo "$solution: no 'won at' time" >&2; exit 1; }
# Level 1 comes with the frame after the press.
press=0.5 start=0.52 first=0
case ${START:-menu} in
  menu) ;;
  level) press=0 start=0 first=1 ;;
  *) echo "START=$START: menu or level" >&2; exit 2 ;;
esac
{
  [ "$first" = 1 ] || echo "$press press StartGame"
  awk -v p="$(awk -v a="$start" -v b="$pause" 'BEGIN { print a + b }')" '/^#/ { next } NF { $1 = sprintf("%.2f", $1 + p); print }' "$solution"
} >"$dir/input"
won=$(awk -v w="$won" -v a="$start" -v b="$pause" 'BEGIN { print w + a + b }')
export LP_NUM_THREADS=$(awk -F, '{ print NF }' <<<"$cores")
how="Start pressed at $press s,"
[ "$first" = 0 ] || how="Level 1 started by --start 1,"
echo "$how level 1 played after a pause of $pause s and won at $won s; on cores $cores," \
  "LP_NUM_THREADS=$LP_NUM_THREADS, shader cache ${CACHE:-cold}; load: $(uptime | sed 's/.*load average/load average/')"

run() {  # BUILD LOG
  local env=(MESA_SHADER_CACHE_DISABLE=true)
  if [ "${CACHE:-cold}" = warm ]; then
    env=(MESA_SHADER_CACHE_DISABLE=false MESA_SHADER_CACHE_DIR=$dir/cache-$(basename "$(dirname "$1")")-$(basename "$1"))
    [ -d "${env[1]#*=}" ] || env "${env[@]}" $pin xvfb-run -a -s "-screen 0 1280x1024x24" "$1/vexalune" --start $first \
      --input "$dir/input" --prefs - --quiet --seconds 8 --screen 540x960 >/dev/null 2>&1 || true
  fi
  env "${env[@]}" VEXALUNE_FRAME_LOG="$2" $pin xvfb-run -a -s "-screen 0 1280x1024x24" "$1/vexalune" --start $first \
    --input "$dir/input" --prefs - --quiet --seconds $(awk -v w="$won" 'BEGIN { print int(w + 4) }') \
    --screen 540x960 >/dev/null 2>&1
}

# Game time of each frame from the log: the loop advances it by the wall time since the frame
# before, at most 0.1 s (the windowed clock's clamp).
stretches() {  # LOG: prints "level1 MS AT play MS AT win MS AT level2 MS AT"
  python3 - "$1" "$press" "$start" "$pause" "$won" <<'EOF'
import csv, sys
log, press, start, pause, won = sys.argv[1], *map(float, sys.argv[2:])
rows = list(csv.DictReader(open(log)))
t, last_start, last_shown, worst = 1 / 60, None, None, {}
bounds = [("level1", press, press + 0.5), ("play", start + pause, won), ("win", won, won + 2), ("level2", won + 2, won + 3)]
for r in rows:
    start = int(r["start_us"])
    if last_start is not None:
        t += min(max((start - last_start) / 1e6, 0.0), 0.1)
    last_start = start
    if not r["presented_us"]:
        continue
    shown = int(r["presented_us"])
    if last_shown is not None:
        for name, a, b in bounds:
            if a <= t < b and (shown - last_shown) / 1e3 > worst.get(name, (0, 0))[0]:
                worst[name] = ((shown - last_shown) / 1e3, t)
    last_shown = shown
print(" ".join(f"{name} {worst.get(name, (0, 0))[0]:.1f} {worst.get(name, (0, 0))[1]:.2f}" for name, _, _ in bounds))
EOF
}

order=()
for ((i = 0; i < runs; ++i)); do
  if [ ${#builds[@]} -eq 1 ]; then order+=(0); elif [ $((i % 2)) -eq 0 ]; then order+=(0 1); else order+=(1 0); fi
done
n=0
for b in "${order[@]}"; do
  n=$((n + 1))
  run "${builds[$b]}" "$dir/log-$n.csv"
  line=$(stretches "$dir/log-$n.csv")
  echo "$b $line" >>"$dir/all"
  [ -z "${LOGS:-}" ] || { mkdir -p "$LOGS" && cp "$dir/log-$n.csv" "$LOGS/"; }
  printf '  %-40s longest interval (ms, at game time s): %s\n' "${builds[$b]#$root/}" "$line"
done
echo "medians over the runs (ms): level 1's first frame / playing / the win's two seconds / level 2's first second"
for b in "${!builds[@]}"; do
  awk -v b="$b" -v name="${builds[$b]#$root/}" '$1 == b { f[++n] = $3; p[n] = $6; w[n] = $9; x[n] = $12 }
    function med(a, n,   i, j, t) { for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                   return a[int((n + 1) / 2)] }
    END { printf "  %-40s %7.1f %7.1f %7.1f %7.1f  (%d runs)\n", name, med(f, n), med(p, n), med(w, n), med(x, n), n }' "$dir/all"
done
