#!/usr/bin/env bash
# Where a cold start's first menu frame goes, under Xvfb on Mesa's software renderer with its shader
# cache off: the start-up moments the game prints with --stats (launch, window, context, renderer,
# session, sound, first frame finished, each with the resident memory), then every GL call of the
# first frames that took longer than THRESHOLD_MS, with the program in use. A software rasteriser
# compiles a program's code for the state it is drawn in at its first draw, so in the first frame
# the long calls are those compiles: the table says which programs and states cost start-up most.
# Programs are GL's names for them, given in the order they are linked (the 2D layer's first, then
# the renderer's set-up in its order); "#2" is the second long call of that kind and program.
# usage: bench/first-frame.sh [BUILD_DIR] (default build)
#   CORES=a,b       the cores to run on (default 0,1; LP_NUM_THREADS follows)
#   RUNS=n          runs (default 3); each is printed, then the median of each call over the runs
#   THRESHOLD_MS=t  the shortest call listed (default 3)
#   FRAMES=n        frames run (default 1; more show what is compiled after the first)
#   CACHE=empty     Mesa's shader cache on and emptied before each run (a first start; what a second
#                   context compiles there at start-up reaches the first, see src/engine/desktop/WarmUp.h)
#   CACHE=warm      Mesa's shader cache on and filled by a run before, for comparison
set -euo pipefail
source "$(dirname "$0")/windowed.sh"
command -v cc >/dev/null || { echo "a C compiler is needed for the timing library" >&2; exit 2; }
runs=${RUNS:-3}
threshold=${THRESHOLD_MS:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A preloaded library timing the GL calls that draw, copy, compile or wait, around the real ones.
cat >"$dir/timing.c" <<'EOF'
#define _GNU_SOURCE
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <sys/syscall.h>
#include <unistd.h>
static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}
// From the launch, as the game's own moments count it (VEXALUNE_LAUNCHED_AT).
static double Start(void) {
  static double at = -1;
  if (at < 0) {
    const char* l = getenv("VEXALUNE_LAUNCHED_AT");
    struct timespec r, m;
    clock_gettime(CLOCK_REALTIME, &r);
    clock_gettime(CLOCK_MONOTONIC, &m);
    at = l ? atof(l) - (r.tv_sec + r.tv_nsec * 1e-9) + m.tv_sec + m.tv_nsec * 1e-9 : 0;
  }
  return at;
}
static double Threshold(void) {
  static double ms = -1;
  if (ms < 0) ms = atof(getenv("TIMING_THRESHOLD_MS") ? getenv("TIMING_THRESHOLD_MS") : "3");
  return ms;
}
// The second context (src/engine/desktop/WarmUp.h) draws on a thread of its own.
static int OnMain(void) { return syscall(SYS_gettid) == getpid(); }
static GLint Program(void) {
  static void (*get)(GLenum, GLint*);
  if (!get) get = (void (*)(GLenum, GLint*))dlsym(RTLD_NEXT, "glGetIntegerv");
  GLint p = 0;
  get(GL_CURRENT_PROGRAM, &p);
  return p;
}
#define TIMED(name, params, args)                                                               \
  void name params {                                                                            \
    static void(*real) params;                                                                  \
    if (!real) real = (void(*) params)dlsym(RTLD_NEXT, #name);                                  \
    double t0_ = Now();                                                                         \
    real args;                                                                                  \
    double ms_ = (Now() - t0_) * 1e3;                                                           \
    if (ms_ >= Threshold())                                                                      \
      fprintf(stderr, "timing %s%s program %d %.1f ending %.3f\n", OnMain() ? "" : "warm-up:", #name, Program(), ms_, \
              Now() - Start());                                                                 \
  }
TIMED(glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
TIMED(glDrawElements, (GLenum m, GLsizei c, GLenum t_, const void* i), (m, c, t_, i))
TIMED(glDrawArraysInstanced, (GLenum m, GLint f, GLsizei c, GLsizei n), (m, f, c, n))
TIMED(glDrawElementsInstanced, (GLenum m, GLsizei c, GLenum t_, const void* i, GLsizei n), (m, c, t_, i, n))
TIMED(glBlitFramebuffer, (GLint a, GLint b, GLint c, GLint d_, GLint e, GLint f, GLint g, GLint h, GLbitfield k, GLenum l),
      (a, b, c, d_, e, f, g, h, k, l))
TIMED(glCompileShader, (GLuint s), (s))
TIMED(glLinkProgram, (GLuint p), (p))
TIMED(glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t_, void* p), (x, y, w, h, f, t_, p))
TIMED(glFinish, (void), ())
TIMED(glFlush, (void), ())
TIMED(glClear, (GLbitfield b), (b))
TIMED(glTexSubImage2D, (GLenum t_, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* p),
      (t_, l, x, y, w, h, f, ty, p))
EOF
cc -shared -fPIC -O2 -o "$dir/timing.so" "$dir/timing.c" -ldl

export bin dir pin runs threshold frames=${FRAMES:-1} cache=${CACHE:-cold} LP_NUM_THREADS=$(awk -F, '{ print NF }' <<<"$cores")
echo "on cores $cores with LP_NUM_THREADS=$LP_NUM_THREADS, shader cache $cache; load: $(uptime | sed 's/.*load average/load average/')"
$pin xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  export MESA_SHADER_CACHE_DIR=$dir/cache TIMING_THRESHOLD_MS=$threshold
  if [ "$cache" = warm ]; then
    export MESA_SHADER_CACHE_DISABLE=false
    "$bin" --prefs - --quiet --frames 1 >/dev/null 2>&1 || true
  elif [ "$cache" = empty ]; then
    export MESA_SHADER_CACHE_DISABLE=false
  else
    export MESA_SHADER_CACHE_DISABLE=true
  fi
  for i in $(seq "$runs"); do
    [ "$cache" = empty ] && rm -rf "$dir/cache"
    echo "run $i:"
    LD_PRELOAD=$dir/timing.so VEXALUNE_LAUNCHED_AT=$(date +%s.%N) $pin "$bin" --prefs - --quiet --frames "$frames" --stats 2>&1 |
      awk "/^vexalune: (start-up|warm-up)/ { sub(/^vexalune: /, \"  \"); print }
           /^timing/ { n[\$2 \" program \" \$4]++; k = \$2 \" program \" \$4 \" #\" n[\$2 \" program \" \$4]
                      printf \"  %-52s %7.1f ms, done at %.3f s\\n\", k, \$5, \$7; print k, \$5 >> \"$dir/calls\" }"
  done
  echo "median over $runs runs, in the order of the first run:"
  awk "{ k = \$1; for (i = 2; i < NF; ++i) k = k \" \" \$i; if (!(k in seen)) { seen[k] = 1; order[++n] = k }
         v[k, ++c[k]] = \$NF }
       END { total = 0
             for (j = 1; j <= n; ++j) { k = order[j]; m = c[k]
               for (a = 1; a <= m; ++a) for (b = a + 1; b <= m; ++b) if (v[k, b] < v[k, a]) { t = v[k, a]; v[k, a] = v[k, b]; v[k, b] = t }
               med = v[k, int((m + 1) / 2)]; total += med
               printf \"  %-52s %7.1f ms (%d runs)\\n\", k, med, m }
             printf \"  %-52s %7.1f ms\\n\", \"all listed\", total }" "$dir/calls"
'
