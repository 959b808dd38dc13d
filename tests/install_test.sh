#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs the installed game from another folder, with
# nothing pointing it at the sources: what a user of `cmake --install` gets.
# Usage: install_test.sh BUILD SOURCE [release|debug]
set -euo pipefail
build=$1 src=$2 kind=${3:-release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
id=org.vexalune.game
for f in bin/vexalune share/vexalune/scenes/roster.json share/vexalune/fonts/DejaVuSans.ttf \
         share/vexalune/fonts/DejaVuSans-Bold.ttf share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/128x128/apps/$id.png \
         share/icons/hicolor/192x192/apps/$id.png share/icons/hicolor/512x512/apps/$id.png \
         share/icons/hicolor/scalable/apps/$id.svg share/man/man6/vexalune.6; do
  [ -e "$tmp/prefix/$f" ] || fail "$f is not installed (or a font link leads nowhere)"
done
[ ! -e "$tmp/prefix/share/vexalune/solutions" ] || fail "the tests' solutions were installed"

# A moved prefix still works: the program finds its data from where it is.
mv "$tmp/prefix" "$tmp/moved"
p=$tmp/moved
mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
unset VEXALUNE_ASSETS VEXALUNE_FONTS
"$p/bin/vexalune" --version | grep -qx "vexalune [0-9]*\.[0-9]*\.[0-9]*" || fail "--version"
"$p/bin/vexalune" --headless --start 1 --seconds 2 --prefs - --quiet --trace trace.jsonl || fail "the headless run failed"
grep -q '"event":"scene".*"index":1' trace.jsonl || fail "the headless run loaded no level: $(head -c 300 trace.jsonl)"
# A picture needs the fonts (the menu's text), found through the installed data folder.
SDL_VIDEODRIVER=offscreen "$p/bin/vexalune" --screen 180x320 --prefs - --quiet --screenshot shot.png --at 0.1 ||
  fail "the screenshot run failed"
[ -s shot.png ] || fail "no screenshot written"
"$p/bin/vexalune" --check-scenes >/dev/null || fail "--check-scenes on the installed scenes"

# No path into the sources is baked into a release program's data (its debug information may name
# them; a debug build's assertions and sanitizers do).
if [ "$kind" = release ] && command -v objcopy >/dev/null; then
  objcopy -O binary --only-section=.rodata "$p/bin/vexalune" rodata.bin
  ! grep -qF "$src" rodata.bin || fail "the program's read-only data names the source folder $src"
fi

# Every option --help lists is in the manual page.
for opt in $("$p/bin/vexalune" --help | grep -oE -- '--[a-z-]+' | sort -u); do
  grep -qF -- "$(printf '%s' "$opt" | sed 's/-/\\-/g')" "$p/share/man/man6/vexalune.6" || fail "the manual page lacks $opt"
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$p/share/applications/$id.desktop" || fail "the desktop entry does not validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$p/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not validate"
fi
echo "installed, moved and run from another folder: fine"
