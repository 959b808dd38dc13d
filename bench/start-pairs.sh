#!/usr/bin/env bash
# Two builds' start-up side by side: a first start (Mesa's shader cache on and empty, a new home) and
# a cold one (the cache off), each round A B B A so that the machine's load falls on both alike; the
# median of the paired ratios of the launch to the first menu frame (B over A), the CPU time of each
# whole run (launch to exit; the machine's load inflates it far less than the wall time), and each
# build's peak resident memory (VmHWM), median and range.
# usage: bench/start-pairs.sh BUILD_A BUILD_B   (ROUNDS=n rounds, default 6; CORES=a,b, default 0,1)
set -euo pipefail
[ $# -eq 2 ] || { sed -n '2,6p' "$0" >&2; exit 2; }
source "$(dirname "$0")/windowed.sh" "$1"
a=$bin
source "$(dirname "$0")/windowed.sh" "$2"
b=$bin
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export a b dir pin rounds=${ROUNDS:-6} LP_NUM_THREADS=$(awk -F, '{ print NF }' <<<"$cores")
echo "on cores $cores; load: $(uptime | sed 's/.*load average/load average/')"
$pin xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  one() {  # KIND LABEL BINARY: prints kind, label, seconds, peak KiB, CPU seconds
    rm -rf "$dir/cache" "$dir/home"
    local cache=true
    [ "$1" = first ] && cache=false
    local cpu
    cpu=$( { TIMEFORMAT="%U %S"; time MESA_SHADER_CACHE_DISABLE=$cache MESA_SHADER_CACHE_DIR=$dir/cache \
      XDG_DATA_HOME=$dir/home VEXALUNE_LAUNCHED_AT=$(date +%s.%N) $pin "$3" --quiet --frames 1 --stats 2>"$dir/err"; } 2>&1 |
      awk "{ print \$1 + \$2 }")
    awk -v k="$1" -v l="$2" -v c="$cpu" "
      /first frame after/ { for (i = 1; i <= NF; ++i) if (\$i == \"after\") t = \$(i + 1) }
      /resident memory/ { gsub(/[(),]/, \"\"); for (i = 1; i <= NF; ++i) if (\$i == \"peak\") p = \$(i + 1) }
      END { print k, l, t, p, c }" "$dir/err"
  }
  for i in $(seq "$rounds"); do
    for kind in first cold; do one $kind A "$a"; one $kind B "$b"; one $kind B "$b"; one $kind A "$a"; done
  done' >"$dir/runs"
python3 - "$dir/runs" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if len(l.split()) == 5]
for kind in ("first", "cold"):
    t = {s: [float(r[2]) for r in rows if r[0] == kind and r[1] == s] for s in "AB"}
    p = {s: [float(r[3]) / 1024 for r in rows if r[0] == kind and r[1] == s] for s in "AB"}
    if not t["A"] or not t["B"]:
        continue
    c = {s: [float(r[4]) for r in rows if r[0] == kind and r[1] == s] for s in "AB"}
    ratios = [b / a for a, b in zip(t["A"], t["B"])]
    print(f"{kind}: {len(ratios)} pairs, B/A median ratio {statistics.median(ratios):.3f} "
          f"(A median {statistics.median(t['A']):.3f} s, B {statistics.median(t['B']):.3f} s); "
          f"CPU of a run A {statistics.median(c['A']):.3f} s, B {statistics.median(c['B']):.3f} s; "
          f"peak A {statistics.median(p['A']):.1f} MiB ({min(p['A']):.1f}-{max(p['A']):.1f}), "
          f"B {statistics.median(p['B']):.1f} MiB ({min(p['B']):.1f}-{max(p['B']):.1f})")
PY
