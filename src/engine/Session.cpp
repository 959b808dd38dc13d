/*
 * Builds a run from its options, feeds it scripted pointer events and reports the state of its
 * scene. The constructor wires the runtime, context, router, level maker and settings together,
 * parses the script and requests the start scene; an early return leaves the session not ready,
 * possibly without a runtime, so Ready must be checked before anything else is called. Each Frame
 * then takes backend events and the due script events, lets the maker work, and advances the
 * runtime. The script and the frame function meet in the runtime's clock, which decides when an
 * event is due.
 */
#include "engine/Session.h"

#include <cmath>
#include <ctime>
#include <numbers>
#include <sstream>

#include "engine/Backend.h"
#include "engine/Elements.h"
#include "engine/SceneFile.h"
#include "engine/audio/Sounds.h"
#include "engine/endless/Maker.h"

namespace vx::engine {

// Works line by line: text after # is dropped, and a line left blank is skipped but still counted,
// so errors and events keep the numbering of the source text. Times may repeat but not decrease,
// which lets ApplyInput walk the result with a single index.
std::vector<InputEvent> ParseInput(const std::string& text, const std::string& label) {
  std::vector<InputEvent> out;
  std::istringstream in(text);
  std::string line;
  int n = 0;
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
    // A non-zero *end means strtod stopped early, so "1.5s" is refused rather than read as 1.5.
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
      // The y is optional: without one the field stays empty and ApplyInput uses half the screen
      // height.
      if (words >> rest) {
        words.clear();
        words.str(rest);
        e.y = number("a y position in pixels");
      }
    } else if (verb == "up") {
      e.kind = InputEvent::Kind::Up;
    } else if (verb == "press") {
      e.kind = InputEvent::Kind::Press;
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

std::string UtcDate() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char b[16];
  std::strftime(b, sizeof b, "%Y-%m-%d", &utc);
  return b;
}

// Counts the frame at time 0 too: for exactly three steps the result is 4, the frames starting at
// 0, 1, 2 and 3 steps. The 1e-6 keeps a quotient such as 2.9999999 from being floored to 2.
long FramesUntil(double seconds) { return long(std::floor(seconds / Runtime::kPhysicsStep + 1e-6)) + 1; }

// The order matters: the context needs the runtime, and the router needs both. The scene is
// requested last, so a bad roster or script returns before any load is asked for.
Session::Session(const Options& o, const GameSetup& game) : start_(o.start) {
  trace.SetQuiet(o.quiet);
  if (o.listener) trace.SetListener(o.listener);
  if (!o.trace.empty() && !trace.OpenFile(o.trace)) {
    trace.Error("cannot write the trace file " + o.trace);
    return;
  }
  runtime = std::make_unique<Runtime>(trace);
  context = std::make_unique<Context>(*runtime, trace);
  router = std::make_unique<PointerRouter>(*runtime, context->overlays);
  if (game.registerTypes) game.registerTypes(runtime->Types());
  runtime->pointer.width = o.width;
  runtime->pointer.height = o.height;
  runtime->pointer.safe = o.safe;
  const std::string roster = o.roster.empty() ? game.defaultRoster : o.roster;
  if (!runtime->OpenRoster(roster)) return;
  if (game.pastRoster) runtime->pastRoster = game.pastRoster(roster);
  {
    // The levels it proves run beside this roster, as the level will.
    GameSetup proving = game;
    proving.defaultRoster = roster;
    maker = std::make_unique<endless::LevelMaker>(proving, runtime->RosterDir() + "endless-parts.json", o.proveOnThread);
    context->maker = maker.get();
  }
  runtime->today = o.date.empty() ? UtcDate() : o.date;
  // "-" keeps the values in memory: writes still count within the run, nothing reaches the disk.
  settings = std::make_unique<Settings>(
      o.prefs == "-" ? "" : o.prefs.empty() ? Settings::DefaultPath() : o.prefs, trace);
  runtime->SetPrefs(settings.get());
  if (!o.input.empty()) {
    try {
      input = ParseInput(ReadTextFile(o.input, 8u << 20), o.input);
    } catch (const FileError& e) {
      trace.Error(e.what());
      return;
    }
  }
  if (o.sceneText.empty()) runtime->RequestLoad(o.start);
  else runtime->RequestLoadText(o.sceneText, o.sceneLabel, o.sceneDocument);
  ready_ = true;
}

// Defined here because the header only forward-declares LevelMaker, and unique_ptr needs the
// complete type to delete it.
Session::~Session() = default;

// Needs a built runtime. The hook reads backend_, frameDt_ and draw_ when it is called, so it sees
// the values of the current frame.
void Session::Attach(Backend* backend) {
  backend_ = backend;
  if (!backend) {
    runtime->render = nullptr;
    return;
  }
  runtime->render = [this] { backend_->Render(*runtime, frameDt_, draw_); };
}

Session::FrameResult Session::Frame(double dt, bool draw) {
  bool running = true;
  if (backend_) {
    running = backend_->PumpEvents(*this);
    glm::ivec2 size = backend_->ScreenSize();
    runtime->pointer.width = size.x;
    runtime->pointer.height = size.y;
    runtime->pointer.safe = backend_->SafeInsets();
  }
  // Stored before the runtime's frame runs, since the render hook takes no arguments and reads
  // them from here.
  frameDt_ = dt;
  draw_ = draw;
  ApplyInput();
  // Without a worker thread a level in the making gets a slice of each frame: a few milliseconds.
  if (maker) maker->Pump(1500);
  runtime->Frame(dt);
  if (runtime->sounds) runtime->sounds->Update(*runtime);
  // Tested on the first call only: if no scene has been loaded by the end of that frame, the start
  // request failed.
  if (frames_++ == 0 && runtime->Loads() == 0) {
    trace.Error("the start scene " + std::to_string(start_) + " could not be loaded");
    return FrameResult::Failed;
  }
  return running && !runtime->QuitRequested() ? FrameResult::Running : FrameResult::Quit;
}

// Applies events in order until one lies in the future; nextInput_ only moves forward, so each is
// applied once. The 1e-9 absorbs rounding in the game clock, so an event due exactly now is not
// put off by a frame.
void Session::ApplyInput() {
  // The script's pointer goes the way the window's does: overlays, then buttons, then the game.
  constexpr PointerId kHold{PointerId::Device::Script, 0}, kTap{PointerId::Device::Script, 1};
  Runtime& rt = *runtime;
  while (nextInput_ < input.size() && input[nextInput_].time <= rt.Time() + 1e-9) {
    const InputEvent& e = input[nextInput_++];
    switch (e.kind) {
      case InputEvent::Kind::Down:
      case InputEvent::Kind::Move:
        // Remembered because an up event carries no position: it releases where the last down or
        // move left the pointer.
        scriptAt_ = {e.x, e.y.value_or(float(rt.pointer.height) * 0.5f)};
        if (e.kind == InputEvent::Kind::Down) router->Down(kHold, scriptAt_);
        else router->Move(kHold, scriptAt_);
        break;
      case InputEvent::Kind::Up:
        router->Up(kHold, scriptAt_);
        break;
      case InputEvent::Kind::Press: {
        auto* button = rt.Find<Button>(rt.FindByName(e.target));
        if (!button) {
          rt.ReportError("input line " + std::to_string(e.line) + ": no active button named \"" + e.target + "\"");
          break;
        }
        // A tap at the centre of the button as it is laid out, like a finger's.
        glm::vec2 at = router->Centre(*button);
        // A refused Down ends the press here, so no Up is sent for a tap that never began. The tap
        // has its own pointer id, distinct from that of a scripted hold.
        if (!router->Down(kTap, at)) {
          rt.ReportError("input line " + std::to_string(e.line) + ": cannot press \"" + e.target +
                         "\": another pointer is working a button");
          break;
        }
        router->Up(kTap, at);
        break;
      }
    }
  }
}

namespace {
// Rounds to six decimals, so a float 0.1, which widens to 0.10000000149, is written as 0.1.
double Round6(double v) { return std::round(v * 1e6) / 1e6; }
}  // namespace

// Walks the runtime's order and skips objects inactive in the hierarchy, which therefore don't
// count as balls either. Texts are keyed by object name, so of two with the same name the later
// one stays, while the objects array keeps both.
Json Session::State() {
  Runtime& rt = *runtime;
  Json sky = Json::object();
  if (auto* m = rt.Sky())
    for (auto& [k, v] : m->floats) sky[k] = Round6(v);
  Json texts = Json::object();
  Json objects = Json::array();
  int balls = 0;
  for (Id id : rt.Order()) {
    ObjectData* o = rt.Object(id);
    if (!o || !rt.ActiveInHierarchy(id)) continue;
    if (o->tag == "ball") ++balls;
    if (auto* t = rt.Find<Text>(id)) texts[o->name] = t->Get();
    glm::mat4 m = rt.WorldMatrix(id);
    // glm stores columns first, so m[0] is where the local x axis points and m[3] is the position.
    // A quarter turn gives m[0] = (0, 1), hence 90 degrees; a uniform positive scale cancels out
    // in atan2.
    double angle = std::atan2(m[0][1], m[0][0]) * 180.0 / std::numbers::pi;
    objects.push_back(Json{{"name", o->name},
                           {"position", {Round6(m[3][0]), Round6(m[3][1]), Round6(m[3][2])}},
                           {"angle", Round6(angle)}});
  }
  return Json{{"scene", rt.ActiveIndex()}, {"name", rt.ActiveName()}, {"sky", sky},
              {"texts", texts}, {"balls", balls}, {"objects", objects}};
}

void Session::End() { trace.Event("end", State()); }

}  // namespace vx::engine
