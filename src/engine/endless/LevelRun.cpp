/*
 * Plays a level in a quiet session from a script of pointer events, and measures how far its balls
 * still are from the goals. A Run steps its session until the watched settings key is written,
 * which is the win, or until tasks are pending without one, which is the loss. BuildField lays a
 * grid over the puzzle body in that body's own frame and floods it with distances outward from the
 * goals, so the maps still fit after the body has turned. Measure then reads a Field at each
 * ball's local position, which needs BuildField to have succeeded first.
 */
#include "engine/endless/LevelRun.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace vx::engine::endless {

namespace {
// The puzzle body and the goal are found by the scene contract's type names: the engine knows no
// game class.
bool HasType(Runtime& rt, Id object, std::string_view type) {
  ObjectData* o = rt.Object(object);
  if (!o) return false;
  for (Id c : o->components)
    if (ComponentData* d = rt.ComponentSlot(c); d && d->type && d->type->name == type) return true;
  return false;
}
}  // namespace

Run::Run(const GameSetup& game, const std::string& roster, int index, const std::string& script) {
  Options o;
  o.roster = roster;
  o.start = index;
  o.prefs.assign(1, '-');  // in memory; a plain "-" assignment trips a false -Wrestrict in GCC 12
  o.quiet = true;
  session = std::make_unique<Session>(o, game);
  Listen("Level");
  session->input = ParseInput(script, "candidate");
}

// The key has to be the one this scene's flow controller writes on a win; with another key the run
// never counts as won.
Run::Run(const GameSetup& game, const std::string& sceneText, const std::string& winKey, const std::string& script,
         std::shared_ptr<const Json> document) {
  Options o;
  o.sceneText = sceneText;
  o.sceneDocument = std::move(document);
  o.sceneLabel = "generated level";
  o.prefs.assign(1, '-');
  o.quiet = true;
  session = std::make_unique<Session>(o, game);
  Listen(winKey);
  session->input = ParseInput(script, "candidate");
}

void Run::Listen(std::string winKey) {
  // The listener captures this, so the Run has to stay at its address for as long as the session
  // can send it events.
  session->trace.SetListener([this, key = std::move(winKey)](const Json& e) {
    // Other keys (best times, cards seen) are saved too; only the level's advance is the win.
    if (!won && e["event"] == "prefs" && e["key"] == key) {
      won = true;
      winAt = e["t"].get<double>();
    }
  });
}

// Replaces the whole input, including events that Hold has appended; held keeps its value.
void Run::SetScript(const std::string& script) { session->input = ParseInput(script, "candidate"); }

// The small tolerance stops a sum of frame times that lands just under t from costing one more
// step. A win or a loss ends the wait early.
void Run::Until(double t) {
  while (rt().Time() + 1e-9 < t && !won && !lost) Step();
}

// The win is looked at first: the listener may set it during the frame, and a frame that wins
// while tasks are pending is still a win.
void Run::Step() {
  session->Frame(kDt);
  if (!won && rt().PendingTasks() > 0) lost = true;
}

void Run::Hold(Act a) {
  if (a == held) return;
  // Through the script, as a replay of the recorded events goes: the pointer takes the router's way.
  InputEvent e;
  e.time = rt().Time();
  // Going from None to Left is a Down, from Left to Right a Move, and from Right to None an Up.
  // Repeating the held action adds nothing, so the pointer never goes down twice in a row.
  e.kind = a == None ? InputEvent::Kind::Up : held == None ? InputEvent::Kind::Down : InputEvent::Kind::Move;
  e.x = float(a == Right ? kRightX : kLeftX);
  session->input.push_back(e);
  held = a;
}

float Field::At(b2Vec2 p) const { return At(p, dist); }

// Takes a point in the puzzle body's frame and searches square rings of cells around it, up to
// eight out. Blocked cells hold -1 and are skipped; cells that hold far don't end the search. A
// cell at distance 1.5 found in ring 2 gives 1.5 plus two cell widths. With nothing reachable in
// range the result is far.
float Field::At(b2Vec2 p, const std::vector<float>& map) const {
  int cx = int(std::floor((p.x - x0) / cell)), cy = int(std::floor((p.y - y0) / cell));
  float best = far;
  // A ball touching a wall sits in the wall's margin: take the nearest free cell.
  for (int r = 0; r <= 8 && best >= far; ++r)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        // Only the rim of the square counts; the inner cells were seen with smaller r.
        if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
        int x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        float d = map[size_t(y) * size_t(w) + size_t(x)];
        if (d >= 0) best = std::min(best, d + float(r) * cell);
      }
  return best;
}

Body* PuzzleBody(Runtime& rt) {
  for (Id id : rt.Order())
    if (HasType(rt, id, "RotatePuzzle")) return rt.Find<Body>(id);
  return nullptr;
}

// Returns false without a puzzle body or without a solid goal fixture on it. Otherwise it sorts
// the fixtures into goals and walls, marks the cells a ball's centre can occupy, links the portals
// and then floods the distances.
bool BuildField(Runtime& rt, Field& f, const FieldHints& hints) {
  Body* rb = PuzzleBody(rt);
  if (!rb || !rb->body) return false;
  std::vector<Id> balls;
  rt.FindAllByTag("ball", balls);
  for (Id b : balls)
    if (auto* c = rt.Find<CircleShape>(b)) f.ballRadius = c->radius;
  // A door is a way through once its switch is held, so the distances go through it.
  std::vector<Id> doors = hints.doors ? hints.doors(rt) : std::vector<Id>{};
  struct Goal {
    b2Fixture* fixture;
    std::string color;
  };
  std::vector<b2Fixture*> walls;
  std::vector<Goal> goals;
  b2AABB box;
  box.lowerBound = b2Vec2(1e9f, 1e9f);
  box.upperBound = b2Vec2(-1e9f, -1e9f);
  for (b2Fixture* fx = rb->body->GetFixtureList(); fx; fx = fx->GetNext()) {
    // Sensors don't stop a ball, so they are neither wall nor goal.
    if (fx->IsSensor()) continue;
    Shape* col = UserData::ShapeOf(*fx);
    Id owner = col ? col->Owner().RawId() : Id{};
    if (col && HasType(rt, owner, "ballCollector")) {
      goals.push_back({fx, hints.colorOf ? hints.colorOf(rt, owner) : std::string()});
    } else if (std::find(doors.begin(), doors.end(), owner) == doors.end()) {
      walls.push_back(fx);
    }
    for (int ch = 0; ch < fx->GetShape()->GetChildCount(); ++ch) {
      b2AABB a;
      // The identity transform keeps the bounds in the body's own frame, the one the grid and
      // GetLocalPoint use.
      fx->GetShape()->ComputeAABB(&a, b2Transform(b2Vec2(0, 0), b2Rot(0)), ch);
      box.Combine(a);
    }
  }
  if (goals.empty()) return false;
  float pad = 1.0f;
  f.x0 = box.lowerBound.x - pad;
  f.y0 = box.lowerBound.y - pad;
  // A box 10 wide with a cell of 0.25 gives (10 + 2) / 0.25 + 1 = 49 columns.
  f.w = int((box.upperBound.x - box.lowerBound.x + 2 * pad) / f.cell) + 1;
  f.h = int((box.upperBound.y - box.lowerBound.y + 2 * pad) / f.cell) + 1;
  b2Transform identity(b2Vec2(0, 0), b2Rot(0));
  auto hits = [&](b2Fixture* fx, b2Vec2 c, float r) {
    for (int k = 0; k <= 8; ++k) {
      b2Vec2 p = c;
      if (k) p += b2Vec2(r * std::cos(float(k) * 0.785398f), r * std::sin(float(k) * 0.785398f));
      if (fx->GetShape()->TestPoint(identity, p)) return true;
    }
    return false;
  };
  size_t cells = size_t(f.w) * size_t(f.h);
  std::vector<bool> free(cells, false);
  auto centre = [&](size_t i) {
    // Cells are stored row by row: with 49 columns, cell 100 is column 2, row 2, and its centre
    // lies 2.5 cells from the grid's corner on both axes.
    return b2Vec2(f.x0 + (float(i % size_t(f.w)) + 0.5f) * f.cell, f.y0 + (float(i / size_t(f.w)) + 0.5f) * f.cell);
  };
  // A wall's bounds first, grown by the reach of the points tested: most cells are far from most walls.
  struct Wall {
    b2Fixture* fixture;
    b2AABB bounds;
  };
  auto bounds = [&](b2Fixture* fx, float grow) {
    b2AABB b;
    b.lowerBound = b2Vec2(1e9f, 1e9f);
    b.upperBound = b2Vec2(-1e9f, -1e9f);
    for (int ch = 0; ch < fx->GetShape()->GetChildCount(); ++ch) {
      b2AABB a;
      fx->GetShape()->ComputeAABB(&a, identity, ch);
      b.Combine(a);
    }
    return b2AABB{b.lowerBound - b2Vec2(grow, grow), b.upperBound + b2Vec2(grow, grow)};
  };
  auto inside = [](const b2AABB& b, b2Vec2 p) {
    return p.x >= b.lowerBound.x && p.x <= b.upperBound.x && p.y >= b.lowerBound.y && p.y <= b.upperBound.y;
  };
  std::vector<Wall> near;
  for (b2Fixture* fx : walls) near.push_back({fx, bounds(fx, f.ballRadius)});
  for (size_t i = 0; i < cells; ++i) {
    b2Vec2 c = centre(i);
    // The radius is shrunk by a tenth, so a passage that just fits the ball isn't closed by the
    // grid's coarseness. The bounds were grown by the full radius and so miss no hit.
    free[i] = std::none_of(near.begin(), near.end(),
                           [&](const Wall& w) { return inside(w.bounds, c) && hits(w.fixture, c, f.ballRadius * 0.9f); });
  }
  // A turning part's hub: the disc round its centre that it covers at every angle. Only that is
  // blocked: its arms come round, so the way past them is there in time.
  for (Id id : hints.turners ? hints.turners(rt) : std::vector<Id>{}) {
    Body* tb = rt.Find<Body>(id);
    if (!tb || !tb->body || tb == rb) continue;
    // True when 32 points around the circle of radius r all lie in solid fixtures of the part,
    // which means no angle of the part uncovers that circle.
    auto covered = [&](float r) {
      for (int k = 0; k < 32; ++k) {
        b2Vec2 p(r * std::cos(float(k) * 0.19635f), r * std::sin(float(k) * 0.19635f));
        bool in = false;
        for (b2Fixture* fx = tb->body->GetFixtureList(); fx && !in; fx = fx->GetNext())
          in = !fx->IsSensor() && fx->GetShape()->TestPoint(b2Transform(b2Vec2(0, 0), b2Rot(0)), p);
        if (!in) return false;
      }
      return true;
    };
    // Grows in steps of 0.01 from the part's origin and stops at the first circle with a gap, or
    // at about 1. An origin that isn't covered leaves 0, and the part blocks nothing.
    float hub = 0;
    while (hub < 1 && covered(hub + 0.01f)) hub += 0.01f;
    if (hub <= 0) continue;
    b2Vec2 at = rb->body->GetLocalPoint(tb->body->GetPosition());
    float reach = hub + f.ballRadius * 0.9f;
    for (size_t i = 0; i < cells; ++i)
      if ((centre(i) - at).LengthSquared() < reach * reach) free[i] = false;
  }
  // A portal: reaching its disc is reaching its partner's centre (the free cell nearest it).
  struct Way {
    size_t exit;
    std::vector<size_t> entry;
  };
  std::vector<Way> ways;
  for (const FieldHints::Way& w : hints.portals ? hints.portals(rt) : std::vector<FieldHints::Way>{}) {
    glm::vec2 inWorld = rt.WorldPose(w.entry).position, outWorld = rt.WorldPose(w.exit).position;
    b2Vec2 in = rb->body->GetLocalPoint(b2Vec2(inWorld.x, inWorld.y)), out = rb->body->GetLocalPoint(b2Vec2(outWorld.x, outWorld.y));
    long exit = -1;
    float nearest = 1e30f;
    for (size_t i = 0; i < cells; ++i)
      if (free[i] && (centre(i) - out).LengthSquared() < nearest) nearest = (centre(i) - out).LengthSquared(), exit = long(i);
    // nearest is a squared distance, so the limit is three cells.
    if (exit < 0 || nearest > 9 * f.cell * f.cell) continue;  // a buried exit leads nowhere
    Way way{size_t(exit), {}};
    for (size_t i = 0; i < cells; ++i)
      if (free[i] && (centre(i) - in).LengthSquared() < w.radius * w.radius) way.entry.push_back(i);
    ways.push_back(std::move(way));
  }
  std::vector<b2AABB> goalBounds;
  // Grown beyond the reach of the hits test below, so this quick check drops no cell that would
  // touch the goal.
  for (const Goal& g : goals) goalBounds.push_back(bounds(g.fixture, 2 * f.ballRadius + f.cell));
  // One map to the goals that take a colour; the plain map goes to every goal.
  auto distances = [&](const std::string* color) {
    using Item = std::pair<float, size_t>;
    // Dijkstra's search from all goal cells at once; std::greater puts the smallest distance on
    // top. A cell may be queued several times, and its later, no shorter entries are dropped when
    // popped.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    for (size_t i = 0; i < cells; ++i)
      if (free[i])
        for (size_t k = 0; k < goals.size(); ++k)
          if (const Goal& g = goals[k]; (!color || g.color == *color) && inside(goalBounds[k], centre(i)) &&
                                        hits(g.fixture, centre(i), f.ballRadius + f.cell)) {
            open.push({0.0f, i});
            break;
          }
    std::vector<float> d(cells, 1e30f);
    while (!open.empty()) {
      auto [dv, i] = open.top();
      open.pop();
      if (dv >= d[i]) continue;
      d[i] = dv;
      // The search runs backwards from the goals, so a portal is crossed from exit to entry at no
      // cost: an exit 3 from the goal makes its entry cells 3 as well.
      for (const Way& way : ways)
        if (way.exit == i)
          for (size_t j : way.entry)
            if (dv < d[j]) open.push({dv, j});
      int x = int(i % size_t(f.w)), y = int(i / size_t(f.w));
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int nx = x + dx, ny = y + dy;
          if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= f.w || ny >= f.h) continue;
          size_t j = size_t(ny) * size_t(f.w) + size_t(nx);
          if (!free[j]) continue;
          float nd = dv + f.cell * ((dx && dy) ? 1.41421f : 1.0f);
          if (nd < d[j]) open.push({nd, j});
        }
    }
    // Three kinds of value remain, and At relies on them: a distance, far for a free cell with no
    // way to a goal, and -1 for a blocked one.
    for (size_t i = 0; i < cells; ++i) d[i] = d[i] < 1e29f ? d[i] : (free[i] ? f.far : -1);
    return d;
  };
  f.dist = distances(nullptr);
  f.byColor.clear();
  f.colorOf = hints.colorOf;
  // One flood per distinct colour; goals without a colour appear only in the plain map.
  for (const Goal& g : goals)
    if (!g.color.empty() && !f.byColor.count(g.color)) f.byColor[g.color] = distances(&g.color);
  return true;
}

// A ball whose colour has no map of its own falls back to the plain one.
float Field::ForBall(Runtime& rt, Id ball, b2Vec2 local) const {
  if (!byColor.empty() && colorOf)
    if (auto it = byColor.find(colorOf(rt, ball)); it != byColor.end()) return At(local, it->second);
  return At(local);
}

// The pointers belong to the physics world and are good only while those bodies exist, so fetch
// them again after balls may have gone.
std::vector<b2Body*> BallBodies(Runtime& rt) {
  std::vector<Id> balls;
  rt.FindAllByTag("ball", balls);
  std::vector<b2Body*> out;
  for (Id b : balls)
    if (auto* rb = rt.Find<Body>(b); rb && rb->body) out.push_back(rb->body);
  return out;
}

// Adds up the distances, so lower is nearer: balls at 3 and 4.5 give a count of 2 and a score of
// 7.5. A ball without a body adds to neither, so compare scores together with the count. The
// puzzle body has to exist whenever a ball has one.
Progress Measure(Runtime& rt, const Field& field) {
  Progress p;
  Body* puzzle = PuzzleBody(rt);
  std::vector<Id> balls;
  rt.FindAllByTag("ball", balls);
  for (Id id : balls) {
    auto* rb = rt.Find<Body>(id);
    if (!rb || !rb->body) continue;
    ++p.balls;
    p.score += field.ForBall(rt, id, puzzle->body->GetLocalPoint(rb->body->GetPosition()));
  }
  return p;
}

}  // namespace vx::engine::endless
