// The front menu's steady frames through the real window: a spinning box over a twinkling sky with
// its text, each frame drawn in part and presented by copying that part out, as the windowed game
// does under an X server with Mesa's software rasteriser. The clock is fixed at 60 frames a second,
// so the sky's repaints and the box's turn fall on the same frames in every run and a count of
// instructions repeats exactly (bench/menu-instructions.sh runs it under callgrind).
//
//   render_menu_bench [FRAMES] [WxH] [WARM-UP FRAMES] [PAUSE MS]   (defaults 300, 1080x1920, 120, 0)
//   Needs an X server big enough for the window (xvfb-run -s "-screen 0 2000x2000x24").
//   PAUSE MS: a sleep after each frame, as the game's loop sleeps between refreshes: what a frame
//   costs once its threads and caches have gone cold, against frames back to back.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <GLES3/gl3.h>

#include "Instrumented.h"
#include "app/Game.h"
#include "engine/desktop/Desktop.h"

namespace {

double ProcessCpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  long frames = argc > 1 ? std::atol(argv[1]) : 300;
  int w = 1080, h = 1920;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) {
    std::fprintf(stderr, "render_menu_bench: give the size as WxH, not %s\n", argv[2]);
    return 2;
  }
  long warmUp = argc > 3 ? std::atol(argv[3]) : 120;
  double pauseMs = argc > 4 ? std::atof(argv[4]) : 0;
  if (frames < 1 || warmUp < 0 || w < 1 || h < 1 || !(pauseMs >= 0 && pauseMs < 1000)) {
    std::fprintf(stderr, "usage: render_menu_bench [FRAMES] [WxH] [WARM-UP FRAMES] [PAUSE MS]\n");
    return 2;
  }
  vx::engine::Options o;
  o.start = 0;
  o.prefs = "-";
  o.width = w, o.height = h;
  o.quiet = true;
  vx::desktop::App app;
  vx::desktop::WindowOptions wo;
  wo.sizeGiven = true;
  if (std::string err = app.Open(vx::app::Setup(), o, wo); !err.empty()) {
    std::fprintf(stderr, "render_menu_bench: %s\n", err.c_str());
    return 1;
  }
  constexpr double kDt = 1.0 / 60.0;
  auto frame = [&] {
    app.PumpEvents();
    app.Step(kDt, true);
    bool drew = app.Drew();
    if (drew) {
      glFinish();
      app.Present();
    }
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pauseMs));
    return drew;
  };
  // Start-up's compiles, the first frames' programs and the programs drawn ahead on still frames.
  for (long i = 0; i < warmUp; ++i) frame();
  long drawn = 0;
  double cpu0 = ProcessCpu();
  CALLGRIND_START_INSTRUMENTATION;
  for (long i = 0; i < frames; ++i) drawn += frame() ? 1 : 0;
  CALLGRIND_STOP_INSTRUMENTATION;
  double cpu = ProcessCpu() - cpu0;
  std::printf("menu at %dx%d: %ld of %ld frames drawn, %.3f ms of CPU a frame (all threads)\n", w, h, drawn, frames,
              cpu / double(frames) * 1e3);
  return 0;
}
