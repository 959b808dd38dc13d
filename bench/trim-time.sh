#!/usr/bin/env bash
# What giving the heap back (malloc_trim) costs where the game calls it: each call's time on its
# thread's own clock (the CPU it took, which the machine's load does not inflate) beside its wall
# time, and the function that called it, over a cold start, the menu and level 1 (Play at 1 s, 5 s).
# The calls are timed by a small library preloaded in front of the C library's, built here.
# usage: bench/trim-time.sh [BUILD_DIR] (default build)
set -euo pipefail
source "$(dirname "$0")/windowed.sh"
command -v cc >/dev/null && command -v addr2line >/dev/null || { echo "needs cc and addr2line" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/trim.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>
static struct { void* at; double wall, cpu; } calls[4096];
static int count;
static double now(clockid_t c) { struct timespec t; clock_gettime(c, &t); return t.tv_sec + t.tv_nsec * 1e-9; }
int malloc_trim(size_t pad) {
  static int (*real)(size_t);
  if (!real) real = (int (*)(size_t))dlsym(RTLD_NEXT, "malloc_trim");
  double w = now(CLOCK_MONOTONIC), c = now(CLOCK_THREAD_CPUTIME_ID);
  int r = real(pad);
  int k = __atomic_fetch_add(&count, 1, __ATOMIC_RELAXED);
  if (k < 4096) calls[k].at = __builtin_return_address(0), calls[k].wall = now(CLOCK_MONOTONIC) - w,
                calls[k].cpu = now(CLOCK_THREAD_CPUTIME_ID) - c;
  return r;
}
__attribute__((destructor)) static void report(void) {
  for (int k = 0; k < count && k < 4096; ++k) {
    Dl_info d;
    if (!dladdr(calls[k].at, &d)) continue;
    fprintf(stderr, "trim %s 0x%lx %.3f %.3f\n", d.dli_fname, (unsigned long)((char*)calls[k].at - (char*)d.dli_fbase),
            calls[k].cpu * 1e3, calls[k].wall * 1e3);
  }
}
C
cc -O2 -shared -fPIC -o "$dir/trim.so" "$dir/trim.c" -ldl
printf '1.0 press StartGame\n' >"$dir/play.input"
echo "on cores $cores; load: $(uptime | sed 's/.*load average/load average/')"
LD_PRELOAD=$dir/trim.so MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=$(awk -F, '{ print NF }' <<<"$cores") \
  $pin xvfb-run -a -s "-screen 0 1280x1024x24" $pin "$bin" --prefs - --quiet --frames 300 --input "$dir/play.input" 2>&1 |
  grep '^trim ' >"$dir/calls" || true
[ -s "$dir/calls" ] || { echo "no call was timed" >&2; exit 1; }
while read -r _ file offset cpu wall; do
  where=$(addr2line -f -C -e "$file" "$offset" 2>/dev/null | head -1 | sed 's/(.*//')
  printf "%-45s %7.3f ms of its thread, %7.3f ms wall\n" "${where:-$(basename "$file")}" "$cpu" "$wall"
done <"$dir/calls"
