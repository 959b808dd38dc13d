/*
 * Turns argv into a mode plus the options of that run, with CLI11 splitting the words. Each value
 * option's callback checks its value and writes straight into the caller's struct while parse()
 * runs; a refused value leaves as an exception and comes back as the returned text. Rules that
 * involve several options wait until parsing is over, so the order of words on the line does not
 * matter to them. After an error the struct may already be partly filled.
 */
#include "app/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace vx::app {

// Written by hand, since the parser's own help is switched off below; an option added to
// ParseCommandLine shows up here only if its line is added too.
const char* const kUsage =
    "usage: vexalune [--headless] [options]\n"
    "  --scenes ROSTER    scene roster (default: the game's own)\n"
    "  --start INDEX      build index to start at (default 0, the menu)\n"
    "  --prefs FILE       settings file (default in the user's data folder; - keeps them in memory)\n"
    "  --seconds S        game time to run (headless default 60; windowed: until closed)\n"
    "  --frames N         frames to run instead\n"
    "  --input SCRIPT     pointer script: 'T down X', 'T move X', 'T up', 'T press OBJECT'\n"
    "  --screen WxH       screen size in pixels (default 1080x1920)\n"
    "  --safe-area T,R,B,L\n"
    "                     pixels a phone's notch, corners or bars cover at each edge (default none)\n"
    "  --trace FILE       JSON-lines trace of the run (- for standard output)\n"
    "  --quiet            no informational log lines on standard error\n"
    "  --date YYYY-MM-DD  the day of the daily level (default: today in UTC; headless: 2026-01-01)\n"
    "  --screenshot FILE  windowed: render the moment --at SECONDS (default 0) to a PNG and exit\n"
    "  --at SECONDS       the game time of the screenshot, on the fixed clock of the headless runner\n"
    "  --stats            windowed: print the start-up time, the resident memory and the frame pace\n"
    "  --version          print the version and exit\n"
    "       vexalune --check-scenes [ROSTER]   check that every level holds what the game needs\n";

namespace {

// A value the option's own check refused; its text is the whole message.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A number in [lo, hi]; `whole` refuses fractions, so "--start 1.5" is not quietly the level 1.
double Number(const std::string& name, const std::string& v, double lo, double hi, bool whole) {
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  // strtod stops at the first character it cannot use, so *end catches trailing text such as the x
  // in "5x". An empty string leaves *end at the terminator and needs its own test, and isfinite
  // refuses "inf" and "nan", which strtod accepts.
  if (v.empty() || *end || !std::isfinite(d) || d < lo || d > hi || (whole && d != std::floor(d)))
    throw Refused(name + ": bad value \"" + v + "\"");
  return d;
}

}  // namespace

std::string ParseCommandLine(int argc, const char* const* argv, CommandLine& out) {
  CLI::App cli{"Vexalune", "vexalune"};
  // The usage above is the documented one; unknown words are reported in the game's own words.
  cli.set_help_flag();
  cli.allow_extras();
  engine::Options& o = out.options;
  desktop::WindowOptions& w = out.window;

  // Every value option: its last occurrence counts, and a missing value (the end of the line or
  // another option next) is the option's own "needs" message rather than a parse error.
  auto value = [&](const std::string& name, const std::string& needs, std::function<void(const std::string&)> set) {
    // The inner callback copies name, needs and set, since it runs in parse(), after this call has
    // returned.
    return cli
        .add_option_function<std::string>(
            name,
            [name, needs, set](const std::string& v) {
              // A name without a value arrives as an empty string, because expected(0, 1) lets the
              // value be left out.
              if (v.empty()) throw Refused(name + " needs " + needs);
              set(v);
            })
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  };
  value("--scenes", "a roster file", [&](const std::string& v) { o.roster = v; });
  value("--start", "a value", [&](const std::string& v) { o.start = int(Number("--start", v, -1e9, 1e9, true)); });
  value("--prefs", "a file", [&](const std::string& v) { o.prefs = v; });
  value("--seconds", "a value", [&](const std::string& v) { o.seconds = Number("--seconds", v, 0, 1e6, false); });
  value("--frames", "a value", [&](const std::string& v) { o.frames = long(Number("--frames", v, 0, 1e8, true)); });
  value("--input", "a script file", [&](const std::string& v) { o.input = v; });
  value("--trace", "a file", [&](const std::string& v) { o.trace = v; });
  const std::string screenNeeds = "WIDTHxHEIGHT, for example 1080x1920";
  auto* screen = value("--screen", screenNeeds, [&](const std::string& v) {
    int width = 0, height = 0;
    char x = 0, extra = 0;
    // The fourth conversion is there to fail: "1080x1920" fills three, while "1080x1920p" fills
    // extra as well, returns 4 and is refused.
    if (std::sscanf(v.c_str(), "%d%c%d%c", &width, &x, &height, &extra) != 3 || x != 'x' || width < 16 ||
        height < 16 || width > 16384 || height > 16384)
      throw Refused("--screen needs " + screenNeeds);
    o.width = width;
    o.height = height;
  });
  const std::string safeNeeds = "four pixel counts TOP,RIGHT,BOTTOM,LEFT, for example 141,0,102,0";
  value("--safe-area", safeNeeds, [&](const std::string& v) {
    double part[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
      // The cuts in "141,0,102,0" fall at 3, 5 and 9. The last part takes whatever is left, so in
      // "1,2,3,4,5" it is "4,5", which Number refuses at the comma; too few commas end in npos.
      size_t end = i < 3 ? v.find(',', at) : v.size();
      if (end == std::string::npos) throw Refused("--safe-area needs " + safeNeeds);
      part[i] = Number("--safe-area", v.substr(at, end - at), 0, 16384, false);
      at = end + 1;
    }
    o.safe = {float(part[0]), float(part[1]), float(part[2]), float(part[3])};
  });
  value("--date", "a date as YYYY-MM-DD", [&](const std::string& v) {
    int y = 0, m = 0, d = 0;
    char extra = 0;
    // The length test comes first, so v[4] and v[7] exist when they are read; it also refuses
    // unpadded dates such as "2026-1-5", which the pattern alone would take.
    if (v.size() != 10 || std::sscanf(v.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || v[4] != '-' ||
        v[7] != '-' || m < 1 || m > 12 || d < 1 || d > 31)
      throw Refused("--date needs a date as YYYY-MM-DD, for example 2026-12-24");
    o.date = v;
  });
  value("--screenshot", "a value", [&](const std::string& v) { w.screenshot = v; });
  auto* at = value("--at", "a value", [&](const std::string& v) { w.at = Number("--at", v, 0, 1e6, false); });
  cli.add_flag("--quiet", o.quiet);
  cli.add_flag("--stats", w.stats);
  bool headless = false, help = false, version = false;
  cli.add_flag("--headless", headless);
  cli.add_flag("-h,--help", help);
  cli.add_flag("--version", version);
  auto* check = cli.add_option("--check-scenes", out.checkRoster)->expected(0, 1);

  try {
    cli.parse(argc, argv);
  } catch (const Refused& e) {
    return e.what();
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  if (!cli.remaining().empty()) {
    const std::string first = cli.remaining().front();
    // The option has already taken the one value it may have, so a leftover word without a dash is
    // reported as a second roster.
    if (check->count() && first.front() != '-') return "--check-scenes takes at most one roster file";
    return "unknown option " + first;
  }
  // Help wins over version, and both win over the checks below, but a bad value or an unknown word
  // has already returned its error.
  if (help) return out.mode = CommandLine::Mode::Help, "";
  if (version) return out.mode = CommandLine::Mode::Version, "";
  if (check->count()) {
    // A lint of the scene files: the options of a run mean nothing to it.
    for (const CLI::Option* opt : cli.get_options())
      if (opt != check && opt->count()) return "--check-scenes takes no other option (" + opt->get_name() + ")";
    return out.mode = CommandLine::Mode::CheckScenes, "";
  }
  w.sizeGiven = screen->count() > 0;
  // Tested here and not in the callback, so that --safe-area may stand before --screen. At
  // 1080x1920, top plus bottom must stay below 960 and left plus right below 540.
  if (o.safe.top + o.safe.bottom >= float(o.height) * 0.5f || o.safe.left + o.safe.right >= float(o.width) * 0.5f)
    return "--safe-area leaves less than half the screen (" + std::to_string(o.width) + "x" + std::to_string(o.height) + ") uncovered";
  if (headless) {
    // count() tells whether --at was given at all, so even "--at 0" is refused.
    if (!w.screenshot.empty() || at->count()) return "--screenshot and --at need the window; drop --headless";
    // A headless run repeats: the same day, and the level maker's work in slices of each frame.
    if (o.date.empty()) o.date = "2026-01-01";
    return out.mode = CommandLine::Mode::Headless, "";
  }
  // A screenshot is taken on the fixed clock, where slices keep the moment a level is ready fixed too.
  o.proveOnThread = w.screenshot.empty();
  if (at->count() && w.screenshot.empty()) return "--at needs --screenshot FILE";
  return out.mode = CommandLine::Mode::Window, "";
}

}  // namespace vx::app
