#!/usr/bin/env bash
# Writes a contact sheet of every level at each screen size the game is framed for: phone portrait
# (1080x1920 and 540x960), landscape (1920x1080) and the desktop window (540x960 portrait; also its
# landscape turn, 960x540). Each frame is the level as it starts, with its cards dismissed, so the
# whole puzzle and everything over it show; look at the sheets for a puzzle under the label or the
# pause corner, or a turning circle cut by the screen's edge.
# usage: tools/levels/contact-sheets.sh [BUILD] [OUT]   (default: build, build/contact-sheets)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
out=${2:-$build/contact-sheets}
game=$build/vexalune
command -v montage >/dev/null || { echo "contact-sheets: needs ImageMagick's montage (tools/setup-deps.sh)" >&2; exit 1; }
[ -x "$game" ] || { echo "contact-sheets: no game at $game (make build)" >&2; exit 1; }
roster=$root/assets/scenes/roster.json
count=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["scenes"]) - 1)' "$roster")
mkdir -p "$out"
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
# Settings with every card seen, so the level is shown as a returning player sees it.
prefs=$frames/settings.json
python3 - "$root/tools/levels/levels.py" "$prefs" <<'PY'
import json, os, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import levels
json.dump({"Card." + c: 1 for c in levels.CARDS}, open(sys.argv[2], "w"))
PY
for size in 1080x1920 540x960 1920x1080 960x540; do
  mkdir -p "$frames/$size"
  for i in $(seq 1 "$count"); do
    cp "$prefs" "$frames/$size/p$i.json"
    SDL_VIDEODRIVER=offscreen "$game" --start "$i" --screen "$size" --prefs "$frames/$size/p$i.json" --quiet \
      --screenshot "$(printf '%s/%s/%02d.png' "$frames" "$size" "$i")" --at 0.2 &
    # A few at a time: the machine is shared.
    [ $((i % 4)) -eq 0 ] && wait
  done
  wait
  w=${size%x*}; h=${size#*x}
  tile=$((w > h ? 6 : 8))
  montage "$frames/$size"/*.png -tile ${tile}x -geometry "$((w * 270 / (w > h ? w : h)))x$((h * 270 / (w > h ? w : h)))+4+4" \
    -background '#1b1530' "$out/levels-$size.png"
  echo "wrote $out/levels-$size.png ($count levels)"
done
