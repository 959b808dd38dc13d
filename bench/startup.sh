#!/usr/bin/env bash
# Start-up and memory of the windowed game under Xvfb on Mesa's software renderer:
#   - launch to the first finished frame of the menu (the frame is drawn, finished and swapped),
#   - resident memory at the menu after three seconds, and the menu's frame rate and CPU use.
# usage: bench/startup.sh [BUILD_DIR] (default build); RUNS=n repeats the start-up measure.
set -euo pipefail
build=${1:-build}
case $build in /*) ;; *) build=$(cd "$(dirname "$0")/.." && pwd)/$build ;; esac
bin=$build/vexalune
runs=${RUNS:-7}
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (tools/setup-deps.sh)" >&2; exit 2; }
prefs=$(mktemp)
trap 'rm -f "$prefs"' EXIT
export bin prefs runs
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  for i in $(seq "$runs"); do
    VEXALUNE_LAUNCHED_AT=$(date +%s.%N) "$bin" --prefs "$prefs" --quiet --frames 1 --stats 2>&1 |
      sed -n "s/.*first frame after \([0-9.]*\) s on \(.*\)/\1 \2/p"
  done | sort -n | awk "{ t[NR] = \$1; gl = \$0 } END { sub(/^[0-9.]* /, \"\", gl);
    printf \"start-up to the first menu frame: median %.3f s, best %.3f s, worst %.3f s (%d runs, %s)\n\",
      t[int((NR + 1) / 2)], t[1], t[NR], NR, gl }"
  "$bin" --prefs "$prefs" --quiet --seconds 3 --stats 2>&1 |
    sed -n -e "s/.*resident memory/resident memory at the menu:/p" -e "s/^vexalune: \(.*frames a second.*\)/the menu runs at \1/p"
'
