#!/usr/bin/env python3
"""What a process's peak resident memory is made of.

Runs a command, reads its /proc/PID/smaps as often as it can while it runs, keeps the reading with
the most resident memory, and prints it by file and by mapping (anonymous pages apart). A reading
is taken every millisecond or so, so a short spike can slip between two: the printed total is at
most the kernel's own peak (VmHWM), which the game's --stats gives beside it.

With --every MS it prints instead, every MS milliseconds, the resident memory by kind from
/proc/PID/status (anonymous, file pages, shared memory), read every half millisecond or so: when the
peak comes and of what, rather than where it lies.

usage: bench/peak-memory.py [--every MS] COMMAND [ARG...]
  e.g. MESA_SHADER_CACHE_DISABLE=true xvfb-run -a bench/peak-memory.py build/vexalune --prefs - --frames 1 --stats
"""
import collections
import re
import subprocess
import sys
import time

MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$")


def reading(pid):
    """Resident KiB in all, and by mapping (name and permissions): resident, anonymous."""
    try:
        with open(f"/proc/{pid}/smaps") as f:
            text = f.read()
    except OSError:
        return None
    rss, anon = collections.Counter(), collections.Counter()
    total, name = 0, None
    for line in text.splitlines():
        m = MAPPING.match(line)
        if m:
            path = m.group(2) or "[anonymous]"
            name = (path.rsplit("/", 1)[-1], m.group(1))
        elif line.startswith("Rss:"):
            kb = int(line.split()[1])
            rss[name] += kb
            total += kb
        elif line.startswith("Anonymous:"):
            anon[name] += int(line.split()[1])
    return total, rss, anon


def timeline(command, every):
    """Resident MiB by kind over time, one line every `every` seconds, each the last reading by then."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    start, due, peak = time.monotonic(), 0.0, 0
    keys = ("VmRSS", "RssAnon", "RssFile", "RssShmem")
    print("seconds  resident  anonymous  file  shared  (MiB)")
    while proc.poll() is None:
        try:
            with open(f"/proc/{proc.pid}/status") as f:
                kb = {k: int(v.split()[0]) for k, _, v in (line.partition(":") for line in f) if k in keys}
        except (OSError, ValueError):
            kb = {}
        now = time.monotonic() - start
        if len(kb) == len(keys):
            peak = max(peak, kb["VmRSS"])
            if now >= due:
                print(f"{now:7.3f}  " + "  ".join(f"{kb[k] / 1024:8.1f}" for k in keys))
                due = now + every
        time.sleep(0.0005)
    sys.stderr.write(proc.stderr.read())
    print(f"highest reading {peak / 1024:.1f} MiB resident")
    return proc.returncode


def main():
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "--every":
        return timeline(args[2:], float(args[1]) / 1000)
    if not args:
        sys.exit(__doc__.strip().split("\n\n")[-1])
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    best, readings = None, 0
    while proc.poll() is None:
        r = reading(proc.pid)
        readings += 1
        if r and (best is None or r[0] > best[0]):
            best = r
        time.sleep(0.0005)
    sys.stderr.write(proc.stderr.read())
    if best is None:
        sys.exit("the command ended before a reading")
    total, rss, anon = best
    mib = lambda kb: kb / 1024
    print(f"highest reading {mib(total):.1f} MiB resident, of {readings} readings")
    files = collections.Counter()
    for (path, _), kb in rss.items():
        files[path] += kb
    print("by file (all its mappings):")
    for path, kb in files.most_common(10):
        print(f"  {mib(kb):6.1f} MiB  {path}")
    print("by mapping (of it anonymous: written pages, relocated data among them):")
    for key, kb in rss.most_common(12):
        print(f"  {mib(kb):6.1f} MiB ({mib(anon[key]):5.1f} anonymous)  {key[0]} {key[1]}")
    return proc.returncode


if __name__ == "__main__":
    sys.exit(main())
