/*
 * Checks scenes as data, without playing them, for what the game's lookups and components rely on.
 * LevelFindings takes one parsed level and returns a line of text for each rule it breaks;
 * CheckScenes reads every scene of a roster, passes the levels through it, prints the lines and
 * turns their number into an exit status. The helpers look at one object's own types and
 * components, or climb its parents by index. Component types have to be registered before a scene
 * is read, since the reader is handed that registry. Findings hold raw names from the files, which
 * are escaped at printing.
 */
#include "app/CheckScenes.h"

#include <cmath>
#include <filesystem>

#include "app/Closing.h"
#include "app/Game.h"
#include "elements/Colors.h"
#include "elements/Gear.h"
#include "elements/Magnet.h"
#include "elements/OneWayGate.h"
#include "elements/Portal.h"
#include "elements/Switch.h"
#include "engine/Paths.h"
#include "engine/Physics.h"
#include "engine/Utf8.h"
#include "game/Contract.h"

namespace vx::app {

namespace {

using engine::ObjectDesc;
using engine::SceneDesc;

// Compares the type's registered name exactly, capitals included, so a component can be asked for
// without its class being known here.
bool Has(const ObjectDesc& o, std::string_view type) {
  for (const TypeInfo* t : o.types)
    if (t->name == type) return true;
  return false;
}

// One solid shape is enough, whatever sensors stand beside it. Shapes on children or parents do
// not count.
bool HasSolidShape(const ObjectDesc& o) {
  for (auto& c : o.components)
    if (auto* col = dynamic_cast<const engine::Shape*>(c.get()); col && !col->sensor) return true;
  return false;
}

// The first component that is a T or derives from it, or null. The pointer belongs to the scene
// description and is valid no longer than that is. Used where a component's fields are needed and
// not just its presence.
template <class T>
const T* ComponentOf(const ObjectDesc& o) {
  for (auto& c : o.components)
    if (auto* t = dynamic_cast<const T*>(c.get())) return t;
  return nullptr;
}

// Null when the object itself has no Body; one on a parent is not looked for, so callers test the
// pointer before reading its kind.
const engine::Body* BodyOf(const ObjectDesc& o) {
  for (auto& c : o.components)
    if (auto* rb = dynamic_cast<const engine::Body*>(c.get())) return rb;
  return nullptr;
}

// An object counts as active when it and all its ancestors are: an active ball under an inactive
// parent gives false. A negative index ends the climb and gives true, so a failed lookup must be
// ruled out before calling this.
bool ActiveInHierarchy(const SceneDesc& s, int i) {
  for (; i >= 0; i = s.objects[size_t(i)].parent)
    if (!s.objects[size_t(i)].active) return false;
  return true;
}

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

// Gathers every finding instead of stopping at the first, so one run shows all there is to mend.
// An empty list means the level passes.
std::vector<std::string> LevelFindings(const SceneDesc& s) {
  std::vector<std::string> out;
  // Only active objects are found by the game's lookups, so inactive ones count as absent.
  auto count = [&](auto&& pick) {
    int n = 0;
    for (size_t i = 0; i < s.objects.size(); ++i)
      if (ActiveInHierarchy(s, int(i)) && pick(s.objects[i])) ++n;
    return n;
  };
  // Pick chooses the candidates and good says whether one is properly equipped. At most one line
  // results: none is missing, two or more are doubled even if just one of them is fit, and lack is
  // used for a lone candidate that fails good.
  auto exactlyOne = [&](const std::string& what, auto&& pick, auto&& good, const std::string& lack) {
    int all = count(pick);
    int fit = count([&](const ObjectDesc& o) { return pick(o) && good(o); });
    if (all == 0) out.push_back("missing: " + what);
    else if (all > 1) out.push_back("doubled: " + what + " (" + std::to_string(all) + " objects)");
    else if (fit == 0) out.push_back(what + ": " + lack);
  };
  // The predicate keeps a view of the name, not a copy, so the text passed in must outlive it.
  auto named = [](std::string_view n) { return [n](const ObjectDesc& o) { return o.name == n; }; };

  exactlyOne("an object named " + Quote(contract::kGameManagerName), named(contract::kGameManagerName),
             [](const ObjectDesc& o) { return Has(o, "GameManager") || Has(o, "EndlessManager"); }, "carries no GameManager component");
  exactlyOne("an object tagged " + Quote(contract::kConfettiTag),
             [](const ObjectDesc& o) { return o.tag == contract::kConfettiTag; },
             [](const ObjectDesc& o) { return Has(o, "ParticleEffect"); }, "carries no ParticleEffect");
  exactlyOne("an object named " + Quote(contract::kLevelLabelName), named(contract::kLevelLabelName),
             [](const ObjectDesc& o) { return Has(o, "Text"); }, "carries no Text");

  // Inactive balls are counted here too, so a level whose one ball is inactive is told that, and
  // not also that it has no ball. The checks are independent: a single ball can raise several
  // lines.
  int balls = 0;
  for (size_t i = 0; i < s.objects.size(); ++i) {
    const ObjectDesc& o = s.objects[i];
    if (o.tag != contract::kBallTag) continue;
    ++balls;
    const engine::Body* rb = BodyOf(o);
    if (!ActiveInHierarchy(s, int(i)))
      out.push_back("ball " + Quote(o.name) + ": inactive at the start, so it is not counted");
    if (!rb || rb->kind != engine::Body::Kind::Dynamic)
      out.push_back("ball " + Quote(o.name) + ": needs a dynamic Body on the tagged object");
    if (!HasSolidShape(o)) out.push_back("ball " + Quote(o.name) + ": needs a solid shape");
  }
  if (balls == 0) out.push_back("missing: a ball (an object tagged " + Quote(contract::kBallTag) + ")");

  // These three counts cover active objects and decide between the cases below, of which the first
  // that fits is the one reported.
  int goals = count([](const ObjectDesc& o) { return Has(o, "ballCollector"); });
  int solidGoals = count([](const ObjectDesc& o) { return Has(o, "ballCollector") && HasSolidShape(o); });
  int coloredGoals = count([](const ObjectDesc& o) { return Has(o, "ballCollector") && Has(o, "GoalColor"); });
  // Two plain goals are doubled, while two coloured ones are fine. With 3 goals of which 2 are
  // coloured, the line says 1 of 3 carry no GoalColor. Missing shapes are reported once the mix of
  // goals is right.
  if (goals == 0) out.push_back("missing: a goal collector (ballCollector)");
  else if (coloredGoals == 0 && goals > 1)
    // Each plain collector counts every ball and declares its own win, so two would win the level twice.
    out.push_back("doubled: a goal collector (" + std::to_string(goals) + " objects carry ballCollector)");
  else if (coloredGoals > 0 && coloredGoals < goals)
    out.push_back("goal collector: " + std::to_string(goals - coloredGoals) + " of " + std::to_string(goals) +
                  " carry no GoalColor beside goals that do (a plain goal takes every ball and never fills)");
  else if (solidGoals < goals)
    out.push_back("goal collector: needs a solid shape on its object (a sensor raises no contact)");
  if (coloredGoals > 0) {
    // Every ball's colour needs a goal of that colour, or the level cannot be won.
    for (size_t i = 0; i < s.objects.size(); ++i) {
      const ObjectDesc& o = s.objects[i];
      if (o.tag != contract::kBallTag || !ActiveInHierarchy(s, int(i))) continue;
      const BallColor* bc = ComponentOf<BallColor>(o);
      // A ball without BallColor is matched as having an empty colour, so it does not fit a goal
      // that names one.
      std::string color = bc ? bc->color : std::string();
      // Goes through count, so an inactive goal of the right colour does not satisfy the ball.
      int fits = count([&](const ObjectDesc& g) {
        const GoalColor* gc = ComponentOf<GoalColor>(g);
        return Has(g, "ballCollector") && gc && gc->color == color;
      });
      if (fits == 0)
        out.push_back("ball " + Quote(o.name) + ": no goal takes its colour " + Quote(color));
    }
  }
  // Inactive objects are visited as well, so their settings are checked even though they start
  // switched off. The things they refer to must be active.
  for (size_t i = 0; i < s.objects.size(); ++i) {
    const ObjectDesc& o = s.objects[i];
    if (const GoalColor* gc = ComponentOf<GoalColor>(o); gc && !Has(o, "ballCollector"))
      out.push_back("goal colour on " + Quote(o.name) + ": no ballCollector beside it, so it takes nothing");
    // Written as not above 0, instead of 0 or below, so that a NaN range is caught too.
    if (const Magnet* m = ComponentOf<Magnet>(o); m && !(m->range > 0))
      out.push_back("magnet " + Quote(o.name) + ": range must be above 0 m");
    if (const OneWayGate* g = ComponentOf<OneWayGate>(o)) {
      if (!HasSolidShape(o)) out.push_back("one-way gate " + Quote(o.name) + ": needs a solid shape on its object to stop balls");
      if (!std::isfinite(g->angle)) out.push_back("one-way gate " + Quote(o.name) + ": angle must be a finite number of degrees");
    }
    if (const Gear* g = ComponentOf<Gear>(o)) {
      std::string head = "gear " + Quote(o.name);
      const engine::Body* rb = BodyOf(o);
      if (!rb || rb->kind != engine::Body::Kind::Kinematic)
        out.push_back(head + ": needs a kinematic Body on its object, or its walls teleport through the balls");
      if (!std::isfinite(g->ratio)) out.push_back(head + ": ratio must be a finite number");
      // Unique gives the index of the one object with that name, -1 for none and -2 for several.
      int d = s.Unique(g->driver);
      // The order matters: both negative results are dealt with first, so the index is valid by
      // the time it is compared and followed up its parents.
      if (d == -1) out.push_back(head + ": no driver named " + Quote(g->driver));
      else if (d == -2) out.push_back(head + ": more than one object is named " + Quote(g->driver));
      else if (size_t(d) == i) out.push_back(head + ": it cannot drive itself");
      else if (!ActiveInHierarchy(s, d)) out.push_back(head + ": its driver " + Quote(g->driver) + " is inactive at the start, so it is not found");
    }
    if (const Portal* p = ComponentOf<Portal>(o)) {
      std::string head = "portal " + Quote(o.name);
      // An infinite radius passes the first test, so it needs the second; NaN fails both.
      if (!(p->radius > 0) || !std::isfinite(p->radius)) out.push_back(head + ": radius must be above 0 m");
      int other = s.Unique(p->partner);
      // Null both for a failed lookup and for a partner without a Portal; the chain below tells
      // these apart.
      const Portal* op = other >= 0 ? ComponentOf<Portal>(s.objects[size_t(other)]) : nullptr;
      // Ends with the way back, reached when op is known not to be null. If A names B and B names
      // C, the line for A says that B leads to C, not back here.
      if (other == -1) out.push_back(head + ": no partner named " + Quote(p->partner));
      else if (other == -2) out.push_back(head + ": more than one object is named " + Quote(p->partner));
      else if (size_t(other) == i) out.push_back(head + ": it is its own partner");
      else if (!ActiveInHierarchy(s, other)) out.push_back(head + ": its partner " + Quote(p->partner) + " is inactive at the start, so it is not found");
      else if (!op) out.push_back(head + ": its partner " + Quote(p->partner) + " carries no Portal");
      else if (op->partner != o.name) out.push_back(head + ": its partner " + Quote(p->partner) + " leads to " + Quote(op->partner) + ", not back here");
    }
    const Switch* sw = ComponentOf<Switch>(o);
    // Everything below is about switches and is skipped for other objects, so a check for another
    // component belongs above this line.
    if (!sw) continue;
    std::string head = "switch " + Quote(o.name);
    if (!HasSolidShape(o)) out.push_back(head + ": needs a solid shape for a ball to rest on");
    int door = s.Unique(sw->door);
    // The negative results come first here as well, since the last test indexes the objects with
    // door.
    if (door == -1) out.push_back(head + ": no door named " + Quote(sw->door));
    else if (door == -2) out.push_back(head + ": more than one object is named " + Quote(sw->door));
    else if (!ActiveInHierarchy(s, door)) out.push_back(head + ": its door " + Quote(sw->door) + " is inactive at the start, so it is not found");
    else if (!HasSolidShape(s.objects[size_t(door)])) out.push_back(head + ": its door " + Quote(sw->door) + " has no solid shape to open");
    // An active switch counts itself, so 1 is the normal answer. Two active switches on one door
    // each report 2, which names both culprits.
    int rivals = count([&](const ObjectDesc& other) {
      const Switch* os = ComponentOf<Switch>(other);
      return os && os->door == sw->door;
    });
    if (rivals > 1) out.push_back(head + ": " + std::to_string(rivals) + " switches work the door " + Quote(sw->door) + " and would fight over it");
  }

  // Several boundaries are allowed, but each needs its own solid shape: 3 with 1 solid reads 2 of
  // 3.
  int bounds = count([](const ObjectDesc& o) { return Has(o, "GameBoundry"); });
  int solidBounds = count([](const ObjectDesc& o) { return Has(o, "GameBoundry") && HasSolidShape(o); });
  if (bounds == 0) out.push_back("missing: a boundary (GameBoundry)");
  else if (solidBounds < bounds) out.push_back("boundary: " + std::to_string(bounds - solidBounds) + " of " +
                                               std::to_string(bounds) + " carry no solid shape on their object");

  int puzzles = count([](const ObjectDesc& o) { return Has(o, "RotatePuzzle"); });
  if (puzzles == 0) out.push_back("missing: a turning puzzle body (RotatePuzzle)");
  else if (puzzles > 1) out.push_back("doubled: a turning puzzle body (" + std::to_string(puzzles) + " objects carry RotatePuzzle)");
  else if (count([](const ObjectDesc& o) {
             const engine::Body* rb = BodyOf(o);
             return Has(o, "RotatePuzzle") && rb && rb->kind == engine::Body::Kind::Kinematic;
           }) == 0)
    out.push_back("turning puzzle body: needs a kinematic Body, or its walls teleport through the balls");

  // Stays false without a sky, but that case is reported first below, so a missing sky gives one
  // line and not two.
  bool rotation = false;
  if (s.sky)
    for (auto& [k, v] : s.sky->floats) rotation = rotation || k == contract::kSkyRotation;
  if (!s.sky) out.push_back("missing: a sky material");
  else if (!rotation) out.push_back("sky: missing the float property " + Quote(contract::kSkyRotation));
  return out;
}

// Returns 0 when nothing was found, 1 when something was, and 2 when the roster cannot be opened,
// in which case nothing is written to out. An empty argument means the default roster.
int CheckScenes(const std::string& rosterArg, std::FILE* out) {
  const std::string roster = rosterArg.empty() ? engine::DefaultRoster() : rosterArg;
  engine::Trace trace;  // an unusable roster is reported on standard error, as every error is
  trace.SetQuiet(true);
  engine::Runtime rt(trace);
  // Must come before the scenes are read, because ReadScene is given this registry.
  RegisterAllTypes(rt.Types());
  if (!rt.OpenRoster(roster)) return 2;
  int findings = 0;
  // Names and errors carry text from the files: shown, never acted on by the terminal.
  auto label = [&](const std::string& path) {
    return engine::utf8::EscapeForLog(std::filesystem::path(path).filename().string());
  };
  auto safe = [](const std::string& text) { return engine::utf8::EscapeForLog(text); };
  for (size_t i = 0; i < rt.Roster().size(); ++i) {
    const std::string& path = rt.Roster()[i];
    SceneDesc scene;
    // A scene that does not load is one finding and the loop goes on, so a broken file does not
    // hide the state of those after it.
    try {
      scene = engine::ReadScene(path, rt.Types());
    } catch (const engine::FileError& e) {
      std::fprintf(out, "%s (index %zu): does not load: %s\n", label(path).c_str(), i, safe(e.what()).c_str());
      ++findings;
      continue;
    }
    std::string head = label(path) + " (index " + std::to_string(i) + ", " + safe(Quote(scene.name)) + ")";
    if (i == 0) {
      // Index 0 is the front menu, which holds other things than a level.
      std::fprintf(out, "%s: front menu, loads\n", head.c_str());
      continue;
    }
    std::vector<std::string> f = LevelFindings(scene);
    if (f.empty()) std::fprintf(out, "%s: ok\n", head.c_str());
    // Escaped here because the findings quote object names just as the files give them.
    for (const std::string& line : f) std::fprintf(out, "%s: %s\n", head.c_str(), safe(line).c_str());
    findings += int(f.size());
  }
  // Asks for the index one past the last: with 5 entries, numbered 0 to 4, it asks for 5. An empty
  // answer means there is no closing scene.
  std::string closing = ClosingScene(roster)(int(rt.Roster().size()));
  if (closing.empty()) {
    std::fprintf(out, "closing.json: absent, so a win in the last level leads nowhere\n");
    ++findings;
  } else {
    try {
      // The result is dropped: the closing scene has to load, but it is not held to the rules for
      // levels.
      engine::ReadScene(closing, rt.Types());
      std::fprintf(out, "%s (past the roster): loads\n", label(closing).c_str());
    } catch (const engine::FileError& e) {
      std::fprintf(out, "%s (past the roster): does not load: %s\n", label(closing).c_str(), safe(e.what()).c_str());
      ++findings;
    }
  }
  // The count is passed with either text; the second has no place for it, and printf ignores a
  // surplus argument.
  std::fprintf(out, findings ? "%d finding(s)\n" : "all scenes hold what the game needs\n", findings);
  return findings ? 1 : 0;
}

}  // namespace vx::app
