#!/usr/bin/env bash
# Lists the include graph between the layers of src/ (how many includes go from each layer to each
# other one) and fails on an include that goes where its layer may not look, or on a loop of headers
# that include each other. usage: tools/layer-graph.sh [SRC] (default: src beside this script)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
cd "$src"

# The layer of a path under src/. Base pieces of engine/ that the view and the renderer build on
# (layout, line breaks, slot map, overlay interfaces, the UTF-8 decoder) sit below the rest of the engine.
layer_awk='
function layer(p) {
  if (p ~ /^platform\//) return "platform"
  if (p ~ /^elements\//) return "elements"
  if (p ~ /^(game|frontend|play|endless)\//) return "game"
  if (p ~ /^engine\/(Layout|LineBreak|SlotMap|Overlay|Utf8)\.h$/) return "base"
  if (p ~ /^engine\/view\//) return "view"
  if (p ~ /^engine\/render\/gl\//) return "render"
  if (p ~ /^engine\/desktop\//) return "desktop"
  if (p ~ /^engine\/web\//) return "web"
  if (p ~ /^engine\//) return "core"
  if (p ~ /^app\//) return "app"
  return "other"
}'

# What each layer may include besides itself: only what lies below it.
allowed='
platform:
elements: platform
game: elements platform
base: platform
view: base platform
render: view base platform
core: view base platform
desktop: core render view base platform
web: core render view base platform
app: desktop web core render view base game elements platform
'

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
# One line per include of a file of ours: FROM TO (paths under src/).
find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort | while read -r f; do
  dir=$(dirname "$f")
  { grep -oE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$f" || true; } | sed -E 's/.*"([^"]+)"/\1/' |
    while read -r inc; do
      if [ -f "$inc" ]; then echo "$f $inc"
      elif [ -f "$dir/$inc" ]; then echo "$f $(realpath --relative-to=. "$dir/$inc")"
      fi
    done
done >"$edges"

awk -v allowed="$allowed" "$layer_awk"'
BEGIN {
  n = split(allowed, lines, "\n")
  for (i = 1; i <= n; ++i) {
    if (lines[i] == "") continue
    split(lines[i], kv, ":")
    known[kv[1]] = 1
    m = split(kv[2], below, " ")
    for (j = 1; j <= m; ++j) ok[kv[1] "," below[j]] = 1
  }
}
{
  a = layer($1); b = layer($2)
  if (a != b) count[a " -> " b]++
  if (a != b && !ok[a "," b]) { bad = bad "  " $1 " includes " $2 " (" a " -> " b ")\n"; failed = 1 }
  if ($1 ~ /\.h$/ && $2 ~ /\.h$/) { deps[$1] = deps[$1] " " $2; headers[$1] = 1; headers[$2] = 1 }
}
function visit(h,    i, m, d, list) {
  state[h] = 1
  stack[++depth] = h
  m = split(deps[h], list, " ")
  for (i = 1; i <= m; ++i) {
    d = list[i]
    if (state[d] == 1) {
      path = d
      for (k = depth; k >= 1 && stack[k] != d; --k) path = stack[k] " -> " path
      loops = loops "  " d " -> " path "\n"
      failed = 1
    } else if (!state[d]) visit(d)
  }
  --depth
  state[h] = 2
}
END {
  print "includes between layers:"
  for (e in count) printf "  %-22s %d\n", e, count[e] | "sort"
  close("sort")
  for (h in headers) if (!state[h]) visit(h)
  if (bad != "") printf "includes that reach above their layer:\n%s", bad > "/dev/stderr"
  if (loops != "") printf "headers that include each other:\n%s", loops > "/dev/stderr"
  if (failed) exit 1
  print "no include reaches above its layer, and no headers include each other"
}' "$edges"
