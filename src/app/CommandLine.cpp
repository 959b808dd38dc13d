#include "app/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace vx::app {

std::string ParseOptions(int argc, char** argv, int first, engine::Options& o, std::vector<std::string>& rest) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    auto num = [&](double& out, double lo, double hi) -> std::string {
      auto v = value();
      if (!v) return a + " needs a value";
      char* end = nullptr;
      out = std::strtod(v->c_str(), &end);
      if (*end || v->empty() || !std::isfinite(out) || out < lo || out > hi) return a + ": bad value \"" + *v + "\"";
      return "";
    };
    std::string err;
    double d = 0;
    if (a == "--scenes") {
      auto v = value();
      if (!v) return a + " needs a roster file";
      o.roster = *v;
    } else if (a == "--start") {
      if (!(err = num(d, -1e9, 1e9)).empty()) return err;
      o.start = int(d);
    } else if (a == "--prefs") {
      auto v = value();
      if (!v) return a + " needs a file";
      o.prefs = *v;
    } else if (a == "--seconds") {
      if (!(err = num(d, 0, 1e6)).empty()) return err;
      o.seconds = d;
    } else if (a == "--frames") {
      if (!(err = num(d, 0, 1e8)).empty()) return err;
      o.frames = long(d);
    } else if (a == "--input") {
      auto v = value();
      if (!v) return a + " needs a script file";
      o.input = *v;
    } else if (a == "--screen") {
      auto v = value();
      int w = 0, h = 0;
      char x = 0;
      std::istringstream s(v ? *v : "");
      if (!v || !(s >> w >> x >> h) || x != 'x' || w < 16 || h < 16 || w > 16384 || h > 16384)
        return "--screen needs WIDTHxHEIGHT, for example 1080x1920";
      o.width = w;
      o.height = h;
    } else if (a == "--trace") {
      auto v = value();
      if (!v) return a + " needs a file";
      o.trace = *v;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else {
      rest.push_back(a);
    }
  }
  return "";
}

}  // namespace vx::app
