#!/usr/bin/env python3
"""Prints the build index of the scene called NAME in a roster, its name compared without the number in
front ("13. Gearbox" is "Gearbox"), so a reordered roster still finds the same level; "menu" is
index 0. With --file it prints the scene's file name instead. usage: scene-index.py ROSTER NAME [--file]"""
import json
import os
import re
import sys

roster, name = sys.argv[1], sys.argv[2]
for i, scene in enumerate(json.load(open(roster))["scenes"]):
    title = json.load(open(os.path.join(os.path.dirname(roster), scene)))["name"]
    if re.sub(r"^\d+\.\s*", "", title) == name or (name == "menu" and i == 0):
        print(scene if sys.argv[3:] == ["--file"] else i)
        sys.exit(0)
sys.exit(f"no scene named {name} in {roster}")
