#!/usr/bin/env python3
"""Builds the level scenes, the roster and the closing scene from the geometry below.

The scenes under assets/scenes/ are generated: edit this file and run it again
(python3 tools/levels/levels.py), then find new solutions with `vexalune-solve all`
(or `vexalune-solve level05` for one level) and check them with `make test`.

Every puzzle is drawn in its own frame, which is also the world frame at the start
(the puzzle body sits at the origin, unturned). Balls are top-level objects so that
the physics owns their pose.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "scenes"))
SOLUTIONS = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "solutions"))

# Rendering keys (Camera, Light, Model) need the renderer's component types in the build.
RENDER = os.environ.get("VX_LEVELS_RENDER", "1") != "0"

BALL_R = 0.25
WALL = 0.2

# One look for every level, so a colour means the same thing everywhere.
LOOK = {
    "body": {"color": "#e8e3f0", "finish": "matte"},
    "plate": {"color": "#4a4368", "finish": "matte"},
    "ball": {"color": "#ffcc33", "finish": "glossy"},
    "goal": {"color": "#3ddc84", "finish": "glossy", "emissive": 0.8},
    "danger": {"color": "#ff4f5e", "finish": "matte", "pattern": "stripes", "emissive": 0.35},
    "bouncy": {"color": "#38c6f4", "finish": "glossy", "emissive": 0.3},
    "ice": {"color": "#bfe9ff", "finish": "glossy", "pattern": "dots"},
    "spinner": {"color": "#ff9a3c", "finish": "glossy"},
    "switch": {"color": "#a98bff", "finish": "glossy", "emissive": 0.35},
    "door": {"color": "#a98bff", "finish": "matte"},
    "magnet": {"color": "#9aa5b8", "finish": "glossy", "pattern": "rings"},
    "gate": {"color": "#2ec4b6", "finish": "matte"},
    "gate arrow": {"color": "#7ff5e9", "finish": "glossy", "emissive": 0.9},
    "portal": {"color": "#5b6cff", "finish": "glossy", "emissive": 1.0, "pattern": "rings"},
    "portal arrow": {"color": "#e4e8ff", "finish": "glossy", "emissive": 0.9},
    "gear": {"color": "#b87a3d", "finish": "glossy"},
}
# Balls of a second colour and the goals of each colour (a level with coloured goals colours every
# goal; yellow keeps its own glow there, so the green goal stays the one-colour level's).
BALL_COLORS = {
    "yellow": ({"color": "#ffcc33", "finish": "glossy"}, {"color": "#ffcc33", "finish": "glossy", "emissive": 0.8}),
    "pink": ({"color": "#ff7ad9", "finish": "glossy"}, {"color": "#ff7ad9", "finish": "glossy", "emissive": 0.8}),
}


def r6(v):
    return round(v, 4)


def chevron(name, tip, way, material, z, arm=0.2):
    """An arrow head at `tip` pointing `way` (radians), as two thin bars: models only, no physics."""
    out = []
    for side in (-1, 1):
        # Each arm runs back from the tip, 40 degrees off the way it points.
        a = way + math.pi + side * math.radians(40)
        c = (tip[0] + 0.5 * arm * math.cos(a), tip[1] + 0.5 * arm * math.sin(a))
        out.append({"name": "%s %s" % (name, "ab"[side > 0]), "position": [r6(c[0]), r6(c[1]), z],
                    "rotation": [0, 0, r6(math.degrees(a))],
                    "components": [{"type": "Model", "mesh": "box", "size": [arm, 0.055, 0.05], "material": material}]})
    return out


class Level:
    def __init__(self, title, sky="dusk"):
        self.title = title
        self.sky = sky
        self.walls = []        # shape entries on the puzzle body
        self.children = []     # child objects of the puzzle body
        self.balls = []
        self.extent = 2.6      # half size of the back plate
        self.plate = None
        self.elements = []     # the kinds of part the level uses, for its first-time cards
        # On a wide screen the puzzle steps right while a card stands at the left edge, so no red
        # wall stands under it, and comes back to its own framing once the card is read.
        self.aside = True
        self.cards = []        # the cards this level shows (set by main from the order of play)
        self.hint = False      # the hold-zone hint of the first level
        self.hint_seen = ""    # a settings key: the hint only for a player who has never turned

    def uses(self, element):
        if element not in self.elements:
            self.elements.append(element)

    # --- geometry in the puzzle's frame -------------------------------------------------
    @staticmethod
    def seg(p, q, t=WALL, **keys):
        (x1, y1), (x2, y2) = p, q
        length = math.hypot(x2 - x1, y2 - y1)
        entry = {"type": "BoxShape", "size": [r6(length + t), r6(t)],
                 "offset": [r6((x1 + x2) / 2), r6((y1 + y2) / 2)],
                 "angle": r6(math.degrees(math.atan2(y2 - y1, x2 - x1)))}
        entry.update(keys)
        return entry

    def wall(self, *points, t=WALL, **keys):
        """A wall along a polyline of points."""
        for p, q in zip(points, points[1:]):
            self.walls.append(self.seg(p, q, t, **keys))

    def box(self, cx, cy, w, h, angle=0, **keys):
        e = {"type": "BoxShape", "size": [r6(w), r6(h)], "offset": [r6(cx), r6(cy)]}
        if angle:
            e["angle"] = r6(angle)
        e.update(keys)
        self.walls.append(e)

    def frame(self, hw, hh, gaps=()):
        """A closed rectangle with inner faces at +-hw, +-hh; `gaps` are (side, from, to) openings."""
        o = WALL / 2
        sides = {
            "bottom": ((-hw - o, -hh - o), (hw + o, -hh - o)),
            "top": ((-hw - o, hh + o), (hw + o, hh + o)),
            "left": ((-hw - o, -hh - o), (-hw - o, hh + o)),
            "right": ((hw + o, -hh - o), (hw + o, hh + o)),
        }
        for name, (p, q) in sides.items():
            cuts = sorted((a, b) for s, a, b in gaps if s == name)
            horizontal = p[1] == q[1]
            lo, hi = (p[0], q[0]) if horizontal else (p[1], q[1])
            pieces, at = [], lo
            for a, b in cuts:
                pieces.append((at, a))
                at = b
            pieces.append((at, hi))
            for a, b in pieces:
                if b - a < 0.02:
                    continue
                if horizontal:
                    self.box((a + b) / 2, p[1], b - a, WALL)
                else:
                    self.box(p[0], (a + b) / 2, WALL, b - a)
        self.extent = max(hw, hh) + WALL + 0.15
        self.plate = (hw + WALL, hh + WALL)

    def part(self, name, look, shapes, extra=(), position=(0, 0), body=None):
        obj = {"name": name, "position": [r6(position[0]), r6(position[1]), 0], "components": []}
        if body:
            obj["components"].append({"type": "Body", "body": "kinematic"})
            obj["components"].extend(body)
        obj["components"].extend(shapes)
        obj["components"].extend(extra)
        if RENDER:
            obj["components"].append({"type": "Model", "material": LOOK[look]})
        self.children.append(obj)
        return obj

    def goal(self, cx, cy, w, h=0.24, angle=0, color=None):
        c = {"type": "BoxShape", "size": [r6(w), r6(h)], "offset": [r6(cx), r6(cy)]}
        if angle:
            c["angle"] = r6(angle)
        # The hud's watch first: the collector destroys the ball it counts.
        extra = [{"type": "GoalWatch"}, {"type": "ballCollector"}]
        if color:
            extra.append({"type": "GoalColor", "color": color})
            self.uses("colors")
        obj = self.part("Goal" if not color else "Goal " + color.capitalize(), "goal", [c], extra)
        if color and RENDER:
            obj["components"][-1]["material"] = BALL_COLORS[color][1]

    def spikes(self, name, cx, cy, w, h=0.24, angle=0):
        c = {"type": "BoxShape", "size": [r6(w), r6(h)], "offset": [r6(cx), r6(cy)]}
        if angle:
            c["angle"] = r6(angle)
        self.part(name, "danger", [c], [{"type": "GameBoundry"}, {"type": "BoundaryFlash"}])
        self.uses("boundary")

    def bouncy(self, name, *points, restitution=0.9):
        cs = [self.seg(p, q, WALL, restitution=restitution, friction=0.2) for p, q in zip(points, points[1:])]
        self.part(name, "bouncy", cs)
        self.uses("bouncy")

    def bumper(self, name, cx, cy, r, restitution=1.1):
        self.part(name, "bouncy", [{"type": "CircleShape", "radius": r, "offset": [r6(cx), r6(cy)],
                                    "restitution": restitution, "friction": 0.2}])
        self.uses("bouncy")

    def ice(self, name, *points):
        cs = [self.seg(p, q, WALL, friction=0.0) for p, q in zip(points, points[1:])]
        self.part(name, "ice", cs)
        self.uses("ice")

    def spinner(self, name, cx, cy, arm, speed, arms=2, t=0.16):
        """A bar (or cross) turning about its own centre at `speed` degrees a second."""
        cs = []
        for i in range(arms):
            a = 180.0 * i / arms
            cs.append({"type": "BoxShape", "size": [r6(2 * arm), t], "angle": r6(a)})
        cs.append({"type": "CircleShape", "radius": 0.14})
        self.part(name, "spinner", cs, position=(cx, cy), body=[{"type": "MenuSpin", "speed": speed}])
        self.uses("mill")

    def switch(self, name, cx, cy, w, door, hold=0.5, h=0.14, angle=0):
        """A pad a ball rests on; while one does, the door named `door` stands open."""
        c = {"type": "BoxShape", "size": [r6(w), r6(h)], "offset": [r6(cx), r6(cy)]}
        if angle:
            c["angle"] = r6(angle)
        self.part(name, "switch", [c], [{"type": "Switch", "door": door, "hold": hold}])
        self.uses("switch")

    def door(self, name, p, q, t=0.16):
        self.part(name, "door", [self.seg(p, q, t)])

    def magnet(self, name, cx, cy, r=0.3, strength=12.0, reach=1.5):
        """A round magnet that pulls every ball within `reach` of its centre."""
        shape = {"type": "CircleShape", "radius": r, "friction": 0.6}
        obj = self.part(name, "magnet", [shape], [{"type": "Magnet", "strength": strength, "range": reach}],
                        position=(cx, cy))
        if RENDER:
            # A disc of its own, so its rings sit round its centre.
            obj["components"][-1].update({"mesh": "cylinder", "radius": r})
        self.uses("magnet")

    def gate(self, name, p, q, way=-90, t=0.12):
        """A one-way gate along p-q: balls pass it moving `way` (degrees in the puzzle's frame) and
        are stopped coming back. Arrows on it point the way through."""
        obj = self.part(name, "gate", [self.seg(p, q, t)], [{"type": "OneWayGate", "angle": way}])
        if RENDER:
            (x1, y1), (x2, y2) = p, q
            n = max(1, int(math.hypot(x2 - x1, y2 - y1) / 0.5))
            d = math.radians(way)
            obj["children"] = []
            for i in range(n):
                f = (i + 0.5) / n
                tip = (x1 + (x2 - x1) * f + 0.07 * math.cos(d), y1 + (y2 - y1) * f + 0.07 * math.sin(d))
                obj["children"] += chevron("%s Arrow %d" % (name, i + 1), tip, d, LOOK["gate arrow"], 0.34)
        self.uses("gate")

    def portal(self, name, cx, cy, partner, r=0.35, angle=0):
        """A portal: a ball whose centre comes within `r` leaves `partner` (another portal), its way
        turned by the partner's `angle` less this one's. The arrow on each points its own down: what
        goes into one along its arrow comes out of the other along that one's."""
        obj = self.part(name, "portal", [], [{"type": "Portal", "partner": partner, "radius": r}], position=(cx, cy))
        if angle:
            obj["rotation"] = [0, 0, r6(angle)]
        if RENDER:
            # A flat disc behind the balls, so a ball is seen going in.
            obj["components"][-1].update({"mesh": "cylinder", "radius": r, "depth": 0.08, "offset": [0, 0, -0.24]})
            obj["children"] = chevron(name + " Arrow", (0, -0.1), -math.pi / 2, LOOK["portal arrow"], -0.17, 0.26)
        self.uses("portal")

    def gear(self, name, cx, cy, shapes, ratio=-1.0):
        """A second turning body about (cx, cy), geared to the puzzle: it turns `ratio` times the
        puzzle's turn (in the world), about its own origin. `shapes` are in its own frame."""
        self.part(name, "gear", shapes, position=(cx, cy), body=[{"type": "Gear", "ratio": ratio}])
        self.uses("gear")

    def ball(self, x, y, color=None):
        self.balls.append((x, y, color))

    # --- the scene -----------------------------------------------------------------------
    def scene(self):
        objs = [
            {"name": "GameManager", "components": [{"type": "GameManager"}]},
            level_label(),
        ]
        if RENDER:
            objs.append(level_camera())
            objs.append({"name": "Light", "components": [{"type": "Light"}]})
        puzzle = {"name": "Puzzle", "components": [{"type": "Body", "body": "kinematic"},
                                                   {"type": "RotatePuzzle"}] + self.walls,
                  "children": []}
        if RENDER:
            puzzle["components"].append({"type": "Model", "material": LOOK["body"]})
            if self.plate:
                pw, ph = self.plate
                puzzle["children"].append({"name": "Backplate", "position": [0, 0, -0.45], "components": [
                    {"type": "Model", "mesh": "box", "size": [r6(2 * pw), r6(2 * ph), 0.3],
                     "material": LOOK["plate"]}]})
        puzzle["children"].extend(self.children)
        objs.append(puzzle)
        top = self.extent * math.sqrt(2)
        objs.append({"name": "Confetti", "tag": "boom", "position": [0, r6(top), 0],
                     "components": [{"type": "ParticleEffect", "preset": "confetti"}]})
        for i, (x, y, color) in enumerate(self.balls, 1):
            ball = {"name": "Ball %d" % i, "tag": "ball", "position": [r6(x), r6(y), 0],
                    "components": [{"type": "Body"},
                                   {"type": "CircleShape", "radius": BALL_R, "restitution": 0.2,
                                    "friction": 0.5, "density": 1.0}]}
            if color:
                ball["components"].append({"type": "BallColor", "color": color})
            if RENDER:
                ball["components"].append({"type": "Model", "material": BALL_COLORS[color][0] if color else LOOK["ball"]})
            objs.append(ball)
        # The abyss: a red trough under and around the turning circle catches any ball that
        # leaves the puzzle, so no ball can fall for ever. An open edge chain is solid on its right
        # side only, so it runs up the right, along the bottom leftwards and up the left: its solid
        # side faces the puzzle (wound the other way, a ball from inside falls straight through).
        R = top + 0.5
        abyss = {"name": "Abyss", "components": [
            {"type": "EdgeShape", "points": [[r6(R), r6(R * 0.6)], [r6(R), -r6(R)],
                                                [-r6(R), -r6(R)], [-r6(R), r6(R * 0.6)]]},
            {"type": "GameBoundry"}, {"type": "BoundaryFlash"}]}
        if RENDER:
            # Framing the whole trough would shrink the puzzle on a narrow screen.
            abyss["components"].append({"type": "Model", "material": LOOK["danger"], "thickness": 0.16,
                                        "frame": False})
        objs.append(abyss)
        objs.extend(play_screens(self))
        return {"name": self.title, "sky": {"material": self.sky, "properties": {"_Rotation": 0}},
                "objects": objs}


# =============================================================================================
# What a player finds around a level: the hud, the pause panel, the first-time teaching.
# =============================================================================================
# One card for each kind of part, shown in the first level that has one: (title, colour, text).
# The button does not wrap its label, so the lines are broken here.
CARDS = {
    "boundary": ("Red stripes", "#ff4f5e", "A ball that touches red loses\nthe level, and it starts again."),
    "bouncy": ("Blue bounces", "#38c6f4", "Blue parts bounce balls;\nbumpers kick harder than they are hit."),
    "ice": ("Ice", "#bfe9ff", "Nothing grips on ice: a ball\nkeeps sliding after the turn stops."),
    "mill": ("Mills", "#ff9a3c", "Orange mills turn on their own;\nan arm that meets a ball flings it."),
    "switch": ("Switches", "#a98bff", "A ball resting on the violet pad\nopens the violet door."),
    "magnet": ("Magnets", "#c3cad8", "Ringed magnets pull every ball\nthat comes near them."),
    "colors": ("Colours", "#ff7ad9", "Each ball belongs in the goal\nthat glows in its own colour."),
    "gate": ("One-way gates", "#2ec4b6", "A ball goes through a teal gate\nthe way its arrows point, never back."),
    "portal": ("Portals", "#8f9bff", "A ball into one glowing ring leaves\nthe other, turned as their arrows are."),
    "gear": ("Gears", "#d29a5c", "Bronze parts are geared to the puzzle:\nthey turn as you turn it, their own way."),
}


def level_label():
    return wide({"name": "CurrentLevel", "components": [
        {"type": "Text", "text": "", "anchor": "top", "offset": [0, 110], "size": 76}]}, "top", [0, 14], size=60)


def level_camera():
    # The label, the ball counter and the pause corner take the top band of the screen. A card in the
    # left column of a wide screen is cleared by moving the puzzle aside only while it shows (its
    # "aside" key): narrower columns for it cost the puzzle a sixth to a third of its size for as
    # long as the level lasts, long after the card was read.
    return {"name": "Camera", "components": [{"type": "Camera", "shift": [0, -0.03], "inset": [270, 0]}]}


def text(name, words, anchor, offset, size, color=None, bold=True):
    t = {"type": "Text", "text": words, "anchor": anchor, "offset": offset, "size": size}
    if color:
        t["color"] = color
    if not bold:
        t["bold"] = False
    return {"name": name, "components": [t]}


def button(name, label, target, action, anchor, offset, size, color=None, text_size=52, radius=None):
    b = {"type": "Button", "label": label, "target": target, "action": action, "anchor": anchor,
         "offset": offset, "size": size, "textSize": text_size}
    if color:
        b["color"] = color
    if radius is not None:
        b["radius"] = radius
    return {"name": name, "components": [b]}


def panel(anchor="center", offset=(0, 0), size=(600, 400), color="#1f1733", alpha=0.92, radius=48, fill=False):
    if fill:
        return {"type": "Panel", "fill": True, "color": color, "alpha": alpha}
    return {"type": "Panel", "anchor": anchor, "offset": list(offset), "size": list(size), "color": color,
            "alpha": alpha, "radius": radius}


# A screen wider than tall is laid out on a 1920 x 1080 reference of its own: the puzzle fills its
# height, so a level's panels and cards go in the columns beside it.
# The hold hints, narrower, clear of the red trough's walls on a phone.
HINT = 760
# Smallest sizes there, so that a phone of 740 x 360 CSS pixels still shows text of 14 and buttons of
# 44 CSS pixels: text 42 reference pixels high, buttons 132.
SMALL_TEXT, BUTTON_H = 42, 132
# A card there stands this far from the left edge (inside a notch), this wide, with its text 14 or 15
# characters a line.
CARD_EDGE, CARD_W = 30, 420
LINE = 48  # one line of the card's text
WIDE_MIDDLE = 540  # the middle of a wide screen's height, in reference pixels at 16:9
# The game draws labels in DejaVu Sans Bold and pads a face's text by 0.3 of its height each side.
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def font_tables(path=FONT):
    """The font file's bytes and where each of its tables starts, by tag."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    tables = {}
    for i in range(struct.unpack(">H", data[4:6])[0]):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = offset
    return data, tables


def vertical_metrics(data, tables):
    """The font's ascender and its whole height, ascender to descender: the game sizes text by that
    height (as stb_truetype's ScaleForPixelHeight does), not by its em."""
    import struct
    hhea = tables[b"hhea"]
    ascender, descender = struct.unpack(">hh", data[hhea + 4:hhea + 8])
    return ascender, ascender - descender


def ascent(path=FONT):
    """How far a line's box reaches from its top to its baseline, as a fraction of the text's height:
    the box a one-line text is centred by."""
    ascender, height = vertical_metrics(*font_tables(path))
    return ascender / height


def advances(path=FONT):
    """Each character's advance as a fraction of the text's height, from its cmap
    (format 4) and hmtx tables: enough to break a card's lines where the game's text will end."""
    import struct
    data, tables = font_tables(path)
    hhea = tables[b"hhea"]
    height = vertical_metrics(data, tables)[1]
    metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
    hmtx = tables[b"hmtx"]
    cmap = tables[b"cmap"]
    sub = None
    for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
        plat, enc, off = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        if plat == 3 and enc == 1:
            sub = cmap + off
    segs = struct.unpack(">H", data[sub + 6:sub + 8])[0] // 2
    arr = lambda k: struct.unpack(">%dH" % segs, data[sub + 14 + k * (2 * segs) + (2 if k else 0):][:2 * segs])
    ends, starts, deltas = arr(0), arr(1), arr(2)
    ranges_at = sub + 16 + 6 * segs
    ranges = struct.unpack(">%dH" % segs, data[ranges_at:ranges_at + 2 * segs])
    out = {}
    for cp in range(32, 0x250):
        for k in range(segs):
            if starts[k] <= cp <= ends[k]:
                if ranges[k] == 0:
                    glyph = (cp + deltas[k]) & 0xFFFF
                else:
                    at = ranges_at + 2 * k + ranges[k] + 2 * (cp - starts[k])
                    glyph = struct.unpack(">H", data[at:at + 2])[0]
                    glyph = (glyph + deltas[k]) & 0xFFFF if glyph else 0
                g = min(glyph, metrics - 1)
                out[chr(cp)] = struct.unpack(">H", data[hmtx + 4 * g:hmtx + 4 * g + 2])[0] / height
                break
    return out


_ADVANCES = None


def text_width(words, size):
    global _ADVANCES
    if _ADVANCES is None:
        _ADVANCES = advances()
    return sum(_ADVANCES.get(ch, 0.6) for ch in words) * size


def break_lines(words, width, size):
    """A paragraph broken into lines of at most `width` reference pixels at text `size`, by the
    rules of the game's own breaker (src/engine/LineBreak.h): where a break avoids it, the last line
    is not one lone word, nor does a line end on "a" or the like, whose noun waits on the next, nor
    hold one word alone; then the fewest lines, then the most even. Filling each line in turn left
    "are." alone under the portals card."""
    ws = words.split()
    n = len(ws)
    dangling = {"a", "an", "the", "to", "of", "in", "on", "at", "by"}

    def cost(i, j):  # the line of words i..j-1, in lines, as src/engine/LineBreak.h counts them
        w = text_width(" ".join(ws[i:j]), size)
        if w > width and j > i + 1:
            return None
        if j == n:
            return 100 if j - i == 1 and n > 1 else 0
        lone = j - i == 1 or ws[j - 1].lower() in dangling
        return 1 + 1.5 * (max(0, width - w) / width) ** 2 + (0.6 if lone else 0)

    best = [None] * (n + 1)  # (cost, breaks) of words 0..k-1
    best[0] = (0, [])
    for j in range(1, n + 1):
        for i in range(j):
            c = cost(i, j) if best[i] is not None else None
            if c is not None and (best[j] is None or best[i][0] + c < best[j][0]):
                best[j] = (best[i][0] + c, best[i][1] + [j])
    cuts = [0] + best[n][1]
    return [" ".join(ws[a:b]) for a, b in zip(cuts, cuts[1:])]


def wide(obj, anchor, offset, **keys):
    """Gives the object's screen element (its first component) its place on a wide screen."""
    w = {"anchor": anchor, "offset": list(offset)}
    for k, v in keys.items():
        w["textSize" if k == "text_size" else k] = list(v) if isinstance(v, tuple) else v
    obj["components"][0]["wide"] = w
    return obj


def play_screens(L):
    """The objects around the level flow; screen elements are drawn in scene order, so the panels
    come last and sit on top."""
    objs = [
        {"name": "Hud", "components": [{"type": "LevelHud", "Counter": "BallCounter", "Message": "Message"}]},
        # Beside the pause button on a wide screen: a generated level's label keeps its portrait place.
        wide(text("BallCounter", "", "top", [0, 205], 46, "#ffcc33"), "top-left", [220, 66], size=44),
        # Under the boundary stripe that runs below most puzzles, so the word never sits on it; on a
        # wide screen in the top corner the pause button leaves, above the puzzle's turning circle.
        # The corners keep clear of a phone's rounded screen corners there.
        wide(text("Message", "", "bottom", [0, -56], 64, "#fff4e0"), "top-right", [-64, 22], size=50),
        # Teaching ticks first, so Back dismisses a card before it would pause.
        {"name": "Teach", "components": [dict({"type": "Teaching", "cards": " ".join(L.cards)},
                                              **({"hintSeen": L.hint_seen} if L.hint_seen else {}))]},
        {"name": "Pause", "components": [{"type": "PauseMenu"}]},
        # Top-left, clear of the centred label; a press on a button never turns the puzzle.
        wide(button("PauseButton", "II", "Pause", "Open", "top-left", [36, 60], [132, 132], "#5b4a7a", 56, 40),
             "top-left", [56, 26]),
    ]
    if L.hint:
        # The two halves as hold zones, until the first touch: under the puzzle, low and close to
        # the middle, so they clear the boundary stripe below it in portrait and the side stripes of
        # a landscape or square screen. A wide screen has them in the columns beside the puzzle,
        # a little low, where a thumb rests, and the goal in the gap under the unturned box.
        objs.append({"name": "Hint", "components": [], "children": [
            wide({"name": "Hint Left", "components": [panel("bottom", (-245, -16), (430, 180), "#ffffff", 0.16, 36)]},
                 "center", [-HINT, 120], size=(320, 300)),
            wide({"name": "Hint Right", "components": [panel("bottom", (245, -16), (430, 180), "#ffffff", 0.16, 36)]},
                 "center", [HINT, 120], size=(320, 300)),
            wide(text("Hint Left Arrow", "\u21bb", "bottom", [-385, -48], 120, "#fff4e0"), "center", [-HINT, 55]),
            wide(text("Hint Left Words", "Hold here\nto turn", "bottom", [-195, -56], 46, "#fff4e0"), "center", [-HINT, 190]),
            wide(text("Hint Right Arrow", "\u21ba", "bottom", [385, -48], 120, "#fff4e0"), "center", [HINT, 55]),
            wide(text("Hint Right Words", "Hold here\nto turn", "bottom", [195, -56], 46, "#fff4e0"), "center", [HINT, 190]),
            wide(text("Hint Goal", "Roll every ball into the green goal", "top", [0, 270], 44, "#3ddc84"), "bottom", [0, -22]),
        ]})
    for card in L.cards:
        # In the band under the puzzle, where a hold would go: the first tap there dismisses it and
        # turns nothing, and the puzzle stays in sight. A landscape screen has no such band (the
        # puzzle reaches the bottom edge), so there the card stands in the left column, its lines
        # broken again for it. The label's blank lines make room for the title.
        title, color, words = CARDS[card]
        lines = break_lines(words.replace("\n", " "), CARD_W - 2 * 0.3 * SMALL_TEXT, SMALL_TEXT)
        side = "\n\n" + "\n".join(lines) + "\n\nTap to continue"
        title_text = wide(text("Card " + card + " Title", title, "bottom", [0, -300], 64, color),
                          "left", [CARD_EDGE + CARD_W / 2, -(len(lines) + 4) * LINE / 2 + LINE], size=46,
                          align="center")
        objs.append({"name": "Card " + card, "components": [
            {"type": "Button", "label": "\n\n" + words + "\n\nTap to continue", "target": "Teach",
             "action": "Dismiss", "anchor": "bottom", "offset": [0, -30],
             "wide": dict({"anchor": "left", "align": "center", "offset": [CARD_EDGE + CARD_W / 2, 0],
                           "size": [CARD_W, (len(lines) + 4) * LINE + 90], "textSize": SMALL_TEXT, "label": side},
                          **({"aside": True} if L.aside else {})),
             "size": [1010, 390], "radius": 48, "textSize": 40, "color": "#2d2447"}], "children": [title_text]})
    # On a wide screen the panel is as tall as the screen allows, its buttons in two columns.
    pause = {"name": "PausePanel", "components": [panel(fill=True, color="#0b0716", alpha=0.55),
                                                   panel("center", (0, 40), (720, 1060))], "children": [
        wide(text("Paused", "Paused", "center", [0, -390], 96, "#fff4e0"), "center", [0, -262], size=88),
        wide(button("Continue", "Continue", "Pause", "Continue", "center", [0, -200], [560, 140], "#3ddc84", 60),
             "center", [0, -105], size=(1000, 140)),
        wide(button("Restart", "Restart", "Pause", "Restart", "center", [0, -30], [560, 130]), "center", [-255, 55],
             size=(490, BUTTON_H)),
        wide(button("Levels", "Levels", "Pause", "Levels", "center", [0, 130], [560, 130]), "center", [255, 55],
             size=(490, BUTTON_H)),
        wide(button("Menu", "Menu", "Pause", "Menu", "center", [0, 290], [560, 130]), "center", [-255, 205],
             size=(490, BUTTON_H)),
        wide(button("PauseSound", "Sound: on", "Pause", "ToggleSound", "center", [0, 450], [560, 130], "#5b4a7a"),
             "center", [255, 205], size=(490, BUTTON_H)),
    ]}
    pause["components"][1]["wide"] = {"anchor": "center", "offset": [0, 0], "size": [1100, 700]}
    objs.append(pause)
    return objs


# =============================================================================================
# The levels (ORDER below sets the order of play).
# =============================================================================================
LEVELS = []


def level(fn):
    LEVELS.append(fn)
    return fn


@level
def first_drop():
    L = Level("First Drop", "dawn")
    L.frame(2.0, 2.2)
    # A shelf to hold the ball; either turn rolls it off onto the glowing floor.
    L.wall((-2.1, 0.6), (0.7, 0.6))
    L.goal(0, -2.05, 3.9, 0.3)
    L.ball(-0.6, 0.6 + WALL / 2 + BALL_R + 0.01)
    return L


@level
def upside_down():
    L = Level("Upside Down", "dawn")
    # The goal is a pocket let into the ceiling: turn the box right over and the ball drops in.
    # A goal on the ceiling's face with a raised end would hold the ball against that end instead.
    L.frame(2.0, 2.2, gaps=[("top", -0.7, 0.7)])
    L.wall((-0.8, 2.3), (-0.8, 2.6))
    L.wall((0.8, 2.3), (0.8, 2.6))
    L.goal(0, 2.5, 1.4, 0.2)
    L.ball(0, -2.2 + BALL_R + 0.01)
    return L


@level
def zigzag():
    L = Level("Zigzag", "day")
    L.frame(2.0, 2.4)
    # Each shelf leans its ball against a wall: tip it off, then tip the other way for the next.
    L.wall((-2.1, 1.0), (0.9, 1.2))
    L.wall((-0.9, 0.1), (2.1, -0.1))
    L.wall((-2.1, -1.4), (0.9, -1.2))
    L.wall((0.55, -2.4), (0.55, -1.95))
    L.goal(1.3, -2.3, 1.4, 0.2)
    L.ball(-1.75, 1.0 + 0.1 + BALL_R + 0.05)
    return L


@level
def mind_the_spikes():
    L = Level("Mind the Spikes", "day")
    L.frame(2.0, 2.2)
    # The ball waits above the red floor; a ramp under the shelf's end carries it to the goal.
    L.wall((-2.1, 0.7), (-0.3, 0.85))
    L.wall((-0.7, -0.3), (0.9, -0.8))
    L.wall((0.0, -2.2), (0.0, -1.4))
    L.spikes("Spikes", -1.0, -2.1, 1.95)
    L.goal(1.0, -2.1, 1.95)
    L.ball(-1.75, 0.73 + 0.1 + BALL_R + 0.04)
    return L


@level
def trapdoor():
    L = Level("Trapdoor", "dusk")
    # A hole in the floor drops straight into the red trough below.
    L.frame(2.0, 2.2, gaps=[("bottom", -0.1, 0.65)])
    L.wall((0.65, -2.2), (2.1, -2.2))
    L.wall((0.9, 2.3), (0.9, 1.75))
    L.goal(1.45, 2.1, 1.0, 0.2)
    L.wall((-2.1, 0.2), (-1.0, 0.0))
    L.ball(-1.2, -2.2 + BALL_R + 0.02)
    return L


@level
def two_of_a_kind():
    L = Level("Two of a Kind", "day")
    L.frame(2.0, 2.2)
    # One ball on each shelf: each drops when its own side is tipped down.
    L.wall((-2.1, 0.4), (-0.55, 0.55))
    L.wall((0.55, 0.55), (2.1, 0.4))
    L.wall((-0.6, -2.2), (-0.6, -1.3))
    L.wall((0.6, -2.2), (0.6, -1.3))
    L.goal(0, -2.1, 1.0)
    L.spikes("Spikes Left", -1.35, -2.1, 1.3)
    L.spikes("Spikes Right", 1.35, -2.1, 1.3)
    L.ball(-1.75, 0.43 + 0.1 + BALL_R + 0.04)
    L.ball(1.75, 0.43 + 0.1 + BALL_R + 0.04)
    return L


@level
def needles_eye():
    L = Level("Needle's Eye", "dusk")
    L.frame(2.0, 2.4)
    # A single narrow gap in the floor above; a red wall waits where a hasty ball ends up.
    L.wall((-2.1, 0.3), (0.8, 0.45))
    L.wall((1.62, 0.48), (2.1, 0.51))
    L.wall((1.9, -0.4), (-0.2, -1.1))
    L.spikes("Spikes", 1.97, -1.6, 1.5, 0.16, angle=90)
    L.goal(-1.2, -2.3, 1.6, 0.2)
    L.ball(-1.75, 0.32 + 0.1 + BALL_R + 0.04)
    return L


@level
def springboard():
    L = Level("Springboard", "day")
    L.frame(2.0, 2.4)
    # The blue floor throws a falling ball back up: high enough, and a little to the right, and
    # it lands on the glowing ledge; short of it, it drops onto the red floor.
    L.wall((0.0, -2.4), (0.0, 0.2))
    L.wall((-2.1, 1.35), (-1.0, 1.5))
    L.wall((0.9, 0.9), (2.1, 0.9))
    L.wall((0.9, 0.9), (0.9, 1.15))
    L.bouncy("Springboard", (-1.95, -2.2), (-0.15, -2.2), restitution=0.95)
    L.goal(1.5, 1.1, 0.9, 0.2)
    L.spikes("Spikes", 1.0, -2.3, 1.9, 0.2)
    L.ball(-1.75, 1.38 + 0.1 + BALL_R + 0.04)
    return L


@level
def black_ice():
    L = Level("Black Ice", "night")
    L.frame(2.0, 2.4)
    # Nothing grips on ice: a ball keeps sliding after the turn has stopped.
    L.ice("Ice", (-1.2, 0.2), (2.1, 0.2))
    L.spikes("Spikes", 1.97, 0.75, 1.0, 0.16, angle=90)
    L.wall((-2.1, -0.5), (0.45, -1.3))
    L.goal(1.3, -2.3, 1.4, 0.2)
    L.wall((0.5, -2.4), (0.5, -2.0))
    L.spikes("Pit", -0.75, -2.3, 2.4, 0.2)
    L.ball(0.0, 0.2 + 0.1 + BALL_R + 0.02)
    L.ball(0.8, 0.2 + 0.1 + BALL_R + 0.02)
    return L


@level
def the_funnel():
    L = Level("The Funnel", "dusk")
    L.frame(2.0, 2.4)
    # Turn the room over: the roof is a funnel that pours every ball into the glowing ceiling.
    L.wall((-2.1, 0.4), (-0.46, 1.3))
    L.wall((2.1, 0.4), (0.46, 1.3))
    L.goal(0, 2.3, 3.9, 0.2)
    L.spikes("Spikes", -1.97, -1.3, 2.0, 0.16, angle=90)
    for x in (-1.1, -0.3, 0.6):
        L.ball(x, -2.4 + BALL_R + 0.02)
    return L


@level
def windmill():
    L = Level("Windmill", "night")
    L.frame(2.0, 2.4)
    # The orange mill turns on its own; a ball that meets an arm gets flung.
    L.wall((-2.1, 1.3), (-0.5, 1.45))
    L.spinner("Windmill", 0.0, 0.1, 0.85, 60)
    L.wall((-2.1, -0.9), (-0.42, -1.55))
    L.wall((2.1, -0.9), (0.42, -1.55))
    L.wall((-0.42, -1.55), (-0.42, -1.9))
    L.wall((0.42, -1.55), (0.42, -1.9))
    L.goal(0, -2.3, 0.84, 0.2)
    L.spikes("Spikes Left", -1.97, -0.15, 1.3, 0.16, angle=90)
    L.spikes("Spikes Right", 1.97, -0.15, 1.3, 0.16, angle=90)
    L.ball(-1.75, 1.33 + 0.1 + BALL_R + 0.04)
    return L


@level
def parking():
    L = Level("Parking Ledges", "dawn")
    L.frame(2.0, 2.6)
    # Cups on both walls release at opposite turns; the bay by the floor holds what has come
    # down until all of it can go over the lip together.
    L.wall((-2.1, 1.4), (-0.9, 1.4))
    L.wall((-0.9, 1.4), (-0.9, 1.75))
    L.wall((2.1, 0.3), (0.9, 0.3))
    L.wall((0.9, 0.3), (0.9, 0.65))
    L.wall((0.5, -2.6), (0.5, -2.15))
    L.goal(1.25, -2.5, 1.5, 0.2)
    L.spikes("Spikes", 0.0, 2.5, 1.6, 0.2)
    L.ball(-1.6, 1.5 + BALL_R + 0.02)
    L.ball(1.6, 0.4 + BALL_R + 0.02)
    L.ball(-1.0, -2.6 + BALL_R + 0.02)
    return L


@level
def gearbox():
    L = Level("Gearbox", "aurora")
    L.frame(2.0, 2.6)
    # Two mills turning against each other guard the way down to the funnel.
    L.wall((-2.1, 1.6), (-0.45, 1.75))
    L.wall((2.1, 1.6), (0.45, 1.75))
    L.spinner("Mill Left", -0.75, 0.5, 0.7, 70)
    L.spinner("Mill Right", 0.75, -0.6, 0.7, -70)
    L.wall((-2.1, -1.5), (-0.45, -2.1))
    L.wall((2.1, -1.5), (0.45, -2.1))
    L.goal(0, -2.5, 1.0, 0.2)
    L.spikes("Spikes Left", -1.97, -0.5, 1.4, 0.16, angle=90)
    L.spikes("Spikes Right", 1.97, 0.4, 1.4, 0.16, angle=90)
    L.spikes("Spikes Top", 0, 2.5, 1.2, 0.2)
    L.ball(-1.6, 1.6 + 0.1 + BALL_R + 0.04)
    L.ball(1.6, 1.6 + 0.1 + BALL_R + 0.04)
    return L


@level
def pinball():
    L = Level("Pinball", "aurora")
    L.frame(2.0, 2.6)
    # Blue bumpers kick harder than they are hit.
    for i, (x, y) in enumerate([(-0.9, 0.6), (0.9, 0.6), (0.0, -0.3), (-1.1, -1.2), (1.1, -1.2)], 1):
        L.bumper("Bumper %d" % i, x, y, 0.28)
    L.wall((-0.55, 2.7), (-0.55, 2.1))
    L.wall((0.55, 2.7), (0.55, 2.1))
    L.goal(0, 2.5, 0.9, 0.2)
    L.spikes("Spikes", 0, -2.5, 1.6, 0.2)
    L.wall((-2.1, -2.45), (-0.9, -2.2))
    L.wall((2.1, -2.45), (0.9, -2.2))
    L.ball(-1.75, -2.4 + 0.1 + BALL_R + 0.04)
    L.ball(1.75, -2.4 + 0.1 + BALL_R + 0.04)
    return L


@level
def crossroads():
    L = Level("Crossroads", "aurora")
    L.frame(2.1, 2.7)
    # Everything at once: ice, a mill, a ledge to gather on, a lip before the goal and red on
    # every wrong turn.
    L.ice("Ice", (-2.2, 1.55), (0.5, 1.75))
    # High on the wall: a ball that slides off the ice and meets the mill hits bare wall below it.
    L.spikes("Spikes Top", 2.07, 2.2, 0.8, 0.16, angle=90)
    L.spinner("Mill", 0.55, 0.35, 0.75, -55)
    L.wall((-2.2, -0.5), (-0.8, -0.25))
    L.wall((2.2, -0.85), (1.1, -1.2))
    L.wall((-0.3, -2.8), (-0.3, -2.5))
    L.goal(-1.2, -2.6, 1.7, 0.2)
    L.spikes("Spikes Floor", 1.55, -2.6, 1.1, 0.2)
    L.spikes("Spikes Left", -2.07, 0.85, 0.9, 0.16, angle=90)
    L.ball(-1.8, 1.58 + 0.1 + BALL_R + 0.03)
    L.ball(-1.25, 1.62 + 0.1 + BALL_R + 0.03)
    L.ball(-1.6, -0.4 + 0.1 + BALL_R + 0.04)
    return L


@level
def labyrinth():
    L = Level("Labyrinth", "night")
    L.frame(2.0, 2.6)
    # Five corridors folding back on themselves; tip too steeply and the red end walls bite.
    L.wall((-2.1, 1.56), (1.05, 1.56))
    L.wall((-1.05, 0.52), (2.1, 0.52))
    L.wall((-2.1, -0.52), (1.05, -0.52))
    L.wall((-1.05, -1.56), (2.1, -1.56))
    L.spikes("Dead End 1", 1.97, 2.3, 0.5, 0.16, angle=90)
    L.spikes("Dead End 2", -1.97, 1.3, 0.5, 0.16, angle=90)
    L.spikes("Dead End 3", 1.97, 0.25, 0.5, 0.16, angle=90)
    L.spikes("Dead End 4", -1.97, -0.8, 0.5, 0.16, angle=90)
    L.goal(1.2, -2.5, 1.5, 0.2)
    L.wall((0.35, -2.6), (0.35, -2.4))
    L.ball(-1.0, 1.56 + 0.1 + BALL_R + 0.02)
    return L


def spiral_core(L):
    """One wall wound twice round the middle, the goal at its heart and red at the dead end."""
    L.frame(2.3, 2.3)
    L.wall((-2.4, -1.45), (1.45, -1.45), (1.45, 1.45), (-1.45, 1.45), (-1.45, -0.6), (0.6, -0.6),
           (0.6, 0.6), (-0.45, 0.6))
    L.goal(0.33, 0.0, 0.2, 0.8)
    L.spikes("Dead End", -2.27, -1.92, 0.65, 0.16, angle=90)
    L.spikes("Spikes Top", 0.0, 1.58, 1.8, 0.16)


@level
def spiral():
    L = Level("Spiral", "night")
    # Keep turning the same way and the ball walks in; turning back drops it on red. It starts a
    # ring in: from the outer ring the walk in was one hold of a quarter of a minute.
    spiral_core(L)
    L.ball(0.6, -1.35 + BALL_R + 0.02)
    return L


@level
def homecoming():
    L = Level("Homecoming", "aurora")
    # The spiral again, with three balls to bring home together and more red on the way in.
    spiral_core(L)
    L.spikes("Spikes Right", 1.58, 0.0, 1.4, 0.16, angle=90)
    for x in (-1.25, -0.5, 0.25):
        L.ball(x, -2.3 + BALL_R + 0.02)
    return L


# --- switches and doors -------------------------------------------------------------------------
@level
def open_sesame():
    L = Level("Open Sesame", "dawn")
    L.frame(2.0, 2.2)
    # The violet pad on the floor opens the violet door before the goal while the ball is on it, and
    # a moment after: roll across the pad and straight on through.
    L.wall((-2.1, 0.6), (-0.5, 0.6))
    L.switch("Switch", -0.7, -2.13, 1.1, "Door", hold=1.2)
    L.door("Door", (0.35, -2.2), (0.35, -1.1))
    L.goal(1.2, -2.1, 1.55)
    L.ball(-1.6, 0.6 + 0.1 + BALL_R + 0.02)
    return L


# --- magnets -------------------------------------------------------------------------------------
@level
def magnetic():
    L = Level("Magnetic", "dusk")
    L.frame(2.0, 2.2)
    # The ringed magnet pulls the ball across the gap it could not roll over alone.
    L.wall((-2.1, -0.4), (-0.4, -0.4))
    L.wall((-0.4, -0.4), (-0.4, -0.1))
    L.magnet("Magnet", 1.0, -0.2, 0.3, strength=14, reach=1.6)
    L.goal(1.0, -2.1, 1.9, 0.24)
    L.ball(-1.5, -0.4 + 0.1 + BALL_R + 0.02)
    return L


# --- one-way gates -------------------------------------------------------------------------------
@level
def one_way():
    L = Level("One Way", "dawn")
    L.frame(2.0, 2.2)
    # Roll the ball off the shelf: it drops through the teal floor the way its arrows point, and the
    # floor keeps it below with the goal.
    L.wall((-2.1, 0.7), (0.2, 0.7))
    L.gate("Gate", (-2.0, -0.5), (2.0, -0.5))
    L.goal(0.0, -2.1, 2.2)
    L.ball(-1.5, 0.7 + 0.1 + BALL_R + 0.02)
    return L


@level
def check_valve():
    L = Level("Check Valve", "dusk")
    L.frame(2.0, 2.4)
    # The ball is shut in the bottom-left room; its ceiling is a gate that lets it up. Turn the room
    # over so it falls up through, turn back so it lands on the gate, and roll it on to the goal,
    # clear of the red on the ceiling.
    L.wall((-0.3, -2.5), (-0.3, -0.1))
    L.gate("Valve", (-2.0, 0.0), (-0.3, 0.0), way=90)
    L.goal(0.85, -0.05, 2.1, 0.2)
    L.spikes("Spikes", 1.1, 2.3, 1.6, 0.2)
    L.ball(-1.2, -2.4 + 0.1 + BALL_R + 0.02)
    return L


# --- portals ---------------------------------------------------------------------------------------
@level
def wormhole():
    L = Level("Wormhole", "night")
    L.frame(2.0, 2.2)
    # A wall parts the two halves; the only way over to the goal is the glowing ring below the shelf,
    # which leads to the ring above the goal.
    L.wall((0.0, -2.3), (0.0, 2.3))
    L.wall((-2.1, 0.6), (-0.8, 0.6))
    L.portal("Portal In", -0.5, -1.75, "Portal Out")
    L.portal("Portal Out", 1.0, 0.9, "Portal In")
    L.goal(1.0, -2.1, 1.9)
    L.ball(-1.6, 0.6 + 0.1 + BALL_R + 0.02)
    return L


@level
def round_trip():
    L = Level("Round Trip", "aurora")
    L.frame(2.0, 2.4)
    # The goal is shut in a box at the top left; its ring is in the far bottom corner, past a red
    # floor. Take the ball down the ramp and into the ring without touching red.
    # The goal lies on the box's floor, inside: from outside the box is wall only.
    L.wall((-0.4, 0.6), (-0.4, 2.5))
    L.wall((-2.1, 0.6), (-0.4, 0.6))
    L.goal(-1.25, 0.76, 1.5, 0.12)
    L.portal("Portal Box", -1.25, 1.8, "Portal Corner")
    L.wall((0.4, 0.6), (2.1, 0.6))
    L.wall((1.0, -0.4), (-1.2, -1.0))
    L.spikes("Spikes", 0.5, -2.3, 2.8, 0.2)
    L.portal("Portal Corner", -1.6, -2.0, "Portal Box")
    L.ball(1.5, 0.6 + 0.1 + BALL_R + 0.02)
    return L


@level
def turnabout():
    L = Level("Turnabout", "night")
    L.frame(2.0, 2.4)
    # The ring in the corner leads to the ring by the goal, turned a quarter: what goes in down its
    # arrow comes out sideways into the red wall. Roll the ball in from the side, and it drops out
    # of the other ring straight onto the goal.
    L.wall((-1.2, 0.4), (0.2, 0.4))
    L.wall((0.7, -2.5), (0.7, 2.5))
    L.portal("Portal Corner", -1.65, -2.0, "Portal Goal")
    L.portal("Portal Goal", 1.3, 1.4, "Portal Corner", angle=90)
    L.spikes("Spikes", 1.95, 0.7, 3.0, 0.16, angle=90)
    L.goal(1.35, -2.3, 1.2, 0.2)
    L.ball(-0.5, 0.4 + 0.1 + BALL_R + 0.02)
    return L


# --- gears ------------------------------------------------------------------------------------------
@level
def geared():
    L = Level("Geared", "day")
    L.frame(2.0, 2.2)
    # The bronze bar turns the other way from the puzzle: turn the puzzle right-side down and the bar
    # drops the ball off its left end, over the goal.
    L.gear("Bar", 0.0, 0.6, [L.seg((-0.8, 0.0), (0.8, 0.0), 0.14)], ratio=-1.0)
    L.wall((0.0, -2.3), (0.0, -1.3))
    L.goal(-1.0, -2.1, 1.9)
    L.ball(0.0, 0.6 + 0.07 + BALL_R + 0.02)
    return L


@level
def seesaw():
    L = Level("Seesaw", "dusk")
    L.frame(2.0, 2.4)
    # The seesaw turns against the puzzle, twice as far: tip it toward the cup in the middle of the
    # floor by turning the puzzle the other way, gently, with red on either side of the cup.
    L.gear("Seesaw", 0.0, -0.2, [L.seg((-1.2, 0.0), (1.2, 0.0), 0.14)], ratio=-2.0)
    L.wall((-0.3, -2.5), (-0.3, -1.7))
    L.wall((0.9, -2.5), (0.9, -1.7))
    L.spikes("Spikes Left", -1.15, -2.3, 1.7, 0.2)
    L.spikes("Spikes Right", 1.45, -2.3, 1.1, 0.2)
    L.goal(0.3, -2.3, 1.0, 0.2)
    L.wall((-2.1, 1.1), (-0.9, 1.1))
    L.ball(-1.6, 1.1 + 0.1 + BALL_R + 0.02)
    return L


# --- balls of two colours ------------------------------------------------------------------------
@level
def sort_it_out():
    L = Level("Sort It Out", "day")
    L.frame(2.0, 2.2)
    # Yellow to the yellow goal, pink to the pink one: tip each ball off its own end of the shelf.
    L.wall((-1.3, 0.5), (1.3, 0.5))
    L.wall((0.0, 0.5), (0.0, 1.2))
    L.wall((0.0, -2.2), (0.0, -1.3))
    L.goal(-1.0, -2.1, 1.95, color="yellow")
    L.goal(1.0, -2.1, 1.95, color="pink")
    L.ball(-0.7, 0.5 + 0.1 + BALL_R + 0.02, "yellow")
    L.ball(0.7, 0.5 + 0.1 + BALL_R + 0.02, "pink")
    return L


# --- more with switches ---------------------------------------------------------------------------
@level
def doorstop():
    L = Level("Doorstop", "day")
    L.frame(2.0, 2.4)
    # One ball drops into the corner cup onto the pad and holds the lid over the goal open for the
    # other; then it has to follow before the lid shuts.
    L.wall((-2.1, -0.6), (-0.9, -0.75))
    L.switch("Switch", -1.5, -2.33, 0.9, "Lid", hold=2.0)
    L.wall((-0.95, -2.4), (-0.95, -1.95))
    L.wall((-0.2, -2.4), (-0.2, -1.7))
    L.wall((1.0, -2.4), (1.0, -1.7))
    L.goal(0.4, -2.3, 1.0, 0.2)
    L.door("Lid", (-0.3, -1.62), (1.1, -1.62))
    L.wall((0.4, 1.0), (2.1, 1.2))
    L.ball(-1.7, -0.66 + 0.1 + BALL_R + 0.04)
    L.ball(1.6, 1.15 + 0.1 + BALL_R + 0.04)
    return L


@level
def trapdoor_key():
    L = Level("Key and Lock", "dusk")
    L.frame(2.0, 2.4)
    # The goal sits in a box whose roof is a door; the pad that opens it is on the high shelf, and
    # the ball that holds it down falls into the box once it rolls off.
    L.wall((-2.1, 0.9), (-0.6, 0.9))
    L.wall((-0.6, 0.9), (-0.6, 1.2))
    L.switch("Switch", -1.0, 0.97, 0.7, "Roof", hold=3.5)
    L.wall((-1.2, -2.4), (-1.2, -1.5))
    L.wall((0.8, -2.4), (0.8, -1.5))
    L.door("Roof", (-1.28, -1.42), (0.88, -1.42))
    L.goal(-0.2, -2.3, 1.8, 0.2)
    L.spikes("Spikes", -1.65, -2.3, 0.6, 0.2)
    L.wall((1.0, 0.3), (2.1, 0.3))
    L.ball(1.6, 0.3 + 0.1 + BALL_R + 0.02)
    L.ball(-1.75, 0.9 + 0.1 + BALL_R + 0.03)
    return L


@level
def relay():
    L = Level("Relay", "aurora")
    L.frame(2.1, 2.6)
    # Two doors in a row, each opened by a pad before it: roll over the first pad, through the first
    # door, over the second pad and through the second.
    L.wall((-2.2, 0.9), (1.2, 1.2))
    L.switch("Switch 1", -0.3, 1.24, 1.0, "Door 1", hold=1.0, angle=5)
    L.door("Door 1", (1.3, 0.8), (1.3, 2.7))
    L.wall((-1.2, -0.6), (2.2, -0.3))
    L.switch("Switch 2", 0.4, -0.29, 1.0, "Door 2", hold=1.0, angle=5)
    L.door("Door 2", (-1.3, -0.7), (-1.3, -2.7))
    L.goal(-1.75, -2.5, 0.7, 0.2)
    L.spikes("Spikes", 0.3, -2.5, 2.8, 0.2)
    L.ball(-1.8, 0.935 + 0.1 + BALL_R + 0.04)
    return L


@level
def waiting_room():
    L = Level("Drop Zone", "night")
    L.frame(2.0, 2.4)
    # A ball waits in a cradle whose floor is a door; roll the other onto the pad in the corner to
    # drop it into the goal, then follow it in.
    L.wall((-2.1, 1.0), (-0.7, 0.85))
    L.door("Cradle", (-0.6, -0.4), (0.6, -0.4))
    L.wall((-0.6, -0.4), (-0.6, -0.1))
    L.wall((0.6, -0.4), (0.6, -0.1))
    L.switch("Switch", 1.5, -2.33, 0.9, "Cradle", hold=1.0)
    L.wall((0.95, -2.4), (0.95, -2.05))
    L.goal(-0.2, -2.3, 2.2, 0.2)
    L.spikes("Spikes", -1.75, -2.3, 0.5, 0.2)
    L.ball(0.0, -0.4 + 0.08 + BALL_R + 0.02)
    L.ball(-1.7, 0.95 + 0.1 + BALL_R + 0.04)
    return L


# --- more with magnets -----------------------------------------------------------------------------
@level
def lodestone():
    L = Level("Lodestone", "night")
    L.frame(2.0, 2.4)
    # A magnet over the red floor holds a ball that strays near it; the goal waits on the far side.
    L.wall((-2.1, 0.8), (-0.6, 1.0))
    L.magnet("Magnet", 0.0, -0.6, 0.3, strength=16, reach=1.3)
    L.spikes("Spikes", -0.5, -2.3, 2.9, 0.2)
    L.goal(1.5, -2.3, 0.9, 0.2)
    L.wall((1.0, -2.4), (1.0, -2.0))
    L.ball(-1.6, 0.833 + 0.1 + BALL_R + 0.04)
    return L


@level
def two_magnets():
    L = Level("Tug of War", "dawn")
    L.frame(2.0, 2.4)
    # Two magnets hold the two balls to the side walls; turn until gravity wins, one ball at a time.
    L.wall((-2.1, 0.2), (-1.2, 0.35))
    L.wall((2.1, -0.6), (1.2, -0.45))
    L.magnet("Magnet Left", -1.75, 1.2, 0.3, strength=13, reach=1.2)
    L.magnet("Magnet Right", 1.75, 0.4, 0.3, strength=13, reach=1.2)
    L.wall((-0.6, -2.4), (-0.6, -1.7))
    L.wall((0.6, -2.4), (0.6, -1.7))
    L.goal(0, -2.3, 1.0, 0.2)
    L.spikes("Spikes Left", -1.35, -2.3, 1.3, 0.2)
    L.spikes("Spikes Right", 1.35, -2.3, 1.3, 0.2)
    L.ball(-1.75, 0.27 + 0.1 + BALL_R + 0.02)
    L.ball(1.75, -0.53 + 0.1 + BALL_R + 0.02)
    return L


@level
def orbit():
    L = Level("Orbit", "aurora")
    L.frame(2.2, 2.2)
    # A strong magnet in the middle: balls circle it as the room turns, and the goal is a pocket in
    # a corner.
    L.magnet("Magnet", 0.0, 0.0, 0.35, strength=11, reach=1.9)
    L.wall((1.2, -2.3), (1.2, -1.8))
    L.goal(1.7, -2.2, 0.8, 0.2)
    L.spikes("Spikes", -2.17, 0.0, 1.6, 0.16, angle=90)
    L.ball(-1.0, -2.2 + BALL_R + 0.02)
    L.ball(0.0, -2.2 + BALL_R + 0.02)
    return L


@level
def magnet_lift():
    L = Level("Lift", "day")
    L.frame(2.0, 2.6)
    # The goal is a shelf high up; a magnet under it lifts a ball rolling past from below.
    L.wall((0.5, 1.2), (2.1, 1.2))
    L.wall((0.5, 1.2), (0.5, 1.45))
    L.goal(1.3, 1.4, 1.4, 0.2)
    L.magnet("Magnet", 1.3, 0.6, 0.3, strength=15, reach=1.4)
    L.wall((-2.1, -1.6), (0.3, -1.0))
    L.spikes("Spikes", 1.0, -2.5, 1.9, 0.2)
    L.ball(-1.7, -1.5 + 0.1 + BALL_R + 0.04)
    return L


# --- more with two colours -------------------------------------------------------------------------
@level
def crossover():
    L = Level("Crossover", "aurora")
    L.frame(2.0, 2.4)
    # Each ball starts over the other's goal: it has to cross the room before it drops.
    L.wall((-1.3, 0.6), (-0.3, 0.6))
    L.wall((0.3, 0.6), (1.3, 0.6))
    L.wall((0.0, -2.4), (0.0, -1.5))
    L.goal(-1.0, -2.3, 1.95, 0.2, color="pink")
    L.goal(1.0, -2.3, 1.95, 0.2, color="yellow")
    L.ball(-0.8, 0.6 + 0.1 + BALL_R + 0.02, "yellow")
    L.ball(0.8, 0.6 + 0.1 + BALL_R + 0.02, "pink")
    return L


@level
def sorting_office():
    L = Level("Sorting Office", "dawn")
    L.frame(2.0, 2.4)
    # Three yellow and two pink in one tray: pour them out one side and the other, a few at a time.
    L.wall((-1.2, 0.4), (1.2, 0.4))
    L.wall((-1.2, 0.4), (-1.2, 0.75))
    L.wall((1.2, 0.4), (1.2, 0.75))
    L.wall((0.0, -2.4), (0.0, -1.4))
    L.goal(-1.0, -2.3, 1.95, 0.2, color="yellow")
    L.goal(1.0, -2.3, 1.95, 0.2, color="pink")
    for x, c in ((-0.85, "yellow"), (-0.3, "pink"), (0.25, "yellow"), (0.8, "pink")):
        L.ball(x, 0.4 + 0.1 + BALL_R + 0.02, c)
    return L


@level
def upstairs_downstairs():
    L = Level("Up and Down", "night")
    # The pink goal is in the ceiling, the yellow one in the floor.
    L.frame(2.0, 2.4, gaps=[("top", -0.7, 0.7)])
    L.wall((-0.8, 2.5), (-0.8, 2.8))
    L.wall((0.8, 2.5), (0.8, 2.8))
    L.goal(0, 2.7, 1.4, 0.2, color="pink")
    L.goal(0, -2.3, 1.4, 0.2, color="yellow")
    L.wall((-2.1, -0.2), (-0.8, 0.0))
    L.wall((2.1, -0.2), (0.8, 0.0))
    L.spikes("Spikes Left", -1.4, -2.3, 1.0, 0.2)
    L.spikes("Spikes Right", 1.4, -2.3, 1.0, 0.2)
    L.ball(-1.6, -0.123 + 0.1 + BALL_R + 0.03, "pink")
    L.ball(1.6, -0.123 + 0.1 + BALL_R + 0.03, "yellow")
    return L


# --- more from the first kinds of part --------------------------------------------------------------
@level
def stairway():
    L = Level("Stairway", "day")
    L.frame(2.0, 2.6)
    # Four steps down, the ball tipped off each in turn.
    # Each step leans its ball against the wall it starts from, so it waits for a turn.
    for i, y in enumerate((1.6, 0.6, -0.4, -1.4)):
        if i % 2 == 0:
            L.wall((-2.1, y), (0.6, y + 0.15))
        else:
            L.wall((-0.6, y + 0.15), (2.1, y))
    L.goal(-1.2, -2.5, 1.5, 0.2)
    L.wall((-0.3, -2.6), (-0.3, -2.2))
    L.spikes("Spikes", 0.9, -2.5, 2.1, 0.2)
    L.ball(-1.7, 1.6 + 0.1 + BALL_R + 0.05)
    return L


@level
def ice_rink():
    L = Level("Ice Rink", "night")
    L.frame(2.0, 2.4)
    # A long icy floor with red at both ends and the goal in a slot in the middle.
    L.ice("Ice Left", (-2.1, -1.0), (-0.45, -1.0))
    L.ice("Ice Right", (0.45, -1.0), (2.1, -1.0))
    L.spikes("Spikes Left", -1.97, -0.5, 0.8, 0.16, angle=90)
    L.spikes("Spikes Right", 1.97, -0.5, 0.8, 0.16, angle=90)
    L.wall((-0.45, -1.0), (-0.45, -2.4))
    L.wall((0.45, -1.0), (0.45, -2.4))
    L.goal(0, -2.3, 0.7, 0.2)
    L.wall((-2.1, 0.8), (-0.5, 1.0))
    L.ball(-1.6, 0.8625 + 0.1 + BALL_R + 0.03)
    return L


@level
def bumper_alley():
    L = Level("Bumper Alley", "aurora")
    L.frame(2.0, 2.4)
    # Bumpers line the way down; a soft turn lets the ball bounce along them into the cup.
    for i, (x, y) in enumerate([(-1.0, 0.9), (0.6, 0.3), (-0.6, -0.5)], 1):
        L.bumper("Bumper %d" % i, x, y, 0.25)
    L.wall((-2.1, 1.5), (-1.2, 1.6))
    L.wall((0.6, -2.4), (0.6, -1.9))
    L.goal(1.3, -2.3, 1.4, 0.2)
    L.spikes("Spikes", -0.7, -2.3, 2.5, 0.2)
    L.ball(-1.7, 1.544 + 0.1 + BALL_R + 0.03)
    return L


@level
def twin_mills():
    L = Level("Twin Mills", "dusk")
    L.frame(2.0, 2.4)
    # Two mills turning the same way sweep a ball across the room.
    L.spinner("Mill Left", -0.9, 0.0, 0.7, 50)
    L.spinner("Mill Right", 0.9, 0.0, 0.7, 50)
    L.wall((-2.1, 1.2), (-0.5, 1.3))
    L.wall((0.6, -2.4), (0.6, -1.9))
    L.goal(1.3, -2.3, 1.4, 0.2)
    L.spikes("Spikes", -0.7, -2.3, 2.5, 0.2)
    L.ball(-1.7, 1.225 + 0.1 + BALL_R + 0.03)
    return L


@level
def double_funnel():
    L = Level("Hourglass", "dawn")
    L.frame(2.0, 2.6)
    # Two funnels one above the other: the balls pass the waist one at a time.
    L.wall((-2.1, 1.6), (-0.45, 0.8))
    L.wall((2.1, 1.6), (0.45, 0.8))
    L.wall((-2.1, -0.5), (-0.45, -1.3))
    L.wall((2.1, -0.5), (0.45, -1.3))
    L.goal(0, -2.5, 1.5, 0.2)
    L.spikes("Spikes Top", 0, 2.5, 1.6, 0.2)
    for x in (-1.2, 0.0, 1.2):
        L.ball(x, 2.6 - BALL_R - 0.5)
    return L


@level
def pocket_billiards():
    L = Level("Side Pocket", "day")
    # The goal is a pocket in the right wall, halfway up; tip the ball in from below.
    L.frame(2.0, 2.4, gaps=[("right", -0.3, 0.5)])
    L.wall((2.1, -0.4), (2.7, -0.4))
    L.wall((2.7, -0.4), (2.7, 0.6))
    L.wall((2.1, 0.6), (2.7, 0.6))
    L.goal(2.6, 0.1, 0.2, 0.8)
    L.wall((-2.1, 0.8), (-0.3, 0.5))
    L.spikes("Spikes", 1.0, 2.3, 1.8, 0.2)
    L.ball(-1.7, 0.76 + 0.1 + BALL_R + 0.04)
    return L


@level
def switchback():
    L = Level("Double Drop", "dawn")
    L.frame(2.0, 2.2)
    # A breather: two shelves, one ball on each, and the whole floor glowing.
    L.wall((-2.1, 0.9), (-0.2, 0.9))
    L.wall((0.2, -0.3), (2.1, -0.3))
    L.goal(0, -2.05, 3.9, 0.3)
    L.ball(-1.0, 0.9 + 0.1 + BALL_R + 0.01)
    L.ball(1.0, -0.3 + 0.1 + BALL_R + 0.01)
    return L


@level
def color_doors():
    L = Level("Colour Code", "aurora")
    L.frame(2.0, 2.4)
    # Two colours and one door: the yellow goal is behind the door, and the pink ball opens it.
    L.wall((-2.1, 0.6), (-0.4, 0.4))
    L.wall((0.4, 0.4), (2.1, 0.6))
    L.switch("Switch", 1.3, -2.33, 1.2, "Door", hold=2.0)
    L.door("Door", (-0.6, -2.4), (-0.6, -1.5))
    L.wall((0.6, -2.4), (0.6, -2.0))
    L.goal(-1.3, -2.3, 1.3, 0.2, color="yellow")
    L.goal(0.0, -2.3, 1.0, 0.2, color="pink")
    L.ball(-1.6, 0.55 + 0.1 + BALL_R + 0.04, "yellow")
    L.ball(1.6, 0.55 + 0.1 + BALL_R + 0.04, "pink")
    return L


# The order of play. The simulated player's win rate falls and its time to win rises along it
# (`vexalune-play`, the table in docs/levels.md), each kind of part is first met in a level that
# teaches it with little danger, and an easier level follows each hard one.
ORDER = [first_drop, mind_the_spikes, springboard, open_sesame, magnetic, sort_it_out, one_way, black_ice, wormhole,
         geared, trapdoor_key, round_trip, relay, check_valve, seesaw, bumper_alley, zigzag, upside_down, turnabout, twin_mills, the_funnel,
         waiting_room, orbit, crossover, upstairs_downstairs, stairway, crossroads, color_doors, magnet_lift, spiral,
         pinball, ice_rink, parking, two_magnets, labyrinth, pocket_billiards, two_of_a_kind, lodestone, windmill,
         double_funnel, sorting_office, trapdoor, gearbox, needles_eye, doorstop, switchback, homecoming]


def main():
    if sorted(fn.__name__ for fn in ORDER) != sorted(fn.__name__ for fn in LEVELS):
        sys.exit("levels.py: ORDER must list every level once")
    os.makedirs(SCENES, exist_ok=True)
    before = scene_titles()
    names = []
    for i, fn in enumerate(ORDER, 1):
        L = fn()
        # A card for each kind of part the level has: the game shows only those the player has not
        # read, so it comes up where the order of play first brings the kind, or where a player
        # first meets it after jumping ahead (a saved level past a newly inserted one, the chooser).
        L.cards = [e for e in L.elements if e in CARDS]
        L.hint = i == 1
        # The label shows the scene's name as it stands: the number of the level, then its title.
        L.title = "%d. %s" % (i, L.title)
        path = "level%02d.json" % i
        with open(os.path.join(SCENES, path), "w") as f:
            json.dump(L.scene(), f, indent=1)
            f.write("\n")
        names.append(path)
    for stale in sorted(os.listdir(SCENES)):
        if stale.startswith("level") and stale.endswith(".json") and stale not in names:
            os.remove(os.path.join(SCENES, stale))
    carry_solutions(before, scene_titles())
    with open(os.path.join(SCENES, "roster.json")) as f:
        roster = json.load(f)
    first = roster["scenes"][0]  # the menu belongs to the front end
    with open(os.path.join(SCENES, "roster.json"), "w") as f:
        json.dump({"scenes": [first] + names}, f)
        f.write("\n")
    with open(os.path.join(SCENES, "closing.json"), "w") as f:
        json.dump(closing(len(names)), f, indent=1)
        f.write("\n")
    with open(os.path.join(SCENES, "levelselect.json"), "w") as f:
        json.dump(level_select(), f, indent=1)
        f.write("\n")
    with open(os.path.join(SCENES, "endless.json"), "w") as f:
        json.dump(endless_lobby(), f, indent=1)
        f.write("\n")
    # What the game's level generator builds around each level it makes: the colour language and
    # the play screens, so generated levels look and play like these.
    with open(os.path.join(SCENES, "endless-parts.json"), "w") as f:
        colors = {c: {"ball": ball, "goal": goal} for c, (ball, goal) in BALL_COLORS.items()}
        # Every card: the generator keeps those of the kinds of part a level has.
        generated = Level("generated")
        generated.cards = list(CARDS)
        # A player may start with Endless or the Daily: the first of them teaches turning as level 1
        # does, once (the roster's level 1 won counts as taught).
        generated.hint = True
        generated.hint_seen = "Hint.Turn"
        json.dump({"look": LOOK, "colors": colors, "label": level_label(), "camera": level_camera(),
                   "screens": play_screens(generated)}, f, indent=1)
        f.write("\n")
    print("wrote %d levels, the roster and the closing scene to %s" % (len(names), SCENES))


def scene_titles():
    """The level scenes as they stand: file stem -> title without its number."""
    out = {}
    for name in sorted(os.listdir(SCENES)) if os.path.isdir(SCENES) else []:
        if name.startswith("level") and name.endswith(".json"):
            try:
                with open(os.path.join(SCENES, name)) as f:
                    out[name[:-5]] = json.load(f)["name"].split(". ", 1)[-1]
            except (OSError, ValueError, KeyError):
                pass
    return out


def carry_solutions(before, after):
    """A level that moves in the order of play takes its stored solution along: the physics is the
    same, only the file and the number in the label change."""
    stem_of = {title: stem for stem, title in after.items()}
    moves = {}
    for stem, title in before.items():
        new = stem_of.get(title)
        if new and new != stem and os.path.exists(os.path.join(SOLUTIONS, stem + ".input")):
            moves[stem] = new
    if not moves:
        return
    texts = {}
    for old in moves:
        with open(os.path.join(SOLUTIONS, old + ".input")) as f:
            texts[old] = f.read()
        os.remove(os.path.join(SOLUTIONS, old + ".input"))
    for old, new in moves.items():
        lines = texts[old].split("\n")
        # The first line names the level by its label: renumber it.
        if lines and lines[0].startswith("# ") and ". " in lines[0]:
            lines[0] = "# %d. %s" % (int(new[5:]), lines[0].split(". ", 1)[1])
        with open(os.path.join(SOLUTIONS, new + ".input"), "w") as f:
            f.write("\n".join(lines))
    print("moved %d stored solutions with their levels" % len(moves))


def add_wheel(objs, y, speed, spokes, reach, radius):
    """A ring of balls and goals turning on its own, for the screens outside a level, with the
    camera and light that show it."""
    wheel = {"name": "Wheel", "position": [0, y, 0],
             "components": [{"type": "Body", "body": "kinematic"}, {"type": "MenuSpin", "speed": speed}],
             "children": []}
    for k in range(spokes):
        a = 2 * math.pi * k / spokes
        wheel["children"].append({"name": "Spoke %d" % (k + 1), "position": [r6(reach * math.cos(a)), r6(reach * math.sin(a)), 0],
                                  "components": [{"type": "CircleShape", "radius": radius}] +
                                  ([{"type": "Model", "material": LOOK["goal" if k % 2 else "ball"]}] if RENDER else [])})
    if RENDER:
        objs.append({"name": "Camera", "components": [{"type": "Camera", "center": [0, 0], "height": 9}]})
        objs.append({"name": "Light", "components": [{"type": "Light"}]})
    objs.append(wheel)


def closing(count):
    objs = [
        {"name": "Thanks", "components": [
            {"type": "Text", "text": "Thank you\nfor playing!", "anchor": "top", "offset": [0, 300], "size": 110,
             "wide": {"anchor": "top", "offset": [0, 40], "size": 96}}]},
        {"name": "Tally", "components": [
            {"type": "Text", "text": "You won all %d levels." % count, "anchor": "top", "offset": [0, 620],
             "size": 64, "color": "#ffcc33", "wide": {"anchor": "top", "offset": [0, 296], "size": 56}}]},
        {"name": "Signoff", "components": [
            {"type": "Text", "text": "Well played.", "anchor": "top", "offset": [0, 720], "size": 56,
             "wide": {"anchor": "top", "offset": [0, 376], "size": 48}}]},
        {"name": "Nav", "components": [{"type": "Navigate"}]},
        # Side by side under the wheel on a wide screen, the words above it.
        wide(button("PlayAgain", "Play again", "Nav", "Levels", "bottom", [0, -330], [640, 150], "#3ddc84", 64),
             "bottom", [-250, -50], size=(460, 150)),
        wide(button("ToMenu", "Menu", "Nav", "Menu", "bottom", [0, -150], [420, 124], None, 48), "bottom", [250, -59],
             size=(420, BUTTON_H)),
    ]
    # A slow spinning wheel of balls: the game's shapes, with nothing left to win.
    add_wheel(objs, -0.6, 20, 8, 1.1, 0.26)
    return {"name": "Thank You", "sky": {"material": "aurora", "properties": {"_Rotation": 0}}, "objects": objs}


def level_select(columns=3, rows=5):
    """The level chooser: a page of tiles that LevelSelect fills from the roster. A wide screen
    shows the same page as rows of five under a smaller title, with the buttons along the bottom."""
    objs = [
        {"name": "LevelSelect", "components": [{"type": "LevelSelect"}]},
        {"name": "Nav", "components": [{"type": "Navigate"}]},
        # On a wide screen the title and the tiles stand as one block about the middle: a squarer
        # screen (4:3) is taller in reference pixels, and a block hung from the top left a band of
        # empty sky above the buttons. A one-line text is centred on its box, ascender high.
        wide(text("Title", "Choose a level", "top", [0, 90], 84, "#fff4e0"), "center",
             [0, round(26 + ascent() * 72 / 2 - WIDE_MIDDLE, 1)], size=72),
        wide(text("PageText", "", "bottom", [0, -80], 40, "#d8d0ea", bold=False), "bottom", [430, -78], size=SMALL_TEXT),
    ]
    # The names are as large as the rest of the text (14 CSS pixels on a phone 390 wide) and break
    # onto a second line where they need it, upright and wide alike; the tiles are tall for it. On
    # one line "Mind the Spikes" filled its wide tile to the rounded edges.
    w, h, gap, vgap = 300, 270, 36, 18
    top = 194
    wide_columns, ww, wh, wgap, wtop = 5, 340, 228, 16, 112
    for k in range(columns * rows):
        r, c = divmod(k, columns)
        x = (c - (columns - 1) / 2) * (w + gap)
        y = top + r * (h + vgap)
        wr, wc = divmod(k, wide_columns)
        wx = (wc - (wide_columns - 1) / 2) * (ww + wgap)
        wy = wtop + wr * (wh + wgap)
        tile = wide(button("Tile %d" % (k + 1), "", "Tile %d" % (k + 1), "Choose", "top", [x, y], [w, h], "#3380e6",
                           SMALL_TEXT, 36), "center", [wx, wy + wh / 2 - WIDE_MIDDLE], size=(ww, wh),
                      text_size=SMALL_TEXT, wrap=True)
        tile["components"][0]["wrap"] = True
        tile["components"].append({"type": "LevelTile", "slot": k + 1})
        # The number, large, over the label's first (blank) line.
        tile["children"] = [wide(text("Tile %d Number" % (k + 1), "", "top", [x, y + 22], 72, "#ffffff"),
                                 "center", [wx, round(wy + 14 + ascent() * 72 / 2 - WIDE_MIDDLE, 1)])]
        objs.append(tile)
    objs.append(wide(button("PreviousPage", "\u2190", "LevelSelect", "PreviousPage", "bottom-left", [60, -150],
                            [180, 124], "#5b4a7a", 64), "bottom-left", [60, -36], size=(180, BUTTON_H)))
    objs.append(wide(button("NextPage", "\u2192", "LevelSelect", "NextPage", "bottom-right", [-60, -150],
                            [180, 124], "#5b4a7a", 64), "bottom-right", [-60, -36], size=(180, BUTTON_H)))
    objs.append(wide(button("ToMenu", "Menu", "Nav", "Menu", "bottom", [0, -150], [400, 124], None, 48),
                     "bottom", [0, -36], size=(400, BUTTON_H)))
    return {"name": "Levels", "sky": {"material": "dusk", "properties": {"_Rotation": 0}}, "objects": objs}


def endless_lobby():
    """Where a generated level is waited for while it is made and proved."""
    objs = [
        {"name": "Lobby", "components": [{"type": "EndlessLobby", "Status": "Status", "Detail": "Detail"}]},
        {"name": "Nav", "components": [{"type": "Navigate"}]},
        # Above and under the wheel on a wide screen too, nearer the edges.
        wide(text("Title", "", "top", [0, 150], 96, "#fff4e0"), "top", [0, 50], size=80),
        wide(text("Status", "Building a level", "top", [0, 330], 60, "#ffcc33"), "top", [0, 170], size=52),
        wide(text("Detail", "", "top", [0, 430], 40, "#d8d0ea", bold=False), "top", [0, 250], size=SMALL_TEXT),
        wide(button("ToMenu", "Menu", "Nav", "Menu", "bottom", [0, -150], [420, 124], None, 48), "bottom", [0, -50],
             size=(420, BUTTON_H)),
    ]
    # The game's shapes turning while it waits.
    add_wheel(objs, -0.4, 90, 6, 0.9, 0.24)
    return {"name": "Endless", "sky": {"material": "night", "properties": {"_Rotation": 0}}, "objects": objs}


if __name__ == "__main__":
    main()
