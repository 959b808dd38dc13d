#!/usr/bin/env bash
# What screens that barely move cost: the game's CPU and the X server's, for the windowed game under
# Xvfb on Mesa's software renderer, both pinned to two cores (CORES, default 0,1; LP_NUM_THREADS
# follows). A frame presented in part moves work from the game to the X server (it copies fewer
# pixels out), so both are counted. Each figure is a screen's CPU over a long run less a short one,
# over the seconds between: start-up and the way to the screen cancel out.
# With a second build the two alternate, A B B A, round after round, and each figure is the median
# of its rounds, so a load that comes and goes on the machine falls on both alike.
# usage: bench/idle.sh [BUILD_DIR [BEFORE_BUILD_DIR]] (default build)
#   RUNS=n       rounds (default 3)
#   SECS=s       how long each screen is measured (default 8)
#   CORES=a,b    the cores to run on (default 0,1)
#   SIZES="..."  the menu's window sizes (default "540x960 1080x1920 1920x1080")
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
abs() { case $1 in /*) echo "$1" ;; *) echo "$here/$1" ;; esac; }
after=$(abs "${1:-build}")/vexalune
before=${2:+$(abs "$2")/vexalune}
for b in "$after" ${before:+"$before"}; do [ -x "$b" ] || { echo "no $b: build first" >&2; exit 2; }; done
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (tools/setup-deps.sh)" >&2; exit 2; }
cores=${CORES:-0,1}
[[ $cores =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "CORES=$cores: give core numbers such as 4,5" >&2; exit 2; }
runs=${RUNS:-3} secs=${SECS:-8}
[[ $runs =~ ^[1-9][0-9]*$ && $secs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS and SECS are whole numbers from 1" >&2; exit 2; }
pin="taskset -c $cores"
$pin true 2>/dev/null || pin=""
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '0.5 press PauseButton\n' >"$dir/pause.input"
printf '0.5 press Levels\n' >"$dir/levels.input"
export after before dir pin runs secs sizes=${SIZES:-540x960 1080x1920 1920x1080}
export LP_NUM_THREADS=$(awk -F, '{ print NF }' <<<"$cores")
echo "on cores $cores with LP_NUM_THREADS=$LP_NUM_THREADS, $runs rounds of $secs s; $(uptime | sed 's/.*load average/load average/')"
# A screen big enough for every window: a window past the screen's edge would be copied out in part.
$pin xvfb-run -a -s "-screen 0 2000x2000x24" bash -c '
  xpid=$(tr -dc 0-9 <"/tmp/.X${DISPLAY#:}-lock")
  ticks() { awk "{ print \$14 + \$15 }" "/proc/$1/stat"; }
  hz=$(getconf CLK_TCK)
  # One run: its wall seconds after the first frame, the game CPU seconds in them, the X server s.
  run() {
    local bin=$1 n=$2; shift 2
    local x0 x1 out
    x0=$(ticks "$xpid")
    out=$($pin "$bin" --prefs - --quiet --stats --frames "$n" "$@" 2>&1) || true
    x1=$(ticks "$xpid")
    # A run without its figure shows as nan below; what it said is the only clue to why.
    grep -q "frames a second" <<<"$out" || { echo "no figure from $bin $n $*:"; tail -5 <<<"$out"; } >&2
    awk -v n="$n" -v x=$(( x1 - x0 )) -v hz="$hz" "/frames a second/ { fps = \$2; cores = \$7 }
      END { wall = (n - 1) / fps; printf \"%.4f %.4f %.4f\\n\", wall, cores * wall, x / hz }" <<<"$out"
  }
  # A screen: game and X server cores over the long run less the short one.
  screen() {
    local bin=$1; shift
    local short=$((60 * 2)) long=$((60 * (2 + secs))) a b
    a=$(run "$bin" $short "$@")
    b=$(run "$bin" $long "$@")
    echo "$a $b" | awk "{ w = \$4 - \$1; printf \"%.3f %.3f\\n\", (\$5 - \$2) / w, (\$6 - \$3) / w }"
  }
  measure() {
    local who=$1 bin=$2 size
    for size in $sizes; do echo "$who menu-$size $(screen "$bin" --start 0 --screen "$size")"; done
    echo "$who paused $(screen "$bin" --start 1 --screen 540x960 --input "$dir/pause.input")"
    echo "$who chooser $(screen "$bin" --start 0 --screen 540x960 --input "$dir/levels.input")"
  }
  for r in $(seq "$runs"); do
    if [ -z "$before" ]; then measure now "$after"
    elif [ $((r % 2)) -eq 1 ]; then measure before "$before"; measure now "$after"
    else measure now "$after"; measure before "$before"; fi
  done >"$dir/all"
  median() { sort -n | awk "{ v[NR] = \$1 } END { printf \"%.3f\", v[int((NR + 1) / 2)] }"; }
  printf "%-18s %-26s %s\n" "screen" "game cores (median, range)" "X server cores (median, range)"
  for who in ${before:+before} now; do
    for s in $(awk -v w=$who "\$1 == w { print \$2 }" "$dir/all" | awk "!seen[\$0]++"); do
      g=$(awk -v w=$who -v s=$s "\$1 == w && \$2 == s { print \$3 }" "$dir/all")
      x=$(awk -v w=$who -v s=$s "\$1 == w && \$2 == s { print \$4 }" "$dir/all")
      printf "%-18s %-26s %s\n" "$who $s" "$(median <<<"$g") ($(sort -n <<<"$g" | head -1)-$(sort -n <<<"$g" | tail -1))" \
        "$(median <<<"$x") ($(sort -n <<<"$x" | head -1)-$(sort -n <<<"$x" | tail -1))"
    done
  done
'
echo "after: $(uptime | sed 's/.*load average/load average/')"
