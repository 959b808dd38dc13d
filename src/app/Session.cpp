/*
 * Runs a scene roster for a set of options, with scripted pointer input and a trace, and has a
 * windowless loop that drives it from start to end. The constructor opens trace, runtime, roster,
 * settings and script in turn and stops at the first failure. After that, ApplyInput belongs
 * before each frame, because it feeds the events that have fallen due into the pointer state.
 * ApplyInput and End use the runtime without a check, so they may be called only on a session that
 * became ready.
 */
#include "app/Session.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "app/Closing.h"
#include "engine/Elements.h"
#include "engine/Physics.h"
#include "engine/SceneFile.h"
#include "engine/render/Look.h"
#include "frontend/FrontendTypes.h"
#include "game/GameTypes.h"

#ifndef VX_SOURCE_ASSETS
#define VX_SOURCE_ASSETS "assets"
#endif

namespace vx::app {

namespace fs = std::filesystem;
using engine::FileError;
using engine::Json;

void RegisterAllTypes(Registry& r) {
  engine::RegisterPhysicsTypes(r);
  engine::RegisterElementTypes(r);
  engine::RegisterLookTypes(r);
  RegisterGameTypes(r);
  RegisterFrontendTypes(r);
}

std::string AssetDir() {
  // An empty variable counts as unset. Next comes an assets folder beside the executable, taken
  // only if it holds the roster, and last the path fixed at build time. Where /proc is absent,
  // read_symlink sets ec and the middle step is skipped.
  if (const char* env = std::getenv("VEXALUNE_ASSETS"); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::exists(exe.parent_path() / "assets" / "scenes" / "roster.json", ec))
    return (exe.parent_path() / "assets").string();
  return VX_SOURCE_ASSETS;
}

std::string DefaultRoster() { return AssetDir() + "/scenes/roster.json"; }

std::vector<InputEvent> ParseInput(const std::string& text, const std::string& label) {
  std::vector<InputEvent> out;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  // Below any allowed time, so a first event at 0 passes. Equal times pass as well, and such
  // events keep their order in the text.
  double last = -1;
  while (std::getline(in, line)) {
    ++n;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string t, verb;
    if (!(words >> t)) continue;
    auto fail = [&](const std::string& why) -> FileError {
      return FileError(label + ": line " + std::to_string(n) + ": " + why);
    };
    InputEvent e;
    e.line = n;
    char* end = nullptr;
    e.time = std::strtod(t.c_str(), &end);
    if (*end || !std::isfinite(e.time) || e.time < 0 || e.time > 1e7) throw fail("expected a time in seconds, got \"" + t + "\"");
    if (e.time < last) throw fail("times must not go backwards");
    last = e.time;
    if (!(words >> verb)) throw fail("expected down, move, up or press after the time");
    auto number = [&](const char* what) {
      std::string w;
      if (!(words >> w)) throw fail(std::string("expected ") + what);
      char* e2 = nullptr;
      double v = std::strtod(w.c_str(), &e2);
      if (*e2 || !std::isfinite(v) || std::abs(v) > 1e6) throw fail(std::string("expected ") + what + ", got \"" + w + "\"");
      return float(v);
    };
    if (verb == "down" || verb == "move") {
      e.kind = verb == "down" ? InputEvent::Kind::Down : InputEvent::Kind::Move;
      e.x = number("an x position in pixels");
      std::string rest;
      if (words >> rest) {
        // number() reads from words, so the word just taken is put back for it. Taking the last
        // word of the line set the end-of-file flag, which str() does not reset; without clear()
        // the next read would fail.
        words.clear();
        words.str(rest);
        e.y = number("a y position in pixels");
      }
    } else if (verb == "up") {
      e.kind = InputEvent::Kind::Up;
    } else if (verb == "press") {
      e.kind = InputEvent::Kind::Press;
      // Names may hold spaces: the remaining words are joined with single ones, so "2 press Play
      // Again" targets "Play Again".
      if (!(words >> e.target)) throw fail("expected the name of the object to press");
      std::string more;
      while (words >> more) e.target += " " + more;
    } else {
      throw fail("unknown event \"" + verb + "\" (expected down, move, up or press)");
    }
    std::string extra;
    if (e.kind != InputEvent::Kind::Press && (words >> extra)) throw fail("unexpected \"" + extra + "\"");
    out.push_back(std::move(e));
  }
  return out;
}

// Stores known options in o and leaves unknown words in rest for the caller to judge. The first
// bad value ends the loop with its message; options before it are already stored.
std::string ParseOptions(int argc, char** argv, int first, Options& o, std::vector<std::string>& rest) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      // Moving i here makes the loop step over the value, which is taken even when it looks like
      // another option.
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

Session::Session(const Options& o) {
  trace.SetQuiet(o.quiet);
  if (!o.trace.empty() && !trace.OpenFile(o.trace)) {
    trace.Error("cannot write the trace file " + o.trace);
    return;
  }
  runtime = std::make_unique<engine::Runtime>(trace);
  RegisterAllTypes(runtime->Types());
  runtime->pointer.width = o.width;
  runtime->pointer.height = o.height;
  const std::string roster = o.roster.empty() ? DefaultRoster() : o.roster;
  if (!runtime->OpenRoster(roster)) return;
  runtime->pastRoster = ClosingScene(roster);
  // "-" keeps the values in memory: writes still count within the run, nothing reaches the disk.
  settings = std::make_unique<engine::Settings>(
      o.prefs == "-" ? "" : o.prefs.empty() ? engine::Settings::DefaultPath() : o.prefs, trace);
  // The runtime gets a plain pointer; settings stays the owner and must live as long as the
  // runtime uses it.
  runtime->SetPrefs(settings.get());
  if (!o.input.empty()) {
    try {
      input = ParseInput(engine::ReadTextFile(o.input, 8u << 20), o.input);
    } catch (const FileError& e) {
      trace.Error(e.what());
      return;
    }
  }
  runtime->RequestLoad(o.start);
  ready_ = true;
}

void Session::ApplyInput() {
  engine::Runtime& rt = *runtime;
  // ParseInput refuses times that go backwards, so the cursor never has to return. The 1e-9
  // absorbs rounding in the clock: an event at 0.5 is applied when Time() is 0.4999999995. All
  // events due go in one call, so a down followed by an up leaves held[0] false when the frame
  // runs.
  while (nextInput_ < input.size() && input[nextInput_].time <= rt.Time() + 1e-9) {
    const InputEvent& e = input[nextInput_++];
    auto& p = rt.pointer;
    switch (e.kind) {
      case InputEvent::Kind::Down:
      case InputEvent::Kind::Move:
        p.x = e.x;
        p.y = e.y.value_or(float(p.height) * 0.5f);
        if (e.kind == InputEvent::Kind::Down) p.held[0] = true;
        break;
      case InputEvent::Kind::Up:
        p.held[0] = false;
        break;
      case InputEvent::Kind::Press: {
        Id obj = rt.FindByName(e.target);
        auto* button = rt.Find<engine::Button>(obj);
        if (!button) {
          rt.ReportError("input line " + std::to_string(e.line) + ": no active button named \"" + e.target + "\"");
          break;
        }
        button->Press(rt);
        break;
      }
    }
  }
}

namespace {
double Round6(double v) { return std::round(v * 1e6) / 1e6; }
}  // namespace

void Session::End() {
  engine::Runtime& rt = *runtime;
  Json sky = Json::object();
  if (auto* m = rt.Sky())
    for (auto& [k, v] : m->floats) sky[k] = Round6(v);
  Json texts = Json::object();
  Json objects = Json::array();
  int balls = 0;
  for (Id id : rt.Order()) {
    engine::ObjectData* o = rt.Object(id);
    if (!o || !rt.ActiveInHierarchy(id)) continue;
    if (o->tag == "ball") ++balls;
    // Keyed by name: of two active texts with the same name the later in Order() stays, while
    // objects lists both.
    if (auto* t = rt.Find<Text>(id)) texts[o->name] = t->Get();
    glm::mat4 m = rt.WorldMatrix(id);
    // The first column is the object's x axis in the world, so its direction gives the turn about
    // z: (0, 1) gives 90. The result lies between -180 and 180.
    double angle = std::atan2(m[0][1], m[0][0]) * 180.0 / 3.14159265358979323846;
    objects.push_back(Json{{"name", o->name},
                           {"position", {Round6(m[3][0]), Round6(m[3][1]), Round6(m[3][2])}},
                           {"angle", Round6(angle)}});
  }
  trace.Event("end", {{"scene", rt.ActiveIndex()},
                      {"name", rt.ActiveName()},
                      {"sky", sky},
                      {"texts", texts},
                      {"balls", balls},
                      {"objects", objects}});
}

int RunHeadless(const Options& o) {
  Session s(o);
  if (!s.Ready()) return 2;
  constexpr double kDt = engine::Runtime::kPhysicsStep;
  // One frame more than the whole steps that fit in the time: with a step of 0.02, 1 second would
  // give 50 + 1 = 51 frames. The 1e-6 keeps a quotient rounded to just under 50 from losing a
  // step; a given frame count is taken as it is.
  long frames = o.frames ? *o.frames : long(std::floor((o.seconds.value_or(60.0)) / kDt + 1e-6)) + 1;
  for (long f = 0; f < frames; ++f) {
    s.ApplyInput();
    s.runtime->Frame(kDt);
    // The constructor only requests the load, so its outcome is read once the first frame has run.
    if (f == 0 && s.runtime->ActiveIndex() < 0) {
      s.trace.Error("the start scene " + std::to_string(o.start) + " could not be loaded");
      return 2;
    }
  }
  s.End();
  return 0;
}

}  // namespace vx::app
