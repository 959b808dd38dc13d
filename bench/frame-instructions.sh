#!/usr/bin/env bash
# Instructions per frame, counted by callgrind (exact from run to run on a noisy machine), of the game
# at an older commit and of a build of this tree, side by side:
#   headless  a level played on the fixed clock without a window (the runtime, physics, the game):
#             the count of a long run less that of a short one, over the frames between
#   windowed  the busy level's steady frame through the renderer (bench/instructions.sh)
# usage: bench/frame-instructions.sh BEFORE_REV [AFTER_BUILD] [LEVEL_NAME] [WxH]
#   the older tree is built in build/at-REV (tools/build-at.sh, JOBS jobs, default 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:?usage: frame-instructions.sh BEFORE_REV [AFTER_BUILD] [LEVEL_NAME] [WxH]}
after=$(cd "${2:-$root/build}" && pwd)
level=${3:-First Drop}
size=${4:-1080x1920}
command -v valgrind >/dev/null || { echo "valgrind is missing (tools/setup-deps.sh)" >&2; exit 2; }
before=$("$root/tools/build-at.sh" "$rev" "$root/build/at-$(git -C "$root" rev-parse --short=10 "$rev")" vexalune render_frame_bench)
short=60 long=300

count() {  # BINARY ROSTER INDEX FRAMES
  local file
  file=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$file" "$1" --headless --scenes "$2" --start "$3" \
    --frames "$4" --prefs - --quiet >/dev/null 2>&1
  sed -n 's/^totals: *//p' "$file"
  rm -f "$file"
}

headless() {  # BUILD SOURCE_ROOT
  local roster=$2/assets/scenes/roster.json i a b
  i=$("$root/tools/scene-index.py" "$roster" "$level")
  a=$(count "$1/vexalune" "$roster" "$i" $short)
  b=$(count "$1/vexalune" "$roster" "$i" $long)
  echo $(((b - a) / (long - short)))
}

echo "machine load: $(uptime)"
hb=$(headless "$before" "$before/../src")
ha=$(headless "$after" "$root")
wb=$("$root/bench/instructions.sh" "$before" "$size" | sed -n 's/.*: \([0-9.]*\) M.*/\1/p')
wa=$("$root/bench/instructions.sh" "$after" "$size" | sed -n 's/.*: \([0-9.]*\) M.*/\1/p')
awk -v hb="$hb" -v ha="$ha" -v wb="$wb" -v wa="$wa" -v rev="${rev:0:10}" -v lv="$level" -v s="$size" 'BEGIN {
  printf "| instructions a frame | %s | this tree | change |\n|---|---|---|---|\n", rev
  printf "| headless, \"%s\" | %d | %d | %+.1f %% |\n", lv, hb, ha, (ha / hb - 1) * 100
  printf "| windowed, busy level at %s | %.1f M | %.1f M | %+.1f %% |\n", s, wb, wa, (wa / wb - 1) * 100
}'
