// vexalune-node: the headless runner built for wasm and run by Node on the real file system. The same
// sources as the browser build (32-bit pointers, another libc, another compiler) replay the stored
// solutions, which shows faults that every native run misses.
#include <cstdio>

#include "app/CheckScenes.h"
#include "app/CommandLine.h"
#include "app/Game.h"
#include "engine/headless/Headless.h"

int main(int argc, char** argv) {
  // The command line of `vexalune`, so a test runs both builds with the same words.
  vx::app::CommandLine cl;
  if (std::string err = vx::app::ParseCommandLine(argc, argv, cl); !err.empty()) {
    std::fprintf(stderr, "vexalune-node: %s\n%s", err.c_str(), vx::app::kUsage);
    return 2;
  }
  switch (cl.mode) {
    case vx::app::CommandLine::Mode::CheckScenes:
      return vx::app::CheckScenes(cl.checkRoster, stdout);
    case vx::app::CommandLine::Mode::Headless:
      return vx::engine::RunHeadless(cl.options, vx::app::Setup());
    default:
      std::fprintf(stderr, "vexalune-node: runs --headless or --check-scenes only\n");
      return 2;
  }
}
