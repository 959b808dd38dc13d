#!/usr/bin/env bash
# How many program states the menu's first frame draws in, on Mesa's software renderer with its
# shader cache off: counted, not timed, so the figure does not move with the machine's load. That
# rasteriser compiles a program's code for each state it is first drawn in (20 to 80 ms each on a
# cold start, one after another), so this count is what a cold start's first frame costs. A state
# is the program with what the rasteriser compiles into it: blending, the depth test and writes,
# the colour mask, the polygon offset, the target's formats, each sampled texture's format, filter,
# wrap and comparison, and the vertex attributes' layout. Blits are not counted (a same-sized one is
# a memory copy).
# usage: bench/first-states.sh [BUILD_DIR] (default build)
#   MAX=n      exit 1 when the count is over n (the test `first_frame_states` sets today's count)
#   FRAMES=n   frames run (default 1)
#   SIZE=WxH   the window's size (default the game's own)
#   LIST=1     print each state
# Runs under Xvfb when there is no display, else SDL's offscreen driver (SDL_VIDEODRIVER=offscreen).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/vexalune
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 2; }
command -v cc >/dev/null || { echo "a C compiler is needed for the counting library" >&2; exit 2; }
max=${MAX:-}
[[ -z $max || $max =~ ^[0-9]+$ ]] || { echo "MAX=$max: give a whole number" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A preloaded library that notes each draw's state on the game's main thread and prints the
# distinct ones when the game exits.
cat >"$dir/states.c" <<'EOF'
#define _GNU_SOURCE
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>
#define REAL(name) static __typeof__(&name) real_##name; if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)
enum { kNames = 4096, kUnits = 16, kStates = 256, kKey = 1024 };
static GLint texFormat[kNames], rbFormat[kNames], texParam[kNames][5];
static GLuint bound[kUnits];
static GLint unit;
static char states[kStates][kKey];
static int nStates, overflow;
static int OnMain(void) { return syscall(SYS_gettid) == getpid(); }
static int Name(GLuint n) { return n < kNames ? (int)n : 0; }
static int Param(GLenum p) {
  switch (p) {
    case GL_TEXTURE_MIN_FILTER: return 0;
    case GL_TEXTURE_MAG_FILTER: return 1;
    case GL_TEXTURE_WRAP_S: return 2;
    case GL_TEXTURE_WRAP_T: return 3;
    case GL_TEXTURE_COMPARE_MODE: return 4;
  }
  return -1;
}
void glActiveTexture(GLenum u) {
  REAL(glActiveTexture);
  real_glActiveTexture(u);
  if (u >= GL_TEXTURE0 && u < GL_TEXTURE0 + kUnits) unit = (GLint)(u - GL_TEXTURE0);
}
void glBindTexture(GLenum t, GLuint n) {
  REAL(glBindTexture);
  real_glBindTexture(t, n);
  if (t == GL_TEXTURE_2D && OnMain()) bound[unit] = n;
}
void glTexParameteri(GLenum t, GLenum p, GLint v) {
  REAL(glTexParameteri);
  real_glTexParameteri(t, p, v);
  if (t == GL_TEXTURE_2D && Param(p) >= 0 && OnMain()) texParam[Name(bound[unit])][Param(p)] = v;
}
void glTexImage2D(GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fm, GLenum ty, const void* p) {
  REAL(glTexImage2D);
  real_glTexImage2D(t, l, f, w, h, b, fm, ty, p);
  // Whether a side is a power of two is part of a sampler's compiled state too.
  if (t == GL_TEXTURE_2D && l == 0 && OnMain())
    texFormat[Name(bound[unit])] = f * 4 + ((w & (w - 1)) == 0) * 2 + ((h & (h - 1)) == 0);
}
void glTexStorage2D(GLenum t, GLsizei l, GLenum f, GLsizei w, GLsizei h) {
  REAL(glTexStorage2D);
  real_glTexStorage2D(t, l, f, w, h);
  if (t == GL_TEXTURE_2D && OnMain()) texFormat[Name(bound[unit])] = (GLint)f * 4 + ((w & (w - 1)) == 0) * 2 + ((h & (h - 1)) == 0);
}
static void Renderbuffer(GLenum f) {
  GLint rb = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &rb);
  if (OnMain()) rbFormat[Name((GLuint)rb)] = (GLint)f;
}
void glRenderbufferStorage(GLenum t, GLenum f, GLsizei w, GLsizei h) {
  REAL(glRenderbufferStorage);
  real_glRenderbufferStorage(t, f, w, h);
  Renderbuffer(f);
}
void glRenderbufferStorageMultisample(GLenum t, GLsizei s, GLenum f, GLsizei w, GLsizei h) {
  REAL(glRenderbufferStorageMultisample);
  real_glRenderbufferStorageMultisample(t, s, f, w, h);
  Renderbuffer(f * 64 + (GLenum)s);
}
static int Add(char* k, int at, const char* fmt, long a, long b, long c, long d) {
  int n = snprintf(k + at, kKey - at, fmt, a, b, c, d);
  return at + n < kKey ? at + n : kKey - 1;
}
static int Attachment(char* k, int at, GLint fb, GLenum which) {
  if (fb == 0) return Add(k, at, " window", 0, 0, 0, 0);
  GLint type = 0, name = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, which, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type == GL_NONE) return Add(k, at, " -", 0, 0, 0, 0);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, which, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  return Add(k, at, " %lx", type == GL_TEXTURE ? texFormat[Name((GLuint)name)] : rbFormat[Name((GLuint)name)], 0, 0, 0);
}
static void Note(void) {
  if (!OnMain()) return;
  char k[kKey];
  int at = 0;
  GLint v[8] = {0}, program = 0, fb = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  at = Add(k, at, "program %ld", program, 0, 0, 0);
  if (glIsEnabled(GL_BLEND)) {
    glGetIntegerv(GL_BLEND_SRC_RGB, v), glGetIntegerv(GL_BLEND_DST_RGB, v + 1), glGetIntegerv(GL_BLEND_SRC_ALPHA, v + 2),
        glGetIntegerv(GL_BLEND_DST_ALPHA, v + 3);
    at = Add(k, at, " blend %lx %lx %lx %lx", v[0], v[1], v[2], v[3]);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, v), glGetIntegerv(GL_BLEND_EQUATION_ALPHA, v + 1);
    at = Add(k, at, " %lx %lx", v[0], v[1], 0, 0);
  }
  if (glIsEnabled(GL_DEPTH_TEST)) {
    GLboolean mask = 0;
    glGetIntegerv(GL_DEPTH_FUNC, v);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    at = Add(k, at, " depth %lx write %ld", v[0], mask, 0, 0);
  }
  if (glIsEnabled(GL_STENCIL_TEST)) at = Add(k, at, " stencil", 0, 0, 0, 0);
  GLboolean cm[4] = {0};
  glGetBooleanv(GL_COLOR_WRITEMASK, cm);
  at = Add(k, at, " mask %ld%ld%ld%ld", cm[0], cm[1], cm[2], cm[3]);
  if (glIsEnabled(GL_POLYGON_OFFSET_FILL)) {
    GLfloat f[2] = {0};
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, f), glGetFloatv(GL_POLYGON_OFFSET_UNITS, f + 1);
    at = Add(k, at, " offset %ld %ld", (long)(f[0] * 1000), (long)(f[1] * 1000), 0, 0);
  }
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
  at = Add(k, at, " target", 0, 0, 0, 0);
  at = Attachment(k, at, fb, GL_COLOR_ATTACHMENT0);
  at = Attachment(k, at, fb, GL_DEPTH_ATTACHMENT);
  GLint uniforms = 0;
  glGetProgramiv((GLuint)program, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint i = 0; i < uniforms; ++i) {
    char name[256];
    GLint size = 0, s = 0;
    GLenum type = 0;
    glGetActiveUniform((GLuint)program, (GLuint)i, sizeof name, NULL, &size, &type, name);
    if (type != GL_SAMPLER_2D && type != GL_SAMPLER_2D_SHADOW) continue;
    glGetUniformiv((GLuint)program, glGetUniformLocation((GLuint)program, name), &s);
    int t = Name(bound[s >= 0 && s < kUnits ? s : 0]);
    at = Add(k, at, " sampler %ld:%lx", s, texFormat[t], 0, 0);
    at = Add(k, at, "/%lx/%lx", texParam[t][0], texParam[t][1], 0, 0);
    at = Add(k, at, "/%lx/%lx/%lx", texParam[t][2], texParam[t][3], texParam[t][4], 0);
  }
  at = Add(k, at, " attributes", 0, 0, 0, 0);
  for (GLuint a = 0; a < 8; ++a) {
    GLint on = 0, size = 0, type = 0, divisor = 0;
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    if (!on) continue;
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    at = Add(k, at, " %ld:%ldx%lx/%ld", (long)a, size, type, divisor);
  }
  for (int i = 0; i < nStates; ++i)
    if (strcmp(states[i], k) == 0) return;
  if (nStates == kStates) {
    overflow = 1;
    return;
  }
  memcpy(states[nStates++], k, kKey);
}
#define COUNTED(name, params, args)          \
  void name params {                         \
    REAL(name);              \
    Note();                                  \
    real_##name args;                        \
  }
COUNTED(glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
COUNTED(glDrawElements, (GLenum m, GLsizei c, GLenum t_, const void* i), (m, c, t_, i))
COUNTED(glDrawArraysInstanced, (GLenum m, GLint f, GLsizei c, GLsizei n), (m, f, c, n))
COUNTED(glDrawElementsInstanced, (GLenum m, GLsizei c, GLenum t_, const void* i, GLsizei n), (m, c, t_, i, n))
COUNTED(glDrawRangeElements, (GLenum m, GLuint s, GLuint e, GLsizei c, GLenum t_, const void* i), (m, s, e, c, t_, i))
__attribute__((destructor)) static void Report(void) {
  const char* out = getenv("STATES_OUT");
  FILE* f = out ? fopen(out, "w") : NULL;
  if (!f) return;
  fprintf(f, "%d%s\n", nStates, overflow ? "+" : "");
  for (int i = 0; i < nStates; ++i) fprintf(f, "%s\n", states[i]);
  fclose(f);
}
EOF
cc -shared -fPIC -O2 -o "$dir/states.so" "$dir/states.c" -ldl

run=("$bin" --prefs - --quiet --frames "${FRAMES:-1}")
[ -n "${SIZE:-}" ] && run+=(--screen "$SIZE")
export STATES_OUT=$dir/states MESA_SHADER_CACHE_DISABLE=true
pre=(env LD_PRELOAD="$dir/states.so")
if [ -n "${DISPLAY:-}" ] || [ "${SDL_VIDEODRIVER:-}" = offscreen ]; then
  "${pre[@]}" "${run[@]}" >"$dir/log" 2>&1 || { cat "$dir/log" >&2; exit 2; }
elif command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${pre[@]}" "${run[@]}" >"$dir/log" 2>&1 || { cat "$dir/log" >&2; exit 2; }
else
  "${pre[@]}" SDL_VIDEODRIVER=offscreen "${run[@]}" >"$dir/log" 2>&1 || { cat "$dir/log" >&2; exit 2; }
fi
[ -s "$dir/states" ] || { echo "the game drew nothing the counting library saw" >&2; exit 2; }
count=$(head -1 "$dir/states")
echo "program states drawn in the first ${FRAMES:-1} frame(s), shader cache off: $count"
[ -n "${LIST:-}" ] && tail -n +2 "$dir/states" | sed 's/^/  /'
if [ -n "$max" ] && { [[ $count == *+ ]] || [ "$count" -gt "$max" ]; }; then
  echo "more than $max: each one more is 20 to 80 ms of every cold start (bench/first-frame.sh says which)" >&2
  tail -n +2 "$dir/states" | sed 's/^/  /' >&2
  exit 1
fi
