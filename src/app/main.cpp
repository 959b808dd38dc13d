// vexalune: the game. `--headless` runs it without a window on a fixed clock.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Session.h"

namespace {

const char* kUsage =
    "usage: vexalune [--headless] [options]\n"
    "  --scenes ROSTER    scene roster (default: the game's own)\n"
    "  --start INDEX      build index to start at (default 0, the menu)\n"
    "  --prefs FILE       settings file (default in the user's data folder; - keeps them in memory)\n"
    "  --seconds S        headless: game time to run (default 60)\n"
    "  --frames N         headless: frames to run instead\n"
    "  --input SCRIPT     pointer script: 'T down X', 'T move X', 'T up', 'T press OBJECT'\n"
    "  --screen WxH       screen size in pixels (default 1080x1920)\n"
    "  --trace FILE       JSON-lines trace of the run (- for standard output)\n"
    "  --quiet            no informational log lines on standard error\n";

}  // namespace

int main(int argc, char** argv) {
  vx::app::Options options;
  std::vector<std::string> rest;
  if (std::string err = vx::app::ParseOptions(argc, argv, 1, options, rest); !err.empty()) {
    std::fprintf(stderr, "vexalune: %s\n%s", err.c_str(), kUsage);
    return 2;
  }
  bool headless = false;
  for (const std::string& a : rest) {
    if (a == "--headless") {
      headless = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "vexalune: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  (void)headless;  // the windowed game comes with the renderer; until then every run is headless
  return vx::app::RunHeadless(options);
}
