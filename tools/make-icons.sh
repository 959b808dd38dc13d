#!/usr/bin/env bash
# Renders assets/icons/vexalune.svg to the PNG sizes the desktop and the web app manifest use.
# The PNGs are committed so a build needs no SVG renderer; rerun this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../assets/icons"
for s in 48 128 192 512; do
  rsvg-convert -w "$s" -h "$s" vexalune.svg -o "vexalune-$s.png"
done
