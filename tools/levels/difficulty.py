#!/usr/bin/env python3
"""Turns the figures of vexalune-play into the difficulty table and plot of docs/levels.md.

    build/tools/solver/vexalune-play all --attempts 100 --blind 100 --json /tmp/difficulty.jsonl
    python3 tools/levels/difficulty.py /tmp/difficulty.jsonl

Rewrites the table between the difficulty markers in docs/levels.md and draws
docs/images/difficulty.png with gnuplot. Levels are matched by title to the roster as it stands, so
figures taken before the order of play changed land on the levels' new numbers.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DOC = os.path.join(ROOT, "docs", "levels.md")
SCENES = os.path.join(ROOT, "assets", "scenes")
PLOT = os.path.join(ROOT, "docs", "images", "difficulty.png")
BEGIN, END = "<!-- difficulty table: begin -->", "<!-- difficulty table: end -->"


def pct(n, d):
    return 100.0 * n / d if d else 0.0


def table(rows):
    out = ["| level | simulated player wins | median time to win | 90th percentile | blind ±50 ms | blind ±100 ms | looks per attempt |",
           "|---|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        out.append("| %s | %.0f %% | %.1f s | %.1f s | %.0f %% | %.0f %% | %.1f |" % (
            r["title"], pct(r["wins"], r["attempts"]), r["median"], r["p90"],
            pct(r["blind50"], r["blind"]), pct(r["blind100"], r["blind"]), r["looks"]))
    a, b = rows[0], rows[-1]
    out.append("")
    out.append("%d attempts by the simulated player per level (seeds %d to %d) and %d blind replays per jitter."
               % (a["attempts"], a["seed"], a["seed"] + a["attempts"] - 1, a["blind"]))
    return "\n".join(out)


def plot(rows):
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for r in rows:
            data.write("%d %.2f %.2f %.2f %.3f\n" % (r["index"], pct(r["wins"], r["attempts"]),
                                                      pct(r["blind50"], r["blind"]), pct(r["blind100"], r["blind"]),
                                                      r["median"]))
    script = """
set terminal pngcairo size 1200,560 font "DejaVu Sans,13"
set output "%s"
set title "How hard each level is for a person"
set xlabel "level"
set ylabel "wins (%%)"
set y2label "median time to win (s)"
set yrange [0:105]
set y2range [0:*]
set ytics nomirror
set y2tics
set xtics 5
set mxtics 5
set xrange [0.3:*]
set grid ytics lc rgb "#dddddd"
set key outside bottom center horizontal
set style fill solid 0.35 noborder
set boxwidth 0.6
plot "%s" using 1:5 axes x1y2 with boxes lc rgb "#8a7fb8" title "median time to win (s)", \\
     "" using 1:2 with linespoints lw 3 pt 7 ps 1.2 lc rgb "#2a9d5c" title "simulated player", \\
     "" using 1:3 with linespoints lw 1.5 dt 2 pt 6 lc rgb "#e07a1f" title "stored solution, blind ±50 ms", \\
     "" using 1:4 with linespoints lw 1.5 dt 3 pt 4 lc rgb "#d04050" title "stored solution, blind ±100 ms"
""" % (PLOT, data.name)
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    finally:
        os.unlink(data.name)


def bare(title):
    """The title without its number: "15. Crossroads" -> "Crossroads"."""
    head, _, rest = title.partition(". ")
    return rest if head.isdigit() else title


def place(rows):
    """Gives each row the number and name its level has in the roster now."""
    with open(os.path.join(SCENES, "roster.json")) as f:
        files = json.load(f)["scenes"][1:]
    now = {}
    for i, name in enumerate(files, 1):
        with open(os.path.join(SCENES, name)) as f:
            title = json.load(f)["name"]
        now[bare(title)] = (i, title)
    for r in rows:
        if bare(r["title"]) not in now:
            sys.exit("%s: no level of that title in the roster" % r["title"])
        r["index"], r["title"] = now[bare(r["title"])]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        rows = [json.loads(line) for line in f if line.strip()]
    if not rows:
        sys.exit("%s: no figures" % sys.argv[1])
    place(rows)
    rows.sort(key=lambda r: r["index"])
    with open(DOC) as f:
        doc = f.read()
    if BEGIN not in doc or END not in doc:
        sys.exit("%s: no difficulty markers (%s ... %s)" % (DOC, BEGIN, END))
    head, rest = doc.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(DOC, "w") as f:
        f.write(head + BEGIN + "\n" + table(rows) + "\n" + END + tail)
    os.makedirs(os.path.dirname(PLOT), exist_ok=True)
    plot(rows)
    print("wrote the table of %d levels to %s and the plot to %s" % (len(rows), DOC, PLOT))


if __name__ == "__main__":
    main()
