// vexalune: the game in a window. `--headless` runs it without one on a fixed clock.
#include <cstdio>

#include "app/CheckScenes.h"
#include "app/CommandLine.h"
#include "app/Game.h"
#include "engine/headless/Headless.h"

#ifndef VX_VERSION
// Stands in only when the build defines no version itself.
#define VX_VERSION "0"
#endif

int main(int argc, char** argv) {
  vx::app::CommandLine cl;
  // A bad command line stops here with exit code 2, the error and the usage on stderr, before any
  // mode runs.
  if (std::string err = vx::app::ParseCommandLine(argc, argv, cl); !err.empty()) {
    std::fprintf(stderr, "vexalune: %s\n%s", err.c_str(), vx::app::kUsage);
    return 2;
  }
  switch (cl.mode) {
    case vx::app::CommandLine::Mode::Help:
      std::fputs(vx::app::kUsage, stdout);
      return 0;
    case vx::app::CommandLine::Mode::Version:
      std::printf("vexalune %s\n", VX_VERSION);
      return 0;
    case vx::app::CommandLine::Mode::CheckScenes:
      return vx::app::CheckScenes(cl.checkRoster, stdout);
    case vx::app::CommandLine::Mode::Headless:
      return vx::engine::RunHeadless(cl.options, vx::app::Setup());
    // The cases above return their own exit code; this one leaves the switch, so the window opens
    // only after it.
    case vx::app::CommandLine::Mode::Window:
      break;
  }
  return vx::desktop::RunWindowed(vx::app::Setup(), cl.options, cl.window);
}
