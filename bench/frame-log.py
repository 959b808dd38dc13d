#!/usr/bin/env python3
"""Where a frame's time goes, from the logs the windowed game writes with VEXALUNE_FRAME_LOG=file.

usage: bench/frame-log.py LOG.csv ... (bench/loop.sh writes them with FRAME_LOG=dir)
For each log: median, p95, p99 and longest of the interval between presents and of each part of a
frame: how late it began, the game's update, the drawing (which waits for the rasteriser), start to
ready, how late the present returned against its due time and how long it took from its call, from
the start to the present's return (the age of the input the picture shows), and the time the loop's
thread was ready to run but had no core; and how many frames began at once after the last present,
with no time left to wait. The first half second is left out (start-up).
"""
import csv
import sys


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, len(v) * p // 100)]


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for path in paths:
        try:
            rows = [r for r in csv.DictReader(open(path)) if r["presented_us"]][30:]
        except (OSError, KeyError) as e:
            print(f"{path}: not a frame log ({e})", file=sys.stderr)
            return 1
        if len(rows) < 2:
            print(f"{path}: fewer than two presented frames after the first half second", file=sys.stderr)
            return 1
        t = lambda r, k: int(r[k])
        parts = [
            ("interval", [t(b, "presented_us") - t(a, "presented_us") for a, b in zip(rows, rows[1:])]),
            ("start late", [t(r, "start_us") - t(r, "start_due_us") for r in rows]),
            ("update", [t(r, "updated_us") - t(r, "start_us") for r in rows]),
            ("draw", [t(r, "drawn_us") - t(r, "updated_us") for r in rows]),
            ("start to ready", [t(r, "drawn_us") - t(r, "start_us") for r in rows]),
            ("present late", [t(r, "presented_us") - t(r, "present_due_us") for r in rows]),
            # Logs of builds before the column was kept have no time the present was called.
            *([("present", [t(r, "presented_us") - t(r, "present_called_us") for r in rows])]
              if rows[0].get("present_called_us") else []),
            # Input is read as a frame begins: how old it is when its picture reaches the window.
            ("start to shown", [t(r, "presented_us") - t(r, "start_us") for r in rows]),
            ("no core", [t(r, "sched_wait_us") for r in rows]),
        ]
        print(f"{path}: {len(rows)} frames (ms)")
        for name, v in parts:
            print(f"  {name:15s} median {pct(v, 50) / 1e3:6.2f}  p95 {pct(v, 95) / 1e3:6.2f}  "
                  f"p99 {pct(v, 99) / 1e3:6.2f}  longest {max(v) / 1e3:6.2f}")
        # A frame that begins as the last is presented had no wait for its lead to move: the loop is
        # bound by its work and its present, and no pacing rule makes it earlier.
        pressed = sum(t(b, "start_us") - t(a, "presented_us") < 300 for a, b in zip(rows, rows[1:]))
        print(f"  {pressed} of {len(rows) - 1} frames began within 0.3 ms of the last present")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
