#!/usr/bin/env bash
# The screens a player meets around a level, as pictures to look at: level 1's hold-zone hint, the
# pause panel, the level chooser with locked tiles, a loss, a win, and the closing scene, from the
# windowed game under Xvfb; then, where the web build is there (make web), the pause panel and the
# chooser on a phone in headless Chromium.
#   tools/screenshots.sh [OUT]      (default build/screens)
#   tools/screenshots.sh --readme   also refreshes the README's two pictures in docs/images/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
readme=0
if [ "${1:-}" = "--readme" ]; then readme=1; shift; fi
out=${1:-$root/build/screens}
game=${VX_GAME:-$root/build/vexalune}
[ -x "$game" ] || { echo "screenshots.sh: no $game (make build first)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "screenshots.sh: no xvfb-run (tools/setup-deps.sh installs it)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A player part of the way through: levels 1 to 5 won with best times, 6 open, the rest locked, the
# cards seen (so the pictures show the screens, not the cards over them).
cat >"$work/progress.json" <<'EOF'
{"Level": 6, "Best.1": 2017, "Best.2": 2617, "Best.3": 4350, "Best.4": 6120, "Best.5": 9480,
 "Card.boundary": 1, "Card.bouncy": 1, "Card.ice": 1, "Card.mill": 1, "Card.switch": 1, "Card.magnet": 1,
 "Card.colors": 1}
EOF
printf '0.00 down 180\n0.75 move 900\n1.10 up\n1.30 press PauseButton\n' >"$work/pause.input"
printf '0.30 press Levels\n' >"$work/levels.input"
printf '0.20 down 200\n4.20 up\n' >"$work/loss.input"  # Black Ice: a hold to the left sends a ball onto red

# Levels by title: the order of play moves them. The closing scene comes after the last level.
index_of() {
  python3 - "$root/assets/scenes" "$1" <<'PY'
import json, os, sys
roster = json.load(open(os.path.join(sys.argv[1], "roster.json")))["scenes"]
if sys.argv[2] == "closing":
    print(len(roster))
else:
    print(next(i for i, f in enumerate(roster) if json.load(open(os.path.join(sys.argv[1], f)))["name"].endswith(". " + sys.argv[2])))
PY
}
black_ice=$(index_of "Black Ice")
closing=$(index_of closing)
# name  start  moment(s)  input  settings
shots=(
  "play-hint      1  0.5   -                                       -"
  "pause          1  1.6   $work/pause.input                       -"
  "play-levels    0  0.9   $work/levels.input                      $work/progress.json"
  "loss           $black_ice  1.25  $work/loss.input                        $work/progress.json"
  "win            1  2.4   $root/assets/solutions/level01.input    -"
  "closing        $closing 1.0   -                                       -"
)
for line in "${shots[@]}"; do
  read -r name start at input prefs <<<"$line"
  args=(--start "$start" --screen 540x960 --screenshot "$out/$name.png" --at "$at" --quiet)
  [ "$input" = - ] || args+=(--input "$input")
  # Each picture from its own copy of the settings: a run never changes what the next one starts from.
  if [ "$prefs" = - ]; then args+=(--prefs -); else cp "$prefs" "$work/$name.json"; args+=(--prefs "$work/$name.json"); fi
  timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$game" "${args[@]}"
  echo "$out/$name.png"
done

site=${VX_SITE:-$root/build-web/site}
if [ -f "$site/index.html" ] && command -v chromium >/dev/null; then
  (cd "$root/tests/web" && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error; } &&
   VX_SITE="$site" VX_SHOTS="$out" timeout 300 node "$root/tools/web/screenshots.js")
else
  echo "screenshots.sh: no web build at $site (make web), so no phone pictures" >&2
fi

if [ "$readme" = 1 ]; then
  cp "$out/play-hint.png" "$out/play-levels.png" "$root/docs/images/"
  echo "refreshed docs/images/play-hint.png and docs/images/play-levels.png"
fi
