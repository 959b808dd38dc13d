#include "engine/endless/Prover.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine/Context.h"
#include "engine/SceneFile.h"
#include "engine/endless/Random.h"

namespace vx::engine::endless {

namespace {

/// A time as a script writes it: rounded down, since a time rounded up past a frame's start would
/// apply its event a frame late.
std::string Event(double t, const char* what) {
  char b[48];
  std::snprintf(b, sizeof b, "%.4f %s\n", std::floor(t * 1e4 + 1e-6) / 1e4, what);
  return b;
}

const char* Press(int8_t act, bool down) {
  if (act == Right) return down ? "down 900" : "move 900";
  return down ? "down 180" : "move 180";
}

}  // namespace

struct Prover::Attempt {
  explicit Attempt(uint64_t seed) : rng(seed) {}
  Random rng;
  std::string history;  // what the hand did so far, as a pointer script
  double now = 0;       // game time of the next look
  Plan plan;
  int decisions = 0;
};

Prover::Prover(GameSetup game, std::string sceneText, std::string winKey, ProofRules rules, uint64_t seed)
    : game_(std::move(game)), scene_(std::move(sceneText)), winKey_(std::move(winKey)), rules_(rules), seed_(seed) {
  // Every run loads the level anew: lexed once here, where lexing cost a run as much as its frames.
  // Text that is no JSON is left to the first run, which refuses it as a scene load does.
  try {
    document_ = std::make_shared<const Json>(ParseJson(scene_, "generated level"));
  } catch (const FileError&) {
  }
  // The first run idles: it must neither win nor lose, and at its end the puzzle's passages are mapped.
  phase_ = Phase::Idle;
  batch_.push_back({});
  batch_.back().until = rules_.idleSeconds;
}

Prover::~Prover() = default;

void Prover::Finish(bool proved, std::string why) {
  report_.done = true;
  report_.proved = proved;
  report_.why = std::move(why);
  run_.reset();
  batch_.clear();
}

bool Prover::Work(long frames) {
  // The runs below bind their own contexts; the caller's comes back however this returns.
  Context::Scope keep(Context::BoundOrNull());
  long left = frames;
  while (!report_.done && left > 0) {
    if (!run_) {
      if (next_ >= batch_.size()) {
        BatchDone();
        continue;
      }
      if (batch_[next_].live) {
        // Its script extends the one this run played so far: it goes on from here.
        run_ = std::move(batch_[next_].live);
        run_->SetScript(batch_[next_].script);
        continue;
      }
      try {
        run_ = std::make_unique<Run>(game_, scene_, winKey_, batch_[next_].script, document_);
      } catch (const FileError& e) {
        Finish(false, std::string("a pointer script of the proof is wrong: ") + e.what());
        break;
      }
      ++report_.runs;
      left -= 20;  // a start costs about as much as that many frames
      if (!run_->session->Ready()) {
        Finish(false, "the level's session does not start");
        break;
      }
    }
    Rollout& r = batch_[next_];
    if (run_->won || run_->lost || run_->rt().Time() + 1e-9 >= r.until || (phase_ == Phase::Idle && AtRest())) {
      Record(r);
      if (phase_ == Phase::Solve && r.status == 0 && rules_.continueRuns) r.live = std::move(run_);
      run_.reset();
      ++next_;
      continue;
    }
    {
      Context::Scope bind(run_->session->context.get());
      run_->Step();
    }
    ++report_.frames;
    if (phase_ == Phase::Idle) ++report_.idleFrames;
    if (phase_ == Phase::Solve) ++report_.solveFrames;
    --left;
    if (run_->rt().Loads() == 0) {
      Finish(false, "the level does not load");
      break;
    }
    if (report_.frames > rules_.maxFrames) Finish(false, "the proof ran out of its budget of frames");
  }
  return report_.done;
}

bool Prover::AtRest() {
  // Nothing wakes a sleeping world but a push from outside: a magnet wakes what it pulls, and a
  // contact that begins wakes both sides. A turning part never sleeps, so one that only turns in
  // place counts as at rest when its whole sweep keeps clear of every sleeping body: then it can
  // never meet one. One that goes anywhere, or sweeps where a body sleeps, keeps the idling on. The
  // first second is watched whole, so the level's own start (the flow controller's, the screens')
  // is past.
  if (!rules_.idleEndsAtRest || run_->rt().Time() < 1.0) return false;
  b2World& world = run_->rt().World().World();
  struct Sweep {
    b2Vec2 centre;
    float reach;
  };
  std::vector<Sweep> sweeps;
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
    if (b->GetType() == b2_staticBody || !b->IsAwake()) continue;
    if (b->GetType() == b2_dynamicBody) return false;
    // Still but awake: it may be about to move, and it falls asleep soon enough if it stays.
    if (b->GetLinearVelocity().LengthSquared() > 0 || b->GetAngularVelocity() == 0) return false;
    // Kinematic bodies turn about their origin; the reach is that of the farthest corner of any
    // shape's box in the body's own frame.
    float reach = 0;
    b2Transform own;
    own.SetIdentity();
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      for (int32 ch = 0; ch < f->GetShape()->GetChildCount(); ++ch) {
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, own, ch);
        float x = std::max(std::abs(box.lowerBound.x), std::abs(box.upperBound.x));
        float y = std::max(std::abs(box.lowerBound.y), std::abs(box.upperBound.y));
        reach = std::max(reach, std::sqrt(x * x + y * y));
      }
    if (reach > 0) sweeps.push_back({b->GetPosition(), reach});
  }
  if (sweeps.empty()) return true;
  // Margin: the contact's skin and a little.
  constexpr float kMargin = 4 * b2_linearSlop;
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
    if (b->GetType() != b2_dynamicBody) continue;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      for (int32 ch = 0; ch < f->GetShape()->GetChildCount(); ++ch) {
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, b->GetTransform(), ch);
        for (const Sweep& s : sweeps) {
          float dx = std::max({box.lowerBound.x - s.centre.x, 0.0f, s.centre.x - box.upperBound.x});
          float dy = std::max({box.lowerBound.y - s.centre.y, 0.0f, s.centre.y - box.upperBound.y});
          float reach = s.reach + kMargin;
          if (dx * dx + dy * dy < reach * reach) return false;
        }
      }
  }
  return true;
}

void Prover::Record(Rollout& r) {
  Run& run = *run_;
  // A component's owner is looked up through the bound context.
  Context::Scope bind(run.session->context.get());
  r.status = run.won ? 1 : run.lost ? 2 : 0;
  r.winAt = run.winAt;
  r.lostAt = run.rt().Time();
  if (phase_ == Phase::Idle && !BuildField(run.rt(), field_, game_.fieldHints)) return;
  if (r.status || field_.w == 0) return;
  Progress p = Measure(run.rt(), field_);
  r.balls = p.balls;
  r.score = p.score;
  // Ball order does not matter; the puzzle's angle is kept coarse, so near-copies collapse.
  b2Body* puzzle = PuzzleBody(run.rt())->body;
  std::vector<std::pair<int, int>> cells;
  for (b2Body* b : BallBodies(run.rt())) {
    b2Vec2 l = puzzle->GetLocalPoint(b->GetPosition());
    cells.push_back({int(std::floor(l.x / 0.2f)), int(std::floor(l.y / 0.2f))});
  }
  std::sort(cells.begin(), cells.end());
  std::ostringstream s;
  s << int(std::floor(std::remainder(puzzle->GetAngle(), 6.2831853f) / 0.1f)) << ':';
  for (auto& [x, y] : cells) s << x << ',' << y << ';';
  r.signature = s.str();
}

void Prover::BatchDone() {
  switch (phase_) {
    case Phase::Idle: {
      const Rollout& idle = batch_[0];
      if (field_.w == 0) return Finish(false, "the level has no turning puzzle body with a goal on it");
      if (idle.status == 1) return Finish(false, "left alone, the level wins itself");
      if (idle.status == 2) return Finish(false, "left alone, the level is lost");
      phase_ = Phase::Solve;
      beam_.clear();
      beam_.emplace_back();
      return SolveBatch();
    }
    case Phase::Solve:
      return SolveDone();
    case Phase::Steady:
      return SteadyDone();
    case Phase::Play:
      return DecideDone();
  }
}

// ------------------------------------------------------------------ the search

std::string Prover::SolverScript(const std::vector<int8_t>& acts, double shift) const {
  // Transitions only: a hold that goes on is one event, so the script reads as a player plays.
  std::string s;
  int8_t held = None;
  for (size_t i = 0; i < acts.size(); ++i) {
    if (acts[i] == held) continue;
    double t = std::max(0.0, double(i) * rules_.step + shift);
    s += acts[i] == None ? Event(t, "up") : Event(t, Press(acts[i], held == None));
    held = acts[i];
  }
  if (held != None) s += Event(double(acts.size()) * rules_.step + shift, "up");
  return s;
}

void Prover::SolveBatch() {
  batch_.clear();
  next_ = 0;
  for (Node& n : beam_)
    for (int8_t a : {None, Right, Left}) {
      Rollout r;
      r.live = std::move(n.live);  // the first child goes on from its parent
      std::vector<int8_t> acts = n.acts;
      acts.push_back(a);
      r.script = SolverScript(acts);
      r.until = double(acts.size()) * rules_.step;
      batch_.push_back(std::move(r));
    }
}

void Prover::SolveDone() {
  // The wins, earliest first; among equals the first found, so the search repeats exactly.
  std::vector<size_t> wins;
  for (size_t i = 0; i < batch_.size(); ++i)
    if (batch_[i].status == 1) wins.push_back(i);
  std::stable_sort(wins.begin(), wins.end(), [&](size_t a, size_t b) { return batch_[a].winAt < batch_[b].winAt; });
  if (!wins.empty() && batch_[wins[0]].winAt < rules_.shortest) {
    char b[96];
    std::snprintf(b, sizeof b, "too easy: the search wins in %.2f s", batch_[wins[0]].winAt);
    return Finish(false, b);
  }
  if (!wins.empty() && !rules_.steadyWin) return Accept(wins[0]);
  if (!wins.empty()) {
    // Each win a frame early and a frame late; the search goes on if none holds.
    searched_ = std::move(batch_);
    wins_ = std::move(wins);
    phase_ = Phase::Steady;
    batch_.clear();
    next_ = 0;
    for (size_t i : wins_)
      for (double shift : {-kDt, kDt}) {
        Rollout r;
        r.script = SolverScript(ActsOf(i), shift);
        r.until = searched_[i].winAt + 1.0;
        batch_.push_back(std::move(r));
      }
    return;
  }
  Deepen();
}

std::vector<int8_t> Prover::ActsOf(size_t i) const {
  std::vector<int8_t> acts = beam_[i / 3].acts;
  acts.push_back(int8_t(i % 3));
  return acts;
}

void Prover::Accept(size_t i) {
  const Rollout& win = batch_[i];
  report_.solution = win.script;
  report_.solvedAt = win.winAt;
  solutionPlan_ = PlanFromScript(ParseInput(win.script, "solution"), human_);
  phase_ = Phase::Play;
  StartAttempt();
}

void Prover::SteadyDone() {
  std::vector<Rollout> shifted = std::move(batch_);
  batch_ = std::move(searched_);
  phase_ = Phase::Solve;
  for (size_t k = 0; k < wins_.size(); ++k)
    if (shifted[2 * k].status == 1 && shifted[2 * k + 1].status == 1) return Accept(wins_[k]);
  Deepen();
}

void Prover::Deepen() {
  ++depth_;
  std::vector<size_t> order;
  for (size_t i = 0; i < batch_.size(); ++i)
    if (batch_[i].status == 0) order.push_back(i);
  // A search that has long stopped bringing the balls nearer rarely wins later, and failing searches
  // run the whole way: most of the cost of a rejected level.
  for (size_t i : order) {
    const Rollout& r = batch_[i];
    if (r.balls < bestBalls_ || (r.balls == bestBalls_ && r.score < bestScore_ - 0.05f)) {
      bestBalls_ = r.balls, bestScore_ = r.score;
      bestDepth_ = depth_;
    }
  }
  if (rules_.stall > 0 && double(depth_ - bestDepth_) * rules_.step >= rules_.stall)
    return Finish(false, "the search stalled: the balls came no nearer");
  // Fewer balls left first (a ball in the goal is progress the distance alone would not show).
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (batch_[a].balls != batch_[b].balls) return batch_[a].balls < batch_[b].balls;
    return batch_[a].score < batch_[b].score;
  });
  // Half the beam to the nearest states, half to states never seen: the distance ignores gravity,
  // so the way to the goal often leads away from it first.
  std::vector<Node> next;
  std::set<std::string> taken;
  size_t beam = size_t(rules_.beam);
  auto take = [&](size_t i) {
    Node n{beam_[i / 3].acts, std::move(batch_[i].live)};
    n.acts.push_back(int8_t(i % 3));
    next.push_back(std::move(n));
  };
  for (int pass = 0; pass < 3; ++pass)
    for (size_t i : order) {
      if (next.size() >= (pass == 0 ? beam / 2 : beam)) break;
      const std::string& s = batch_[i].signature;
      if (taken.count(s) || (pass == 1 && everSeen_.count(s))) continue;
      taken.insert(s);
      take(i);
    }
  for (size_t i : order) everSeen_.insert(batch_[i].signature);
  if (next.empty()) return Finish(false, "every way the search tried lost");
  if (double(depth_ + 1) * rules_.step > rules_.longest) return Finish(false, "the search found no win in time");
  beam_ = std::move(next);
  SolveBatch();
}

// ------------------------------------------------------------------ the simulated player

void Prover::StartAttempt() {
  if (report_.playerWins >= rules_.wins) return Finish(true, "proved");
  if (report_.playerWins + (rules_.attempts - report_.playerAttempts) < rules_.wins) {
    char b[96];
    std::snprintf(b, sizeof b, "the simulated player won %d of %d attempts", report_.playerWins, report_.playerAttempts);
    return Finish(false, b);
  }
  attempt_ = std::make_unique<Attempt>(Mix(seed_, uint64_t(report_.playerAttempts) + 1));
  attempt_->plan = solutionPlan_;
  DecideBatch();
}

void Prover::EndAttempt(bool won) {
  ++report_.playerAttempts;
  if (won) ++report_.playerWins;
  report_.attempts.push_back(attempt_->history);
  StartAttempt();
}

std::string Prover::Continue(const Plan& plan, double shift, double stretch, double& end) const {
  // As the player means it: each hold starts the mean delay after the look before it.
  std::string s;
  double t = attempt_->now;
  for (size_t i = 0; i < plan.size(); ++i) {
    const Move& m = plan[i];
    if (m.act == None) {
      t += m.wait;
      continue;
    }
    t += std::max(0.0, m.wait + human_.Delay() + (i ? 0 : shift));
    s += Event(t, Press(m.act, true));
    t += std::max(1.0 / 60, m.hold + (i ? 0 : stretch));
    s += Event(t, "up");
  }
  end = std::min(t + 2.0, attempt_->now + rules_.attemptLimit);
  return s;
}

void Prover::DecideBatch() {
  Attempt& a = *attempt_;
  batch_.clear();
  next_ = 0;
  secondLook_ = false;
  if (a.now >= rules_.attemptLimit) {
    // Time is up: only a ball already on its way in can still win.
    Rollout r;
    r.script = a.history;
    r.until = a.now + 3.0;
    batch_.push_back(std::move(r));
    ideas_.clear();
    return;
  }
  ideas_ = Repairs(a.plan);
  if (a.plan.empty())
    for (const Move& m : MoveSet()) ideas_.push_back({m});
  // The plan itself, and the two ends of the hand's spread: a person favours a move that works
  // however the hand goes.
  double dd = 0.5 * (human_.delayMax - human_.delayMin);
  for (auto [shift, stretch] : {std::pair{0.0, 0.0}, {dd, human_.holdNoise}, {-dd, -human_.holdNoise}}) {
    Rollout r;
    r.script = a.history + Continue(ideas_[0], shift, stretch, r.until);
    batch_.push_back(std::move(r));
  }
}

void Prover::DecideDone() {
  Attempt& a = *attempt_;
  const Rollout& first = batch_[0];
  if (ideas_.empty()) return EndAttempt(first.status == 1);
  if (!secondLook_) {
    // The history is the same in every run: whether it has already ended shows in any of them.
    if (first.status == 1 && first.winAt <= a.now + 1e-6) return EndAttempt(true);
    if (first.status == 2 && first.lostAt <= a.now + 1e-6) return EndAttempt(false);
    if (batch_[0].status == 1 && batch_[1].status == 1 && batch_[2].status == 1) return Act(ideas_[0]);
    // The plan does not hold however the hand goes: try the small changes to its next move.
    Rollout plan = std::move(batch_[0]);
    batch_.clear();
    next_ = 0;
    secondLook_ = true;
    batch_.push_back(std::move(plan));
    for (size_t i = 1; i < ideas_.size(); ++i) {
      Rollout r;
      r.script = a.history + Continue(ideas_[i], 0, 0, r.until);
      batch_.push_back(std::move(r));
    }
    next_ = 1;  // the plan's own run is in already
    return;
  }
  // The earliest win, else the nearest the balls came; a loss is the last choice.
  size_t best = 0;
  auto better = [&](const Rollout& x, const Rollout& y) {
    if (x.status != y.status) return x.status == 1 || y.status == 2;
    if (x.status == 1) return x.winAt < y.winAt;
    if (x.balls != y.balls) return x.balls < y.balls;
    return x.score < y.score;
  };
  for (size_t i = 1; i < batch_.size(); ++i)
    if (better(batch_[i], batch_[best])) best = i;
  Act(ideas_[best]);
}

void Prover::Act(Plan plan) {
  Attempt& a = *attempt_;
  ++a.decisions;
  if (plan.empty()) plan.push_back({None, 0.5f, 0});
  Move m = plan[0];
  if (m.act == None || m.wait > 0.6f) {
    // A long wait is watched in parts, so the player can change its mind.
    float part = std::max(0.1f, std::min(m.wait, 0.6f));
    a.now += part;
    if (m.act == None && m.wait <= 0.6f) plan = Rest(plan);
    else plan[0].wait = std::max(0.0f, m.wait - part);
    a.plan = std::move(plan);
    return DecideBatch();
  }
  // The hand: the delay and the hold's noise, in whole milliseconds from the attempt's own chance.
  double start = a.now + m.wait + double(a.rng.Between(int(human_.delayMin * 1000), int(human_.delayMax * 1000))) / 1000.0;
  int noise = int(human_.holdNoise * 1000);
  double hold = std::max(1.0 / 60, double(m.hold) + double(a.rng.Between(-noise, noise)) / 1000.0);
  a.history += Event(start, Press(m.act, true));
  a.history += Event(start + hold, "up");
  a.now = start + hold;
  a.plan = Rest(plan);
  DecideBatch();
}

}  // namespace vx::engine::endless
