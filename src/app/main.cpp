// vexalune: the game in a window. `--headless` runs it without one on a fixed clock.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/CheckScenes.h"
#include "app/CommandLine.h"
#include "app/Game.h"
#include "engine/desktop/Desktop.h"
#include "engine/headless/Headless.h"

namespace {

const char* kUsage =
    "usage: vexalune [--headless] [options]\n"
    "  --scenes ROSTER    scene roster (default: the game's own)\n"
    "  --start INDEX      build index to start at (default 0, the menu)\n"
    "  --prefs FILE       settings file (default in the user's data folder; - keeps them in memory)\n"
    "  --seconds S        game time to run (headless default 60; windowed: until closed)\n"
    "  --frames N         frames to run instead\n"
    "  --input SCRIPT     pointer script: 'T down X', 'T move X', 'T up', 'T press OBJECT'\n"
    "  --screen WxH       screen size in pixels (default 1080x1920)\n"
    "  --trace FILE       JSON-lines trace of the run (- for standard output)\n"
    "  --quiet            no informational log lines on standard error\n"
    "  --screenshot FILE  windowed: render the moment --at SECONDS (default 0) to a PNG and exit\n"
    "  --at SECONDS       the game time of the screenshot, on the fixed clock of the headless runner\n"
    "  --stats            windowed: print the start-up time, the resident memory and the frame pace\n"
    "       vexalune --check-scenes [ROSTER]   check that every level holds what the game needs\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--check-scenes") == 0) {
    if (argc > 3) {
      std::fprintf(stderr, "vexalune: --check-scenes takes at most one roster file\n");
      return 2;
    }
    return vx::app::CheckScenes(argc == 3 ? argv[2] : "", stdout);
  }
  vx::engine::Options options;
  std::vector<std::string> rest;
  if (std::string err = vx::app::ParseOptions(argc, argv, 1, options, rest); !err.empty()) {
    std::fprintf(stderr, "vexalune: %s\n%s", err.c_str(), kUsage);
    return 2;
  }
  bool headless = false;
  vx::desktop::WindowOptions window;
  for (int i = 1; i < argc; ++i) window.sizeGiven = window.sizeGiven || std::strcmp(argv[i], "--screen") == 0;
  bool atGiven = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "--headless") {
      headless = true;
    } else if (a == "--screenshot" || a == "--at") {
      if (i + 1 >= rest.size()) {
        std::fprintf(stderr, "vexalune: %s needs a value\n%s", a.c_str(), kUsage);
        return 2;
      }
      const std::string& v = rest[++i];
      if (a == "--screenshot") {
        window.screenshot = v;
      } else {
        char* end = nullptr;
        window.at = std::strtod(v.c_str(), &end);
        if (v.empty() || *end || !(window.at >= 0 && window.at <= 1e6)) {
          std::fprintf(stderr, "vexalune: --at: bad value \"%s\"\n%s", v.c_str(), kUsage);
          return 2;
        }
        atGiven = true;
      }
    } else if (a == "--stats") {
      window.stats = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "vexalune: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (headless) {
    if (!window.screenshot.empty() || atGiven) {
      std::fprintf(stderr, "vexalune: --screenshot and --at need the window; drop --headless\n");
      return 2;
    }
    return vx::engine::RunHeadless(options, vx::app::Setup());
  }
  if (atGiven && window.screenshot.empty()) {
    std::fprintf(stderr, "vexalune: --at needs --screenshot FILE\n%s", kUsage);
    return 2;
  }
  return vx::desktop::RunWindowed(vx::app::Setup(), options, window);
}
