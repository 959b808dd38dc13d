#!/usr/bin/env python3
"""Writes the web site folder: the page, the game's .js/.wasm/.data, the manifest, the icons and the
service worker, plus gzip and brotli copies of everything that compresses, for a host that serves
them as they are.

usage: make-site.py GAME_DIR SITE_SOURCES ICONS_DIR OUT_DIR
  GAME_DIR      where vexalune.js, .wasm and .data were linked
  SITE_SOURCES  index.html and sw.js with their @NAME@ placeholders
  ICONS_DIR     the game's icons (PNG, named by size such as vexalune-192.png; SVG for any size)
"""
import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys

# The menu's sky at the top of the screen (the dusk preset as it shows there): the browser's bars match it.
THEME = "#b47466"
BACKGROUND = "#52305e"
GAME_FILES = ["vexalune.js", "vexalune.wasm", "vexalune.data"]
COMPRESSIBLE = (".html", ".js", ".wasm", ".data", ".webmanifest", ".svg", ".json")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def fill(text, values, name):
    def repl(m):
        key = m.group(1)
        if key not in values:
            raise SystemExit("make-site: %s: no value for @%s@" % (name, key))
        return values[key]
    return re.sub(r"@([A-Z_]+)@", repl, text)


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    game, sources, icons_dir, out = sys.argv[1:]
    tmp = out + ".tmp"
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(os.path.join(tmp, "icons"))
    for f in GAME_FILES:
        shutil.copyfile(os.path.join(game, f), os.path.join(tmp, f))

    icons = []
    if os.path.isdir(icons_dir):
        for name in sorted(os.listdir(icons_dir)):
            src = os.path.join(icons_dir, name)
            if name.endswith(".png") and png_size(src):
                w, h = png_size(src)
                icons.append({"src": "icons/" + name, "sizes": "%dx%d" % (w, h), "type": "image/png"})
            elif name.endswith(".svg"):
                icons.append({"src": "icons/" + name, "sizes": "any", "type": "image/svg+xml"})
            else:
                continue
            shutil.copyfile(src, os.path.join(tmp, "icons", name))
    if not icons:
        print("make-site: warning: no icons in %s; the page installs without one" % icons_dir, file=sys.stderr)
    # The mask-safe variant where the icons say so in their name.
    for i in icons:
        i["purpose"] = "maskable" if "maskable" in i["src"] else "any"
    manifest = {
        "name": "Vexalune",
        "short_name": "Vexalune",
        "description": "Turn the puzzle, roll every ball into the goal.",
        "id": "./",
        "start_url": "./",
        "scope": "./",
        "display": "standalone",
        "orientation": "portrait",
        "theme_color": THEME,
        "background_color": BACKGROUND,
        "categories": ["games"],
        "icons": icons,
    }
    with open(os.path.join(tmp, "manifest.webmanifest"), "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")

    def pick(kind):
        pngs = [i for i in icons if i["type"] == "image/png" and i["purpose"] == "any"]
        if not pngs:
            return None
        by = sorted(pngs, key=lambda i: int(i["sizes"].split("x")[0]))
        if kind == "apple":
            return next((i for i in by if int(i["sizes"].split("x")[0]) >= 180), by[-1])
        return next((i for i in by if int(i["sizes"].split("x")[0]) >= 32), by[-1])
    links = []
    small, apple = pick("icon"), pick("apple")
    if small:
        links.append('<link rel="icon" type="image/png" sizes="%s" href="%s">' % (small["sizes"], small["src"]))
    if apple:
        links.append('<link rel="apple-touch-icon" href="%s">' % apple["src"])

    sizes = {"wasm": os.path.getsize(os.path.join(tmp, "vexalune.wasm")),
             "data": os.path.getsize(os.path.join(tmp, "vexalune.data"))}
    with open(os.path.join(sources, "index.html")) as f:
        page = fill(f.read(), {"THEME": THEME, "ICON_LINKS": "\n".join(links), "SIZES": json.dumps(sizes)}, "index.html")
    with open(os.path.join(tmp, "index.html"), "w") as f:
        f.write(page)

    # The version is the content of every file the worker caches: any change makes a new one.
    cached = ["index.html", "manifest.webmanifest"] + GAME_FILES + [i["src"] for i in icons]
    digest = hashlib.sha256()
    for name in cached:
        digest.update(name.encode() + b"\0")
        with open(os.path.join(tmp, name), "rb") as f:
            digest.update(f.read())
    version = digest.hexdigest()[:16]
    with open(os.path.join(sources, "sw.js")) as f:
        worker = fill(f.read(), {"VERSION": version, "FILES": json.dumps(["./"] + cached)}, "sw.js")
    with open(os.path.join(tmp, "sw.js"), "w") as f:
        f.write(worker)

    brotli = shutil.which("brotli")
    for root, _, files in os.walk(tmp):
        for name in files:
            if not name.endswith(COMPRESSIBLE):
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                raw = f.read()
            with open(path + ".gz", "wb") as f:
                # mtime 0: the same input gives the same bytes.
                f.write(gzip.compress(raw, compresslevel=9, mtime=0))
            if brotli:
                subprocess.run([brotli, "-q", "11", "-f", "-o", path + ".br", path], check=True)

    shutil.rmtree(out, ignore_errors=True)
    os.rename(tmp, out)
    total_raw = sum(os.path.getsize(os.path.join(out, n)) for n in ["sw.js"] + cached)
    total_br = sum(os.path.getsize(os.path.join(out, n + ".br")) if os.path.exists(os.path.join(out, n + ".br"))
                   else os.path.getsize(os.path.join(out, n)) for n in ["sw.js"] + cached)
    print("site %s: version %s, %d files, %.0f KB, %.0f KB as brotli" % (out, version, len(cached) + 1, total_raw / 1024, total_br / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
