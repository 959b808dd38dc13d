#!/usr/bin/env bash
# Instructions per frame, counted by callgrind (exact from run to run on a noisy machine), of the game
# at an older commit and of a build of this tree, side by side:
#   headless  a level played on the fixed clock without a window (the runtime, physics, the game), its
#             stored solution as the input on both sides: the count of a long run less that of a
#             short one, over the frames between (each tree plays its own file of the level, so what
#             later work added to the level counts too)
#   windowed  the busy level's steady frame through the renderer (bench/instructions.sh)
# usage: bench/frame-instructions.sh BEFORE_REV [AFTER_BUILD] [LEVEL_NAME] [WxH]   (HEADLESS_ONLY=1: no windowed
#   count, which takes several minutes)
#   The frames counted (1 s to 10 s) must lie within the level's play, before its win (Homecoming is won at
#   17.6 s): a win brings the next scene in, which differs between commits.
#   the older tree is built in build/at-REV (tools/build-at.sh, JOBS jobs, default 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:?usage: frame-instructions.sh BEFORE_REV [AFTER_BUILD] [LEVEL_NAME] [WxH]}
after=$(cd "${2:-$root/build}" && pwd)
level=${3:-Homecoming}
size=${4:-1080x1920}
command -v valgrind >/dev/null || { echo "valgrind is missing (tools/setup-deps.sh)" >&2; exit 2; }
before=$("$root/tools/build-at.sh" "$rev" "$root/build/at-$(git -C "$root" rev-parse --short=10 "$rev")" vexalune render_frame_bench)
short=60 long=600

input=$root/assets/solutions/$(basename "$("$root/tools/scene-index.py" "$root/assets/scenes/roster.json" "$level" --file)" .json).input

count() {  # BINARY ROSTER INDEX FRAMES
  local file
  file=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$file" "$1" --headless --scenes "$2" --start "$3" \
    --frames "$4" --prefs - --quiet --input "$input" >/dev/null 2>&1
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
wb=0 wa=0
if [ -z "${HEADLESS_ONLY:-}" ]; then
  wb=$("$root/bench/instructions.sh" "$before" "$size" | sed -n 's/.*: \([0-9.]*\) M.*/\1/p')
  wa=$("$root/bench/instructions.sh" "$after" "$size" | sed -n 's/.*: \([0-9.]*\) M.*/\1/p')
fi
awk -v hb="$hb" -v ha="$ha" -v wb="$wb" -v wa="$wa" -v rev="${rev:0:10}" -v lv="$level" -v s="$size" 'BEGIN {
  printf "| instructions a frame | %s | this tree | change |\n|---|---|---|---|\n", rev
  printf "| headless, \"%s\" played | %d | %d | %+.1f %% |\n", lv, hb, ha, (ha / hb - 1) * 100
  if (wb > 0) printf "| windowed, busy level at %s | %.1f M | %.1f M | %+.1f %% |\n", s, wb, wa, (wa / wb - 1) * 100
}'
