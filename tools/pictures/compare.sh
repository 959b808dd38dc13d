#!/usr/bin/env bash
# Screenshots of the menu and of three levels, found by name (a reordered roster still compares like
# with like), from the game at an older commit and from a build of this tree, compared pixel by pixel.
# usage: tools/pictures/compare.sh BEFORE_REV [AFTER_BUILD] [OUT]
#   BEFORE_REV   the commit to compare with; its tree is built in build/at-REV (tools/build-at.sh)
#   AFTER_BUILD  a build folder of this tree with vexalune in it (default build)
#   OUT          where the sources, the pictures and the difference pictures go (default build/pictures)
# Each picture is taken on the headless runner's fixed clock (--screenshot, --at) with settings kept in
# memory, so both sides start from the same state. MASKS below are the parts of a level screen that
# later work added on purpose (the pause button, the ball counter, the hold hint): pixels there are
# counted apart.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rev=${1:?usage: compare.sh BEFORE_REV [AFTER_BUILD] [OUT]}
after=${2:-$root/build}
out=${3:-$root/build/pictures}
size=${SIZE:-1080x1920}
mkdir -p "$out"
old=$root/build/at-$(git -C "$root" rev-parse --short=10 "$rev")
before_build=$("$root/tools/build-at.sh" "$rev" "$old" vexalune)
before_src=$old/src

shot() {  # BINARY ROSTER INDEX SECONDS FILE [INPUT]
  SDL_VIDEODRIVER=offscreen "$1" --scenes "$2" --start "$3" --prefs - --quiet --screen "$size" --screenshot "$5" \
    --at "$4" ${6:+--input "$6"}
}

# name, moment (s), and whether the level's stored solution plays (the same script on both sides, so
# the balls must roll the same way). The levels were 1, 13 and 18 before the roster was reordered.
cases=("menu 1.0" "First Drop 1.5" "Gearbox 1.5" "Homecoming 1.5" "First Drop 1.9 played" "Gearbox 4.0 played" "Homecoming 4.0 played")
IFS=x read -r w h <<<"$size"
# What later work added on purpose, in pixels of a 1080x1920 screen, scaled to the one in use: the
# pause button (top left), the ball counter and the first level's tip under the title, the "hold here"
# hints (bottom), the number in a level's title (the roster was reordered); on the menu the "Levels"
# button of the level select.
scaled() {  # X Y W H
  echo "$(($1 * w / 1080)),$(($2 * h / 1920)),$(($3 * w / 1080)),$(($4 * h / 1920))"
}
level_masks=(--mask "$(scaled 0 40 200 200)" --mask "$(scaled 150 190 780 140)" --mask "$(scaled 0 1570 1080 350)"
             --mask "$(scaled 290 100 120 90)")
menu_masks=(--mask "$(scaled 300 1200 480 165)")
status=0
for c in "${cases[@]}"; do
  played=""
  [ "${c% played}" != "$c" ] && played=1 c=${c% played}
  name=${c% *} at=${c##* }
  file=$(echo "$name" | tr 'A-Z ' 'a-z-')-$at${played:+-played}
  bi=$("$root/tools/scene-index.py" "$before_src/assets/scenes/roster.json" "$name")
  ai=$("$root/tools/scene-index.py" "$root/assets/scenes/roster.json" "$name")
  input=""
  if [ -n "$played" ]; then
    input=$root/assets/solutions/$(basename "$("$root/tools/scene-index.py" "$root/assets/scenes/roster.json" "$name" --file)" .json).input
  fi
  shot "$before_build/vexalune" "$before_src/assets/scenes/roster.json" "$bi" "$at" "$out/$file-before.png" "$input"
  shot "$after/vexalune" "$root/assets/scenes/roster.json" "$ai" "$at" "$out/$file-after.png" "$input"
  extra=("${level_masks[@]}")
  [ "$name" = menu ] && extra=("${menu_masks[@]}")
  printf '%-12s (index %s then %s, at %s s%s): ' "$name" "$bi" "$ai" "$at" "${played:+, played}"
  python3 "$root/tools/pictures/png_diff.py" "$out/$file-before.png" "$out/$file-after.png" "${extra[@]}" \
    --out "$out/$file-diff.png" || status=1
done
echo "pictures in $out"
exit $status
