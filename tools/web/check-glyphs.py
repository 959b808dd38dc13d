#!/usr/bin/env python3
"""Fails when a text in the scenes has a character the web build's font subset left out: the browser
would draw it as a box or a question mark where the desktop, with the whole font, draws it right."""
import glob, json, os, sys
from fontTools.ttLib import TTFont

def strings(node):
    if isinstance(node, str):
        yield node
    elif isinstance(node, dict):
        for value in node.values():
            yield from strings(value)
    elif isinstance(node, list):
        for value in node:
            yield from strings(value)

def main(scenes, fonts):
    missing = {}
    covered = [set(TTFont(f).getBestCmap()) for f in fonts]
    for path in sorted(glob.glob(os.path.join(scenes, "*.json"))):
        with open(path, encoding="utf-8") as f:
            scene = json.load(f)
        for text in strings(scene):
            for ch in text:
                if ch < " ":  # line breaks are layout, not glyphs
                    continue
                for font, cmap in zip(fonts, covered):
                    if ord(ch) not in cmap:
                        missing.setdefault((os.path.basename(font), ch), os.path.basename(path))
    for (font, ch), where in sorted(missing.items()):
        print(f"{font} lacks U+{ord(ch):04X} {ch!r}, used in {where}: widen the subset's --unicodes", file=sys.stderr)
    return 1 if missing else 0

if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: check-glyphs.py SCENES_DIR FONT...")
    sys.exit(main(sys.argv[1], sys.argv[2:]))
