#!/usr/bin/env bash
# Start-up, memory and the cost of screens that barely move, for the windowed game under Xvfb on
# Mesa's software renderer, pinned to two cores (CORES, default 0,1; LP_NUM_THREADS follows):
#   - launch to the first finished frame of the menu (drawn, finished and presented), in alternating
#     runs: a first start (Mesa's shader cache on and empty, as on a machine that never ran the
#     game, with a home of its own where the game notes nothing yet), cold (the cache off: nothing
#     kept, nothing shared between contexts) and warm (the cache filled, and noted in the game's home,
#     by a run before);
#   - the peak resident memory of those runs (VmHWM: every page the process ever had at once) beside
#     what stays resident and the proportional share (PSS) once the menu is up and start-up's pages
#     are given back: the later figures flatter, the peak is the honest one;
#   - the same three after two seconds at the menu, after the menu and then the first level, and
#     after the first level won by its stored solution and the second shown for a few seconds, cold
#     (what a player keeps: later frames compile a little more);
#   - the cores used by the menu and by screens where nothing or little moves, over a fixed time.
# usage: bench/startup.sh [BUILD_DIR] (default build)
#   RUNS=n      start-up runs of each kind (default 7); the medians are reported
#   SECS=s      how long each screen is measured (default 8)
#   CORES=a,b   the cores to run on (default 0,1)
#   LOAD=n      n busy processes on other cores for the whole run (LOAD_CORES=10-13 to say which;
#               see bench/background-load.sh): a first start with other work running, as on a
#               player's machine, the same load for every run so loaded figures compare
set -euo pipefail
source "$(dirname "$0")/windowed.sh"
threads=$(awk -F, '{ print NF }' <<<"$cores")
dir=$(mktemp -d)
source "$(dirname "$0")/background-load.sh"
trap 'for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
start_background_load
printf '0.5 press PauseButton\n' >"$dir/pause.input"
printf '0.5 press Levels\n' >"$dir/levels.input"
printf '1.0 press StartGame\n' >"$dir/play.input"
# From a run's --stats: peak KiB, resident KiB, PSS KiB.
stay='/resident memory/ { gsub(/[(),]/, ""); for (i = 1; i <= NF; ++i) {
  if ($i == "memory") r = $(i + 1); if ($i == "peak") p = $(i + 1); if ($i == "PSS") s = $(i + 1) } } END { print p, r, s }'
# The first level's stored solution wins it at about 2 s; the second loads 2 s later.
won=$(cd "$(dirname "$0")/.." && pwd)/assets/solutions/level01.input
export bin dir pin stay won runs=${RUNS:-7} secs=${SECS:-8} LP_NUM_THREADS=$threads
echo "on cores $cores with LP_NUM_THREADS=$threads; load: $(uptime | sed 's/.*load average/load average/')"
$pin xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  median() { sort -n | awk "{ v[NR] = \$1 } END { if (NR) printf \"%.3f\", v[int((NR + 1) / 2)] }"; }
  # One launch to the first menu frame: seconds, peak KiB, resident KiB, PSS KiB.
  launch() {
    VEXALUNE_LAUNCHED_AT=$(date +%s.%N) $pin "$bin" --quiet --frames 1 --stats 2>&1 | awk "
      /first frame after/ { for (i = 1; i <= NF; ++i) if (\$i == \"after\") t = \$(i + 1) }
      /resident memory/ { gsub(/[(),]/, \"\"); for (i = 1; i <= NF; ++i) {
        if (\$i == \"memory\") r = \$(i + 1); if (\$i == \"peak\") p = \$(i + 1); if (\$i == \"PSS\") s = \$(i + 1) } }
      END { print t, p, r, s }"
  }
  # The files of the game (settings, the note of a filled shader cache) in a home for each kind.
  export MESA_SHADER_CACHE_DIR=$dir/cache XDG_DATA_HOME=$dir/home
  env MESA_SHADER_CACHE_DISABLE=false "$bin" --quiet --frames 1 >/dev/null 2>&1 || true  # fills the warm cache
  for i in $(seq "$runs"); do
    rm -rf "$dir/empty" "$dir/first-home"
    MESA_SHADER_CACHE_DISABLE=false MESA_SHADER_CACHE_DIR=$dir/empty XDG_DATA_HOME=$dir/first-home launch >>"$dir/first"
    MESA_SHADER_CACHE_DISABLE=true XDG_DATA_HOME=$dir/cold-home launch >>"$dir/cold"
    MESA_SHADER_CACHE_DISABLE=false launch >>"$dir/warm"
  done
  for kind in first cold warm; do
    f=$dir/$kind
    printf "start-up to the first menu frame, %s: median %s s (best %s, worst %s; %d runs)\n" "$kind" \
      "$(cut -d" " -f1 "$f" | median)" "$(cut -d" " -f1 "$f" | sort -n | head -1)" "$(cut -d" " -f1 "$f" | sort -n | tail -1)" "$(wc -l <"$f")"
    printf "  peak resident memory %s MiB (median; highest %s MiB); after start-up gives its pages back: resident %s MiB, PSS %s MiB\n" \
      "$(cut -d" " -f2 "$f" | median | awk "{ printf \"%.1f\", \$1 / 1024 }")" "$(cut -d" " -f2 "$f" | sort -n | tail -1 | awk "{ printf \"%.1f\", \$1 / 1024 }")" \
      "$(cut -d" " -f3 "$f" | median | awk "{ printf \"%.1f\", \$1 / 1024 }")" "$(cut -d" " -f4 "$f" | median | awk "{ printf \"%.1f\", \$1 / 1024 }")"
  done
  # What a player keeps: the first frame gives the start-up pages back, but the next frames compile a
  # little more and bring the code of the compiler back in. Cold, two seconds at the menu, and the menu
  # and then the first level (Play at 1 s, 5 s in all): the peak of the whole run beside what is
  # resident and the PSS at its end.
  for i in 1 2 3; do
    MESA_SHADER_CACHE_DISABLE=true XDG_DATA_HOME=$dir/cold-home $pin "$bin" --quiet --stats --frames 120 2>&1 | awk "$stay" >>"$dir/menu2s"
    MESA_SHADER_CACHE_DISABLE=true XDG_DATA_HOME=$dir/cold-home $pin "$bin" --quiet --stats --frames 300 --input "$dir/play.input" 2>&1 |
      awk "$stay" >>"$dir/level"
    MESA_SHADER_CACHE_DISABLE=true $pin "$bin" --prefs - --quiet --stats --start 1 --frames 600 --input "$won" 2>&1 |
      awk "$stay" >>"$dir/won"
  done
  for kind in menu2s level won; do
    f=$dir/$kind
    case $kind in
      menu2s) what="two seconds at the menu" ;;
      level) what="the menu, then the first level" ;;
      won) what="the first level won, then the second (10 s)" ;;
    esac
    printf "%s, cold: peak %s MiB, then resident %s MiB, PSS %s MiB (medians of %d runs)\n" "$what" \
      "$(cut -d" " -f1 "$f" | median | awk "{ printf \"%.1f\", \$1 / 1024 }")" "$(cut -d" " -f2 "$f" | median | awk "{ printf \"%.1f\", \$1 / 1024 }")" \
      "$(cut -d" " -f3 "$f" | median | awk "{ printf \"%.1f\", \$1 / 1024 }")" "$(wc -l <"$f")"
  done
  # The pace of the first seconds after the first frame, on a first start and cold: what start-up
  # left to compile shows here as a long frame.
  for i in 1 2 3; do
    rm -rf "$dir/empty" "$dir/first-home"
    MESA_SHADER_CACHE_DISABLE=false MESA_SHADER_CACHE_DIR=$dir/empty XDG_DATA_HOME=$dir/first-home $pin "$bin" --quiet --stats --frames 180 2>&1 |
      sed -n "s/^vexalune: frame interval \(.*\)/the first three seconds at the menu, first start, run $i: \1/p"
    # Cold, where nothing compiled ahead on another context: whatever the first frame left shows here.
    MESA_SHADER_CACHE_DISABLE=true XDG_DATA_HOME=$dir/cold-home $pin "$bin" --quiet --stats --frames 180 2>&1 |
      sed -n "s/^vexalune: frame interval \(.*\)/the first three seconds at the menu, cold, run $i: \1/p"
  done
  # A screen measured from a short run and a long one: the difference is the screen alone, without
  # start-up or the way there. Cores used, frames drawn a second.
  screen() {
    local name=$1; shift
    local short=$((60 * 2)) long=$((60 * (2 + secs)))
    for n in $short $long; do
      $pin "$bin" --prefs - --quiet --stats --frames "$n" "$@" 2>&1 | awk -v n="$n" "
        /frames a second/ { fps = \$2; cores = \$7; drawn = \$9; sub(/\\(/, \"\", drawn) }
        END { wall = (n - 1) / fps; printf \"%s %.4f %.4f %.4f\\n\", n, wall, cores * wall, drawn * wall }"
    done | awk -v name="$name" "NR == 1 { w = \$2; c = \$3; d = \$4 } NR == 2 {
      drawn = (\$4 - d) / (\$2 - w); if (drawn < 0.05) drawn = 0
      printf \"%s: %.3f cores, %.1f frames drawn a second (over %.1f s)\\n\", name, (\$3 - c) / (\$2 - w), drawn, \$2 - w }"
  }
  screen "the menu" --start 0
  screen "a paused level" --start 1 --input "$dir/pause.input"
  screen "the level chooser" --start 0 --input "$dir/levels.input"
'
