// Frame cost of a busy level: 100 balls in a turning puzzle with the confetti playing, drawn at
// 1080x1920 through the real renderer (SDL's offscreen driver, Mesa's software rasteriser), beside
// the same level run headless. Counts every heap allocation made by our code (operator new) in the
// steady state, which must be zero.
//
//   bench/render.sh             runs it on two cores, as the target machine has
//   render_frame_bench [FRAMES] [WxH] [MSAA SAMPLES] [WARM-UP FRAMES] [PICTURE.png]
//                               PICTURE: the frame after the measured ones, to look at what was timed
//   render_frame_bench --write-level DIR   writes the level and its roster for the game (bench/loop.sh)
//   bench/instructions.sh       counts the instructions of the steady frames under callgrind, which
//                               repeat exactly where timings on a shared machine do not
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include <GLES3/gl3.h>
#include "Instrumented.h"

#include "app/Game.h"
#include "engine/Elements.h"
#include "engine/desktop/Desktop.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using vx::engine::Runtime;

std::string BusyLevel() {
  std::string balls;
  for (int i = 0; i < 100; ++i) {
    float x = -2.25f + 0.5f * float(i % 10), y = -2.0f + 0.45f * float(i / 10);
    balls += R"(,{"name": "Ball )" + std::to_string(i) + R"(", "tag": "ball", "position": [)" + std::to_string(x) +
             ", " + std::to_string(y) +
             R"(, 0], "components": [{"type": "Body"}, {"type": "CircleShape", "radius": 0.2},
               {"type": "Model", "material": {"color": "#ffcc33"}}]})";
  }
  return R"({"name": "Busy", "sky": {"material": "dusk", "properties": {"_Rotation": 0}}, "objects": [
    {"name": "GameManager", "components": [{"type": "GameManager"}]},
    {"name": "CurrentLevel", "components": [{"type": "Text", "anchor": "top", "offset": [0, 120], "size": 80}]},
    {"name": "Confetti", "tag": "boom", "position": [0, 3.5, 0], "components": [{"type": "ParticleEffect"}],
     "children": [{"name": "Sparkles", "components": [{"type": "ParticleEffect", "preset": "sparkles"}]},
                  {"name": "Streamers", "components": [{"type": "ParticleEffect", "preset": "streamers"}]}]},
    {"name": "Puzzle", "components": [{"type": "Body", "body": "kinematic"}, {"type": "MenuSpin", "speed": 50},
      {"type": "BoxShape", "size": [0.3, 6.3], "offset": [-3, 0]},
      {"type": "BoxShape", "size": [0.3, 6.3], "offset": [3, 0]},
      {"type": "BoxShape", "size": [6.3, 0.3], "offset": [0, 3]},
      {"type": "BoxShape", "size": [6.3, 0.3], "offset": [0, -3]},
      {"type": "Model", "material": {"color": "#e8e3f0", "finish": "matte"}}],
     "children": [{"name": "Plate", "components": [{"type": "Model", "mesh": "box", "size": [6.3, 6.3, 0.1],
       "offset": [0, 0, -0.36], "material": {"color": "#4a4368", "finish": "matte"}}]}]},
    {"name": "Goal", "position": [0, -5.5, 0], "components": [{"type": "BoxShape", "size": [2.4, 0.4]},
      {"type": "ballCollector"}, {"type": "Model", "material": {"color": "#3ddc84", "emissive": 0.8}}]}
    )" + balls + "]}";
}

double ThreadCpu() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double ProcessCpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Stats {
  std::vector<double> v;
  double Mean() const {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
  }
  double Percentile(double p) const {
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[std::min(s.size() - 1, size_t(p * double(s.size())))];
  }
};

long g_replayAllocations = 0;

void Replay(Runtime& rt) {
  // Keep the confetti (and its children) playing the whole run. A replay is a win, not a steady
  // frame: what it allocates is counted apart.
  long before = g_allocations.load();
  if (auto* fx = rt.Find<vx::ParticleEffect>(rt.FindByName("Confetti")); fx && !fx->Playing()) fx->Play(true);
  g_replayAllocations += g_allocations.load() - before;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-level") {
    std::ofstream(std::filesystem::path(argv[2]) / "busy.json") << BusyLevel();
    std::ofstream roster(std::filesystem::path(argv[2]) / "roster.json");
    roster << R"({"scenes": ["busy.json", "busy.json"]})";
    return roster ? 0 : 1;
  }
  long frames = argc > 1 ? std::atol(argv[1]) : 600;
  int w = 1080, h = 1920;
  if (argc > 2) std::sscanf(argv[2], "%dx%d", &w, &h);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vx-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "busy.json") << BusyLevel();
  std::ofstream(dir / "roster.json") << R"({"scenes": ["busy.json", "busy.json"]})";

  vx::engine::Options o;
  o.roster = (dir / "roster.json").string();
  o.start = 1;
  o.prefs = "-";
  o.width = w, o.height = h;
  o.quiet = true;

  // Headless: the same level without drawing.
  Stats headless;
  headless.v.reserve(size_t(frames));
  long headlessAllocations = 0;
  {
    vx::engine::Session s(o, vx::app::Setup());
    Runtime& rt = *s.runtime;
    for (int i = 0; i < 120; ++i) Replay(rt), rt.Frame(Runtime::kPhysicsStep);
    long before = g_allocations.load();
    g_replayAllocations = 0;
    for (long i = 0; i < frames; ++i) {
      Replay(rt);
      double t0 = Now();
      rt.Frame(Runtime::kPhysicsStep);
      headless.v.push_back(Now() - t0);
    }
    headlessAllocations = g_allocations.load() - before - g_replayAllocations;
  }

  vx::desktop::App app;
  vx::desktop::WindowOptions wo;
  wo.sizeGiven = true;
  wo.hidden = true;
  if (argc > 3) wo.samples = std::atoi(argv[3]);
  int warmUp = argc > 4 ? std::max(1, std::atoi(argv[4])) : 180;
  if (std::string err = app.Open(vx::app::Setup(), o, wo); !err.empty()) {
    std::fprintf(stderr, "render_frame_bench: %s\n", err.c_str());
    return 1;
  }
  Runtime& rt = *app.Session().runtime;
  // Warm up: scene load, shader compiles, model meshes, the first bursts.
  for (int i = 0; i < warmUp; ++i) {
    Replay(rt);
    app.Step(Runtime::kPhysicsStep, true);
    app.Present();
  }
  Stats submit, total, cpu;
  // A frame whose picture is unchanged is not drawn at all: one skipped would time as nearly free
  // and flatter every figure below, so drawn frames are counted and too few fail the run.
  long drawn = 0;
  // The measurement's own buffers, sized before counting starts.
  submit.v.reserve(size_t(frames)), total.v.reserve(size_t(frames)), cpu.v.reserve(size_t(frames));
  long allocBefore = g_allocations.load();
  g_replayAllocations = 0;
  CALLGRIND_START_INSTRUMENTATION;
  for (long i = 0; i < frames; ++i) {
    Replay(rt);
    double p0 = ProcessCpu(), c0 = ThreadCpu(), t0 = Now();
    app.Step(Runtime::kPhysicsStep, true);
    drawn += app.Drew() ? 1 : 0;
    double t1 = Now();
    glFinish();  // the software rasteriser's threads finish the frame
    double t2 = Now();
    app.Present();
    submit.v.push_back(t1 - t0);
    total.v.push_back(t2 - t0);
    cpu.v.push_back(ProcessCpu() - p0);
    (void)c0;
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  long allocations = g_allocations.load() - allocBefore - g_replayAllocations;
  int balls = 0;
  for (vx::Id id : rt.Order())
    if (rt.Object(id)->tag == "ball") ++balls;

  std::printf("level: %d balls, confetti with sparkles and streamers playing, %dx%d, %d MSAA samples, GL %s\n",
              balls, w, h, app.Renderer().Samples(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("headless frame (update only):          mean %.3f ms   p95 %.3f ms\n", headless.Mean() * 1e3,
              headless.Percentile(0.95) * 1e3);
  std::printf("update + render submission (main thread): mean %.3f ms   p95 %.3f ms\n", submit.Mean() * 1e3,
              submit.Percentile(0.95) * 1e3);
  std::printf("whole frame incl. rasterising (glFinish): mean %.3f ms   p95 %.3f ms\n", total.Mean() * 1e3,
              total.Percentile(0.95) * 1e3);
  std::printf("CPU time of all threads per frame:        mean %.3f ms\n", cpu.Mean() * 1e3);
  std::printf("heap allocations (operator new) in %ld steady frames: windowed %ld, headless %ld\n", frames,
              allocations, headlessAllocations);
  std::printf("frames drawn: %ld of %ld\n", drawn, frames);
  bool pictured = true;
  if (argc > 5) {
    Replay(rt);
    app.Step(Runtime::kPhysicsStep, true);
    pictured = app.Screenshot(argv[5]);
    if (!pictured) std::fprintf(stderr, "render_frame_bench: cannot write the picture %s\n", argv[5]);
  }
  fs::remove_all(dir);
  if (drawn < frames) {
    std::fprintf(stderr, "render_frame_bench: %ld of %ld measured frames were not drawn; the figures above are not a busy frame's\n",
                 frames - drawn, frames);
    return 4;
  }
  if (!pictured) return 5;
  return allocations == 0 && headlessAllocations == 0 ? 0 : 3;
}
