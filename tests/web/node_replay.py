#!/usr/bin/env python3
"""Replays every stored solution on the wasm build of the headless runner (under Node) and on the
native one, and checks that the wasm run wins and reaches the next scene as the native run does.

The two builds share the sources but not the compiler, the libc's maths or the pointer width, so a
fault that only a 32-bit build shows (an id that does not fit in a pointer-sized field, say) makes a
level there neither winnable nor losable while every native test stays green.

Traces are compared event by event. Where the physics agrees bit for bit the traces are identical;
where the maths library rounds differently the balls take a slightly other path and the times drift,
so the comparison then holds the order and the content of the game's events (scene loads, hits,
saved progress), not their exact times. A solution the solver marked as winning only with its exact
timing may lose once the path has drifted: that is reported as a warning, not as a fault of the build,
when the first difference is the same event a little earlier or later.

usage: node_replay.py NATIVE_BINARY NODE_RUNNER_JS [ASSETS]
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

SKIP = 77


def run(cmd, trace):
    res = subprocess.run(cmd + ["--trace", trace], capture_output=True, text=True, timeout=600)
    events = []
    if os.path.exists(trace):
        with open(trace) as f:
            events = [json.loads(line) for line in f if line.strip()]
    return res, events


def story(events):
    """What the game did, without the times: the events a player would see, in order. A saved value
    other than the level (a best time, say) is a measurement of time, so only its key counts."""
    out = []
    for e in events:
        kind = e["event"]
        if kind == "end":
            continue
        fields = {k: v for k, v in e.items() if k not in ("t", "frame")}
        if kind == "prefs" and fields.get("key") != "Level":
            fields.pop("value", None)
        out.append(fields)
    return out


def replay(native, node, assets, index, stem, work):
    solution = os.path.join(assets, "solutions", stem + ".input")
    last = 0.0
    exact = False
    with open(solution) as f:
        for line in f:
            # The solver says when a script wins only with its exact timing.
            exact = exact or line.startswith("# exact timing")
            words = line.split("#", 1)[0].split()
            if words:
                last = float(words[0])
    args = ["--headless", "--scenes", os.path.join(assets, "scenes", "roster.json"), "--start", str(index),
            "--input", solution, "--seconds", "%.3f" % (last + 4.0), "--quiet"]
    problems = []
    results = {}
    for name, cmd in (("native", [native]), ("wasm", ["node", "--no-experimental-fetch", "--stack-size=4096", node])):
        d = os.path.join(work, "%s-%s" % (stem, name))
        os.makedirs(d)
        # A real settings file: the win's write goes through the same atomic save on both.
        res, events = run(cmd + args + ["--prefs", os.path.join(d, "settings.json")], os.path.join(d, "trace.jsonl"))
        if res.returncode != 0:
            problems.append("%s run exited %d: %s" % (name, res.returncode, res.stderr.strip()[-400:]))
        results[name] = events
    wasm, nat = results["wasm"], results["native"]
    for e in wasm:
        if e["event"] == "error":
            problems.append("wasm run logged an error: %s" % e.get("text"))

    lines_w = [json.dumps(e, sort_keys=True) for e in wasm]
    lines_n = [json.dumps(e, sort_keys=True) for e in nat]
    identical = lines_w == lines_n
    note, drift = "", False
    if not identical:
        at = next((i for i, (x, y) in enumerate(zip(lines_n, lines_w)) if x != y), min(len(lines_n), len(lines_w)))
        if at < len(nat) and at < len(wasm):
            note = "first difference at trace line %d (t = %s native, %s wasm)" % (at + 1, nat[at].get("t"), wasm[at].get("t"))
            # The same event a little earlier or later: the maths library rounded some step otherwise
            # and the balls took a slightly other path. A fault shows as another event, or none.
            drift = story([nat[at]]) == story([wasm[at]]) and abs(nat[at]["t"] - wasm[at]["t"]) < 0.5
        else:
            note = "first difference at trace line %d" % (at + 1)
    a, b = story(nat), story(wasm)
    if drift and exact and a != b and not problems:
        # A script that wins only with its exact timing cannot be expected to win once the path drifts.
        return stem, [], identical, note + "; WARNING: the path drifted and this solution needs exact timing, " \
            "so its outcome is not compared (vexalune-solve can find a sturdier one)"

    scenes = [e for e in wasm if e["event"] == "scene"]
    prefs = [e for e in wasm if e["event"] == "prefs"]
    if not any(p.get("key") == "Level" and p.get("value") == 2 for p in prefs):
        problems.append("the wasm run did not win (no write of the saved level 2)")
    if not any(s.get("index") == index + 1 for s in scenes):
        problems.append("the wasm run did not reach the next scene (build index %d)" % (index + 1))
    if a != b:
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                problems.append("event %d differs: native %s, wasm %s" % (i, json.dumps(x), json.dumps(y)))
                break
        else:
            problems.append("native has %d events, wasm %d" % (len(a), len(b)))
    return stem, problems, identical, note


# Generated levels compared between the builds: the first of the run, each element's first level,
# mixes further on (18: portals turned about), and daily levels of a few dates.
GENERATED = [("Endless", level, "2026-12-24") for level in (1, 4, 6, 8, 10, 11, 12, 13, 17, 18, 23)] + \
    [("Daily", 0, date) for date in ("2026-12-24", "2026-12-25", "2027-01-01", "2027-02-28")]


def generated(native, node, assets, button, level, date, work):
    """A generated level from the menu on both builds: the same candidates must be refused and the
    same one offered, its scene text the same byte for byte (the fingerprint in the trace's
    "generated" event). The frames the proofs simulated match only where the two builds' physics
    agreed bit for bit all the way; where they do not, the decisions must still be the same, and the
    difference is reported."""
    tag = "%s-%d-%s" % (button, level, date)
    script = os.path.join(work, "press-%s.input" % tag)
    with open(script, "w") as f:
        f.write("0.2 press %s\n" % button)
    made = {}
    for name, cmd in (("native", [native]), ("wasm", ["node", "--no-experimental-fetch", "--stack-size=4096", node])):
        prefs = os.path.join(work, "%s-%s.settings.json" % (tag, name))
        with open(prefs, "w") as f:
            json.dump({"Endless.Level": level} if level > 1 else {}, f)
        args = ["--headless", "--scenes", os.path.join(assets, "scenes", "roster.json"), "--input", script,
                "--seconds", "60", "--quiet", "--prefs", prefs, "--date", date]
        res, events = run(cmd + args, os.path.join(work, "%s-%s.jsonl" % (tag, name)))
        made[name] = [{k: e.get(k) for k in ("mode", "level", "date", "seed", "tried", "hash", "frames")} for e in events
                      if e["event"] == "generated"]
    problems = []
    decided = {name: [{k: v for k, v in m.items() if k != "frames"} for m in ms] for name, ms in made.items()}
    if not made["native"]:
        problems.append("the native run offered no generated level")
    elif decided["native"] != decided["wasm"]:
        problems.append("native made %s, wasm %s" % (json.dumps(made["native"]), json.dumps(made["wasm"])))
    elif made["native"] != made["wasm"]:
        print("%s: the same level; the proofs' physics drifted (frames %s native, %s wasm)" %
              (tag, [m["frames"] for m in made["native"]], [m["frames"] for m in made["wasm"]]))
    return tag, problems, made["native"]


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    native, node = sys.argv[1], sys.argv[2]
    assets = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.path.dirname(__file__), "..", "..", "assets")
    if not os.path.exists(node):
        print("skipped: no wasm runner at %s (make web builds it)" % node)
        return SKIP
    with open(os.path.join(assets, "scenes", "roster.json")) as f:
        roster = json.load(f)["scenes"]
    levels = []
    for i, scene in enumerate(roster[1:], start=1):
        stem = os.path.splitext(os.path.basename(scene))[0]
        if os.path.exists(os.path.join(assets, "solutions", stem + ".input")):
            levels.append((i, stem))
    failed = 0
    same = 0
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, (os.cpu_count() or 2) // 2)) as pool:
            jobs = [pool.submit(replay, native, node, assets, i, stem, work) for i, stem in levels]
            for job in jobs:
                stem, problems, identical, note = job.result()
                same += identical
                status = "ok, identical trace" if identical and not problems else "ok" if not problems else "FAILED"
                print("%s: %s%s" % (stem, status, "; " + note if note else ""))
                for p in problems:
                    print("  " + p)
                failed += bool(problems)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, (os.cpu_count() or 2) // 2)) as pool:
            jobs = [pool.submit(generated, native, node, assets, b, level, date, work) for b, level, date in GENERATED]
            for job in jobs:
                name, problems, made = job.result()
                print("%s level: %s %s" % (name, "ok" if not problems else "FAILED", json.dumps(made)))
                for p in problems:
                    print("  " + p)
                failed += bool(problems)
    print("%d levels replayed on wasm, %d with a trace identical to the native one" % (len(levels), same))
    print("%d passed, %d failed" % (len(levels) - failed, failed))
    return 1 if failed or not levels else 0


if __name__ == "__main__":
    sys.exit(main())
