// vexalune-soak: turns every level at random for a long time and counts the balls that leave the
// puzzle body without touching a boundary: a ball through a wall. None is the only right answer.
//
//   vexalune-soak [--seconds S] [--seed N] [--roster ROSTER] [LEVEL...]
//
// Each level is played for S simulated seconds (default 600) on the headless runner's fixed clock:
// the pointer is held on the left half, on the right half or not at all, for random spans of 0.2 s to
// 3 s. A win or a loss starts the level again. A ball counts as escaped when it is past the puzzle
// body's turning circle for longer than a fall onto a boundary and the reload after it take, or when
// it is past everything the level holds. Exits 1 when any ball escaped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/Game.h"
#include "engine/Physics.h"
#include "engine/Session.h"
#include "game/RotationDrivers.h"

namespace {

using vx::Id;
using vx::engine::Runtime;
constexpr double kDt = Runtime::kPhysicsStep;
// Falling from the turning circle onto a boundary takes under a second, and the loss reloads 1 s
// later: a ball still out after this long is out for good.
constexpr double kOutFor = 4.0;

struct Geometry {
  bool ok = false;
  b2Vec2 centre{0, 0};
  float reach = 0;  // turning circle of the puzzle body plus a ball's radius
  b2AABB all{};     // everything the level holds, padded
};

float Reach(const b2Fixture* f) {
  const b2Shape* s = f->GetShape();
  float r = 0;
  auto at = [&](b2Vec2 p, float radius) { r = std::max(r, p.Length() + radius); };
  switch (s->GetType()) {
    case b2Shape::e_circle: {
      auto* c = static_cast<const b2CircleShape*>(s);
      at(c->m_p, c->m_radius);
      break;
    }
    case b2Shape::e_polygon: {
      auto* p = static_cast<const b2PolygonShape*>(s);
      for (int i = 0; i < p->m_count; ++i) at(p->m_vertices[i], p->m_radius);
      break;
    }
    case b2Shape::e_edge: {
      auto* e = static_cast<const b2EdgeShape*>(s);
      at(e->m_vertex1, 0);
      at(e->m_vertex2, 0);
      break;
    }
    case b2Shape::e_chain: {
      auto* c = static_cast<const b2ChainShape*>(s);
      for (int i = 0; i < c->m_count; ++i) at(c->m_vertices[i], 0);
      break;
    }
    default:
      break;
  }
  return r;
}

Geometry Measure(Runtime& rt) {
  Geometry g;
  b2World& world = rt.World().World();
  float ball = 0;
  std::vector<Id> balls;
  rt.FindAllByTag("ball", balls);
  for (Id b : balls)
    if (auto* c = rt.Find<vx::engine::CircleShape>(b)) ball = std::max(ball, c->radius);
  g.all.lowerBound = b2Vec2(1e9f, 1e9f);
  g.all.upperBound = b2Vec2(-1e9f, -1e9f);
  for (Id id : rt.Order()) {
    if (!rt.Find<vx::RotatePuzzle>(id)) continue;
    auto* body = rt.Find<vx::engine::Body>(id);
    if (!body || !body->body) continue;
    g.ok = true;
    g.centre = body->body->GetPosition();
    for (const b2Fixture* f = body->body->GetFixtureList(); f; f = f->GetNext()) g.reach = std::max(g.reach, Reach(f));
    break;
  }
  for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
    if (b->GetType() == b2_dynamicBody) continue;
    for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      for (int c = 0; c < f->GetShape()->GetChildCount(); ++c) g.all.Combine(f->GetAABB(c));
  }
  // The turning body sweeps its whole circle.
  b2AABB circle;
  circle.lowerBound = g.centre - b2Vec2(g.reach, g.reach);
  circle.upperBound = g.centre + b2Vec2(g.reach, g.reach);
  g.all.Combine(circle);
  g.reach += ball;
  g.all.lowerBound -= b2Vec2(2, 2);
  g.all.upperBound += b2Vec2(2, 2);
  return g;
}

struct Result {
  long runs = 0, escapes = 0;
};

Result Soak(const std::string& roster, int level, double seconds, uint32_t seed) {
  vx::engine::Options o;
  o.roster = roster;
  o.start = level;
  o.prefs.push_back('-');  // settings in memory (push_back: GCC 12 warns falsely on = "-" here)
  o.quiet = true;
  vx::engine::Session session(o, vx::app::Setup());
  Result r;
  bool loaded = false;
  session.trace.SetListener([&](const vx::engine::Json& e) {
    if (e["event"] == "scene") loaded = true;
  });
  if (!session.Ready()) {
    std::fprintf(stderr, "vexalune-soak: cannot start a session on %s\n", roster.c_str());
    std::exit(2);
  }
  Runtime& rt = *session.runtime;
  std::mt19937 random(seed ^ uint32_t(level) * 2654435761u);
  std::uniform_real_distribution<double> span(0.2, 3.0);
  Geometry g;
  std::map<uint64_t, double> out;  // ball id -> seconds past the turning circle
  double nextChange = 0;
  std::vector<Id> balls;
  const long frames = long(seconds / kDt);
  for (long f = 0; f < frames; ++f) {
    if (rt.Time() >= nextChange) {
      int choice = int(random() % 3);
      rt.pointer.held[0] = choice != 0;
      rt.pointer.x = choice == 1 ? float(rt.pointer.width) * 0.25f : float(rt.pointer.width) * 0.75f;
      rt.pointer.y = float(rt.pointer.height) * 0.5f;
      nextChange = rt.Time() + span(random);
    }
    session.Frame(kDt);
    if (loaded) {
      loaded = false;
      // A win moves on to the next level: come back to this one.
      if (rt.ActiveIndex() != level) {
        rt.RequestLoad(level);
        continue;
      }
      ++r.runs;
      g = Measure(rt);
      out.clear();
      if (!g.ok) {
        std::fprintf(stderr, "vexalune-soak: level %d has no turning puzzle body\n", level);
        std::exit(2);
      }
    }
    // A loss is on its way (only the flow controller starts tasks in a level, and a win leaves no
    // ball): what the balls do until the reload follows a boundary touch.
    if (!g.ok || rt.PendingTasks() > 0) continue;
    balls.clear();
    rt.FindAllByTag("ball", balls);
    // Won: every ball is in the goal. Play it again at once (past the roster's end no next level
    // loads, and in it no ball would be left to watch).
    if (balls.empty()) {
      rt.RequestLoad(level);
      g.ok = false;
      continue;
    }
    bool escaped = false;
    for (Id b : balls) {
      b2Vec2 p(rt.WorldPose(b).position.x, rt.WorldPose(b).position.y);
      uint64_t key = (uint64_t(b.index) << 32) | b.gen;
      double& t = out[key];
      t = (p - g.centre).Length() > g.reach ? t + kDt : 0;
      bool gone = p.x < g.all.lowerBound.x || p.y < g.all.lowerBound.y || p.x > g.all.upperBound.x ||
                  p.y > g.all.upperBound.y;
      if (t > kOutFor || gone) {
        ++r.escapes;
        escaped = true;
        std::printf("  escape: level %d, run %ld, t %.2f s, ball at (%.2f, %.2f)\n", level, r.runs, rt.Time(), p.x, p.y);
        break;
      }
    }
    // Start over, so one escape is counted once.
    if (escaped) {
      rt.RequestLoad(level);
      g.ok = false;
    }
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 600;
  uint32_t seed = 1;
  std::string roster;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--seconds" || a == "--seed" || a == "--roster") && i + 1 < argc) {
      std::string v = argv[++i];
      if (a == "--seconds") seconds = std::atof(v.c_str());
      else if (a == "--seed") seed = uint32_t(std::strtoul(v.c_str(), nullptr, 10));
      else roster = v;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: vexalune-soak [--seconds S] [--seed N] [--roster ROSTER] [LEVEL...]\n");
      return 2;
    } else {
      only.push_back(a);
    }
  }
  if (!(seconds > 0)) {
    std::fprintf(stderr, "vexalune-soak: --seconds needs a positive number\n");
    return 2;
  }
  if (roster.empty()) roster = vx::app::Setup().defaultRoster;
  vx::engine::Trace quiet;
  quiet.SetQuiet(true);
  Runtime probe(quiet);
  if (!probe.OpenRoster(roster)) return 2;
  long escapes = 0, runs = 0, levels = 0;
  for (size_t index = 1; index < probe.Roster().size(); ++index) {
    std::string name = probe.Roster()[index].substr(probe.Roster()[index].find_last_of('/') + 1);
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end() &&
        std::find(only.begin(), only.end(), std::to_string(index)) == only.end())
      continue;
    Result r = Soak(roster, int(index), seconds, seed);
    std::printf("%s (index %zu): %.0f s, %ld runs, %ld escapes\n", name.c_str(), index, seconds, r.runs, r.escapes);
    std::fflush(stdout);
    escapes += r.escapes;
    runs += r.runs;
    ++levels;
  }
  std::printf("%ld levels, %.0f simulated seconds, %ld runs, %ld balls left the puzzle body without a boundary touch\n",
              levels, seconds * double(levels), runs, escapes);
  return escapes == 0 ? 0 : 1;
}
