// vexalune-play: a simulated person plays the levels, to tell how hard each one is for a human.
//
// The player plays in closed loop. At each decision it looks at the screen (every ball's place to the
// pixel, its motion from the last few frames, the puzzle's angle), thinks ahead with the game's own
// physics from what it saw, and picks its next move: wait a while, then hold one half of the screen
// for a while. Its hand is human: each move starts 150 to 300 ms after the look that chose it, and
// each hold lasts what it meant give or take 60 ms. It thinks with the mean delay and checks that a
// move still works at the ends of that spread; it sees how the move went only at its next look.
//
// Its first idea of a level is the level's stored solution (what a player has after a few tries);
// when what it sees says that idea no longer wins, it tries small changes to its next move, and
// failing those, searches for a new way from where the balls are.
//
// Also reported: how robust the stored solution is played blind, with every event moved at random.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Sim.h"
#include "ToolOptions.h"
#include "engine/endless/Random.h"
#include "engine/Paths.h"
#include "engine/SceneFile.h"

namespace {

namespace fs = std::filesystem;
using namespace vx::tools;
using vx::engine::Runtime;

// ------------------------------------------------------------------ chance, repeatable everywhere

/// The engine's chance (engine/endless/Random.h), with a uniform draw in [lo, hi).
struct Rng : vx::engine::endless::Random {
  using Random::Random;
  double Uniform(double lo, double hi) { return lo + (hi - lo) * double(Next() >> 11) * 0x1.0p-53; }
};

uint64_t Hash(const std::string& text) { return vx::engine::endless::Fnv1a(text); }

/// A frame's time as a script writes it: rounded down, since a time rounded up past the frame's
/// start would apply its event a frame late in a replay.
double ScriptTime(double t) { return std::floor(t * 1e4 + 1e-6) / 1e4; }

// The person (Human), its moves and plans, and their repairs are the engine's (engine/endless/Player.h).

// ------------------------------------------------------------------ what the screen shows

/// Ball places over the last frames, as the screen shows them (to the pixel).
struct Sight {
  static constexpr int kSpan = 4;  // frames between the samples a motion is judged from
  std::vector<std::vector<std::pair<b2Body*, b2Vec2>>> frames;

  void Look(Runtime& rt, const Human& human) {
    std::vector<std::pair<b2Body*, b2Vec2>> now;
    for (b2Body* b : BallBodies(rt)) {
      b2Vec2 p = b->GetPosition();
      auto q = [&](float v) { return float(std::round(v / human.pixel) * human.pixel); };
      now.push_back({b, b2Vec2(q(p.x), q(p.y))});
    }
    frames.push_back(std::move(now));
    if (frames.size() > 2 * kSpan + 1) frames.erase(frames.begin());
  }
  static bool Where(const std::vector<std::pair<b2Body*, b2Vec2>>& f, b2Body* b, b2Vec2& out) {
    for (auto& [body, p] : f)
      if (body == b) {
        out = p;
        return true;
      }
    return false;
  }
  /// Puts the balls of a model world where the player saw them, moving as they seemed to move.
  void Apply() const {
    if (frames.empty()) return;
    for (auto& [b, p] : frames.back()) {
      b2Vec2 a = p, c = p, v(0, 0);
      if (frames.size() == 2 * kSpan + 1 && Where(frames[kSpan], b, a) && Where(frames[0], b, c)) {
        // Second-order backward difference: exact for a steady fall, where the mean lags.
        float span = float(kSpan * kDt);
        v = (3.0f * p - 4.0f * a + c);
        v *= 1.0f / (2.0f * span);
      }
      if (p.x == a.x && p.y == a.y && a.x == c.x && a.y == c.y) v.SetZero();
      if ((b->GetPosition() - p).LengthSquared() > 0) b->SetTransform(p, b->GetAngle());
      b->SetLinearVelocity(v);
    }
  }
};

// ------------------------------------------------------------------ thinking ahead

struct Outcome {
  int32_t id = 0;
  int8_t status = 0;  // 0 going on, 1 won, 2 lost
  int16_t balls = 0;
  float score = 0;
  float winAt = 0;
  float angle = 0;
  int16_t cells[8][2] = {};
};
static_assert(sizeof(Outcome) < PIPE_BUF, "outcomes must reach the pipe in one write");

struct Think {
  const Field* field = nullptr;
  const Human* human = nullptr;
  double settle = 2.0;  // how long to watch after the last move for balls still on their way
  double cap = 30;      // how far ahead a plan is followed, in game seconds
  int jobs = 1;
};

/// Plays `plan` in the model world (this process is a fork of the real one) and says how it went.
/// `shift` moves the first move's start and `stretch` its hold: the ends of the hand's spread.
Outcome Rollout(Run& run, const Sight& sight, const Plan& plan, const Think& th, double shift, double stretch) {
  sight.Apply();
  double t0 = run.rt().Time(), t = t0;
  auto until = [&](double end) {
    end = std::min(end, t0 + th.cap);
    while (run.rt().Time() + 1e-9 < end && !run.won && !run.lost) run.Step();
  };
  for (size_t i = 0; i < plan.size() && !run.won && !run.lost; ++i) {
    const Move& m = plan[i];
    run.Hold(None);
    if (m.act == None) {
      until(t += m.wait);
      continue;
    }
    until(t += std::max(0.0, m.wait + th.human->Delay() + (i ? 0 : shift)));
    run.Hold(Act(m.act));
    until(t += std::max(1.0 / 60, m.hold + (i ? 0 : stretch)));
  }
  run.Hold(None);
  until(t + th.settle);
  Outcome o;
  if (run.won) {
    o.status = 1;
    o.winAt = float(run.winAt);
  } else if (run.lost) {
    o.status = 2;
  } else {
    Progress p = Measure(run.rt(), *th.field);
    o.balls = int16_t(p.balls);
    o.score = p.score;
    Runtime& rt = run.rt();
    b2Body* puzzle = PuzzleBody(rt)->body;
    o.angle = puzzle->GetAngle();
    int k = 0;
    for (b2Body* b : BallBodies(rt)) {
      if (k == 8) break;
      b2Vec2 l = puzzle->GetLocalPoint(b->GetPosition());
      o.cells[k][0] = int16_t(std::floor(l.x / 0.25f));
      o.cells[k][1] = int16_t(std::floor(l.y / 0.25f));
      ++k;
    }
  }
  return o;
}

struct Trial {
  Plan plan;
  double shift = 0, stretch = 0;
};

/// Plays every trial in a fork of the real run, up to `th.jobs` side by side.
std::vector<Outcome> Evaluate(Run& run, const Sight& sight, const std::vector<Trial>& trials, const Think& th) {
  std::vector<Outcome> out(trials.size());
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  size_t next = 0, got = 0;
  int running = 0;
  bool closed = false;
  while (got < trials.size()) {
    while (running < th.jobs && next < trials.size()) {
      size_t i = next++;
      pid_t p = fork();
      if (p == 0) {
        close(fds[0]);
        Outcome o = Rollout(run, sight, trials[i].plan, th, trials[i].shift, trials[i].stretch);
        o.id = int32_t(i);
        if (write(fds[1], &o, sizeof o) != ssize_t(sizeof o)) _exit(3);
        _exit(0);
      }
      if (p < 0) {
        std::perror("vexalune-play: fork");
        std::exit(2);
      }
      ++running;
    }
    // With every trial started, the pipe ends when the last of them has: a run that died shows.
    if (next == trials.size() && !closed) {
      close(fds[1]);
      closed = true;
    }
    Outcome o;
    if (read(fds[0], &o, sizeof o) != ssize_t(sizeof o)) {
      std::fputs("vexalune-play: a model run died\n", stderr);
      std::exit(2);
    }
    out[size_t(o.id)] = o;
    ++got;
    if (waitpid(-1, nullptr, 0) > 0) --running;
  }
  while (running > 0 && waitpid(-1, nullptr, 0) > 0) --running;
  close(fds[0]);
  if (!closed) close(fds[1]);
  return out;
}

bool Better(const Outcome& a, const Outcome& b) {
  if (a.status != b.status) return a.status == 1 || b.status == 2;
  if (a.status == 1) return a.winAt < b.winAt;
  if (a.balls != b.balls) return a.balls < b.balls;
  return a.score < b.score;
}

std::string Signature(const Outcome& o) {
  std::vector<std::pair<int, int>> cells;
  for (int i = 0; i < std::min<int>(o.balls, 8); ++i) cells.push_back({o.cells[i][0], o.cells[i][1]});
  std::sort(cells.begin(), cells.end());
  std::ostringstream s;
  s << int(std::floor(std::remainder(o.angle, 6.2831853f) / 0.15f)) << ':';
  for (auto& [x, y] : cells) s << x << ',' << y << ';';
  return s.str();
}

/// A new way from what was seen: a beam search over moves, as the solver does over holds.
/// True with the first winning plan, else false with the nearest one found (maybe none).
bool Search(Run& run, const Sight& sight, const Think& th, Plan& way, int depth = 5, size_t beam = 8) {
  Think shallow = th;
  shallow.settle = 0.8;
  std::vector<Plan> nodes{Plan{}};
  std::set<std::string> everSeen;
  Plan nearest;
  Outcome nearestO;
  nearestO.status = 2;
  const std::vector<Move> moves = MoveSet();
  for (int d = 0; d < depth && !nodes.empty(); ++d) {
    std::vector<Trial> trials;
    for (const Plan& n : nodes)
      for (const Move& m : moves) {
        Plan p = n;
        p.push_back(m);
        trials.push_back({p});
      }
    std::vector<Outcome> outs = Evaluate(run, sight, trials, shallow);
    std::vector<size_t> order;
    for (size_t i = 0; i < outs.size(); ++i)
      if (outs[i].status != 2) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Better(outs[a], outs[b]); });
    if (!order.empty() && outs[order[0]].status == 1) {
      way = trials[order[0]].plan;
      return true;
    }
    if (!order.empty() && Better(outs[order[0]], nearestO)) {
      nearestO = outs[order[0]];
      nearest = trials[order[0]].plan;
    }
    // Half the beam nearest the goal, half never seen before: the way in often leads away first.
    std::vector<Plan> next;
    std::set<std::string> taken;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i : order) {
        if (next.size() >= (pass ? beam : beam / 2)) break;
        std::string s = Signature(outs[i]);
        if (taken.count(s) || (pass == 1 && everSeen.count(s))) continue;
        taken.insert(s);
        next.push_back(trials[i].plan);
      }
    for (size_t i : order) everSeen.insert(Signature(outs[i]));
    nodes = std::move(next);
  }
  way = nearest;
  return false;
}

// ------------------------------------------------------------------ one attempt

struct Attempt {
  bool won = false;
  double time = 0;  // game time of the win, from the level's start
  int decisions = 0, searches = 0;
  std::string script;  // what the hand did, replayable with vexalune --headless --input
  bool replays = true;  // the script, replayed, ends as the attempt did (checked with --verify)
};

struct Level {
  std::string roster, stem, title;
  int index = 0;
  Field field;
  std::vector<vx::engine::InputEvent> solution;
};

Attempt Play(const Level& level, uint64_t seed, const Human& human, int jobs, double limit, bool verify) {
  Attempt a;
  Rng rng(seed);
  Run run(level.roster, level.index, "");
  Think th;
  th.field = &level.field;
  th.human = &human;
  th.jobs = jobs;
  Sight sight;
  Plan plan = PlanFromScript(level.solution, human);
  constexpr int kMaxSearches = 12;
  double calmUntil = 0;
  std::ostringstream script;
  int8_t held = None;
  auto hand = [&](int8_t act) {
    if (act == held) return;
    char t[32];
    std::snprintf(t, sizeof t, "%.4f", ScriptTime(run.rt().Time()));
    if (act == None) script << t << " up\n";
    else script << t << (held == None ? " down " : " move ") << (act == Right ? kRightX : kLeftX) << "\n";
    run.Hold(Act(act));
    held = act;
  };
  auto frame = [&] {
    run.Step();
    sight.Look(run.rt(), human);
  };
  auto until = [&](double t) {
    while (run.rt().Time() + 1e-9 < t && !run.won && !run.lost) frame();
  };
  for (int k = 0; k <= 2 * Sight::kSpan; ++k) sight.Look(run.rt(), human);
  while (!run.won && !run.lost && run.rt().Time() < limit) {
    ++a.decisions;
    // Think: keep the plan if it still wins from what is on screen, else mend its next move.
    std::vector<Plan> ideas = Repairs(plan);
    std::vector<Trial> trials;
    for (const Plan& p : ideas) trials.push_back({p});
    std::vector<Outcome> outs = Evaluate(run, sight, trials, th);
    std::vector<size_t> wins;
    for (size_t i = 0; i < outs.size(); ++i)
      if (outs[i].status == 1) wins.push_back(i);
    // Keeping to the plan comes first, then the earliest win.
    std::stable_sort(wins.begin(), wins.end(), [&](size_t x, size_t y) {
      if ((x == 0) != (y == 0)) return x == 0;
      return outs[x].winAt < outs[y].winAt;
    });
    int chosen = -1, best = -1;
    // A person favours a move that works however the hand goes: check the spread's two ends.
    double dd = 0.5 * (human.delayMax - human.delayMin);
    for (size_t k = 0; k < std::min<size_t>(wins.size(), 4); ++k) {
      const Plan& p = ideas[wins[k]];
      std::vector<Trial> ends{{p, dd, human.holdNoise}, {p, -dd, -human.holdNoise}};
      std::vector<Outcome> e = Evaluate(run, sight, ends, th);
      int score = (e[0].status == 1) + (e[1].status == 1);
      if (score > best) {
        best = score;
        chosen = int(wins[k]);
      }
      if (score == 2) break;
    }
    size_t nearest = 0;
    for (size_t i = 1; i < outs.size(); ++i)
      if (Better(outs[i], outs[nearest])) nearest = i;
    if (chosen >= 0) {
      plan = ideas[size_t(chosen)];
    } else if (run.rt().Time() >= calmUntil && a.searches < kMaxSearches) {
      ++a.searches;
      Plan found;
      // A search that finds no win is not run again at once: the player follows its nearest way
      // for a while, as a person tries something before thinking it all over again.
      if (!Search(run, sight, th, found)) calmUntil = run.rt().Time() + 1.5;
      plan = found.empty() ? ideas[nearest] : found;
    } else {
      plan = ideas[nearest];
    }
    if (plan.empty()) plan.push_back({None, 0.5f, 0});
    Move m = plan[0];
    // Act: a long wait is watched in parts, so the player can change its mind.
    if (m.act == None || m.wait > 0.6f) {
      float part = std::min(m.wait, 0.6f);
      until(run.rt().Time() + std::max(part, 0.1f));
      if (m.act == None && m.wait <= 0.6f) plan = Rest(plan);
      else plan[0].wait = m.wait - part;
      continue;
    }
    until(run.rt().Time() + m.wait + rng.Uniform(human.delayMin, human.delayMax));
    if (run.won || run.lost) break;
    hand(m.act);
    until(run.rt().Time() + std::max(1.0 / 60, m.hold + rng.Uniform(-human.holdNoise, human.holdNoise)));
    hand(None);
    plan = Rest(plan);
  }
  // Let a ball already on its way in finish.
  until(run.rt().Time() + 3.0);
  a.won = run.won;
  a.time = run.winAt;
  a.script = script.str();
  if (verify) {
    // The saved script must be the attempt: a replay that goes otherwise makes every figure doubtful.
    Run again(level.roster, level.index, a.script);
    again.Until(run.rt().Time());
    a.replays = again.won == run.won && (!run.won || again.winAt == run.winAt);
  }
  return a;
}

/// The stored solution played blind, with every event moved by up to `jitter` seconds either way.
bool Blind(const Level& level, uint64_t seed, double jitter) {
  Rng rng(seed);
  std::vector<std::pair<double, std::string>> events;
  for (const auto& e : level.solution) {
    std::string what = e.kind == vx::engine::InputEvent::Kind::Up ? "up"
                       : e.kind == vx::engine::InputEvent::Kind::Down ? "down " + std::to_string(int(e.x))
                                                                     : "move " + std::to_string(int(e.x));
    events.push_back({std::max(0.0, e.time + rng.Uniform(-jitter, jitter)), what});
  }
  // A person's events keep their order, however late or early each one is.
  std::stable_sort(events.begin(), events.end(), [](auto& x, auto& y) { return x.first < y.first; });
  std::ostringstream s;
  double last = 0;
  for (auto& [t, what] : events) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f ", t);
    s << b << what << "\n";
    last = t;
  }
  Run run(level.roster, level.index, s.str());
  run.Until(last + 6.0);
  return run.won;
}

// ------------------------------------------------------------------ the report

struct Job {
  int level = 0;
  int kind = 0;  // 0 the player, 1 blind at the first jitter, 2 at the second
  int trial = 0;
};

struct Done {
  int32_t level = 0, kind = 0, trial = 0;
  int8_t won = 0;
  float time = 0;
  int32_t decisions = 0, searches = 0;
  int8_t replays = 1;
};

struct Options {
  std::string roster, save, json;
  int attempts = 100, blind = 100, jobs = 1, firstSeed = 1;
  double floor = -1, limit = 60;
  bool verify = false;
  double jitters[2] = {0.05, 0.10};
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

const char* const kUsage =
      "usage: vexalune-play LEVEL|all [options]\n"
      "  LEVEL            a build index of the roster, a scene file name such as level05, or all\n"
      "  --scenes ROSTER  scene roster (default: the game's own)\n"
      "  --attempts N     attempts by the simulated player per level (default 100)\n"
      "  --blind N        blind replays of the stored solution per level and jitter (default 100; 0: none)\n"
      "  --seed S         seed of the first attempt (default 1); attempt k uses S + k - 1\n"
      "  --limit S        game seconds an attempt may take (default 60)\n"
      "  --jobs N         attempts played side by side (default: the number of cores)\n"
      "  --floor F        exit 1 when the player wins less than this share of any level (0 to 1)\n"
      "  --json FILE      one JSON line per level with the figures\n"
      "  --save DIR       the hand's pointer script of every attempt, as DIR/<scene>-<seed>.input\n"
      "  --verify         replay each attempt's script and exit 1 when one ends otherwise\n";

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.jobs = std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
  std::string which;
  vx::tools::ToolOptions cli("vexalune-play", kUsage);
  cli.Text("--scenes", o.roster);
  cli.Number("--attempts", o.attempts, 0);
  cli.Number("--blind", o.blind, 0);
  cli.Number("--seed", o.firstSeed);
  cli.Number("--limit", o.limit);
  cli.Number("--jobs", o.jobs, 1);
  cli.Number("--floor", o.floor);
  cli.Text("--json", o.json);
  cli.Text("--save", o.save);
  cli.Flag("--verify", o.verify);
  if (int code = cli.Parse(argc, argv, which); code >= 0) return code;
  if (o.roster.empty()) o.roster = vx::engine::DefaultRoster();

  vx::engine::Trace trace;
  trace.SetQuiet(true);
  Runtime rt(trace);
  if (!rt.OpenRoster(o.roster)) {
    std::fprintf(stderr, "vexalune-play: cannot read the roster %s\n", o.roster.c_str());
    return 2;
  }
  const std::vector<std::string> roster = rt.Roster();
  std::vector<int> indices;
  char* end = nullptr;
  long n = std::strtol(which.c_str(), &end, 10);
  for (size_t i = 1; i < roster.size(); ++i)
    if (which == "all" || (!*end && n == long(i)) || fs::path(roster[i]).stem() == fs::path(which).stem())
      indices.push_back(int(i));
  if (indices.empty()) {
    std::fprintf(stderr, "vexalune-play: %s is no level of %s\n", which.c_str(), o.roster.c_str());
    return 2;
  }

  std::vector<Level> levels;
  for (int index : indices) {
    Level l;
    l.roster = o.roster;
    l.index = index;
    l.stem = fs::path(roster[size_t(index)]).stem().string();
    std::string path = vx::engine::AssetDir() + "/solutions/" + l.stem + ".input";
    try {
      l.solution = vx::engine::ParseInput(vx::engine::ReadTextFile(path), path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vexalune-play: %s: no usable stored solution (%s); find one with vexalune-solve %s\n",
                   l.stem.c_str(), e.what(), l.stem.c_str());
      return 2;
    }
    Run run(o.roster, index, "");
    run.Until(kDt * 2);
    l.title = run.rt().ActiveName();
    if (run.rt().ActiveIndex() != index || !BuildElementField(run.rt(), l.field)) {
      std::fprintf(stderr, "vexalune-play: %s has no turning puzzle body with a goal on it\n", l.stem.c_str());
      return 2;
    }
    levels.push_back(std::move(l));
  }
  if (!o.save.empty()) fs::create_directories(o.save);

  Human human;
  std::vector<Job> jobs;
  for (size_t l = 0; l < levels.size(); ++l) {
    for (int k = 0; k < o.attempts; ++k) jobs.push_back({int(l), 0, k});
    for (int kind : {1, 2})
      for (int k = 0; k < o.blind; ++k) jobs.push_back({int(l), kind, k});
  }
  // One attempt a worker; a single attempt thinks with every core instead.
  int inner = jobs.size() == 1 ? o.jobs : 1;
  std::vector<Done> done;
  int fds[2];
  if (pipe(fds) != 0) return 2;
  size_t next = 0;
  int running = 0;
  bool closed = false;
  while (done.size() < jobs.size()) {
    while (running < o.jobs && next < jobs.size()) {
      Job j = jobs[next++];
      pid_t p = fork();
      if (p == 0) {
        close(fds[0]);
        const Level& l = levels[size_t(j.level)];
        uint64_t seed = uint64_t(o.firstSeed + j.trial);
        Done d;
        d.level = j.level;
        d.kind = j.kind;
        d.trial = j.trial;
        if (j.kind == 0) {
          Attempt a = Play(l, Hash(l.stem) ^ seed, human, inner, o.limit, o.verify);
          d.replays = a.replays;
          d.won = a.won;
          d.time = float(a.time);
          d.decisions = a.decisions;
          d.searches = a.searches;
          if (!o.save.empty()) {
            std::ofstream f(o.save + "/" + l.stem + "-" + std::to_string(seed) + ".input");
            f << "# " << l.title << ": the simulated player, seed " << seed << ", "
              << (a.won ? "won at " + std::to_string(a.time) + " s" : std::string("did not win")) << "\n"
              << a.script;
          }
        } else {
          d.won = Blind(l, Hash(l.stem) ^ (seed * 31 + uint64_t(j.kind)), o.jitters[j.kind - 1]);
        }
        if (write(fds[1], &d, sizeof d) != ssize_t(sizeof d)) _exit(3);
        _exit(0);
      }
      if (p < 0) {
        std::perror("vexalune-play: fork");
        return 2;
      }
      ++running;
    }
    if (next == jobs.size() && !closed) {
      close(fds[1]);
      closed = true;
    }
    Done d;
    if (read(fds[0], &d, sizeof d) == ssize_t(sizeof d)) done.push_back(d);
    else {
      std::fputs("vexalune-play: a worker died\n", stderr);
      return 2;
    }
    if (waitpid(-1, nullptr, 0) > 0) --running;
    if (done.size() % 500 == 0) std::fprintf(stderr, "  %zu of %zu runs done\n", done.size(), jobs.size());
  }
  while (running > 0 && waitpid(-1, nullptr, 0) > 0) --running;
  close(fds[0]);

  std::ofstream json;
  if (!o.json.empty()) json.open(o.json);
  std::printf("%-8s %-22s %7s %8s %8s %9s %9s %7s\n", "scene", "title", "player", "median s", "p90 s", "blind 50",
              "blind 100", "looks");
  int failing = 0;
  for (const Done& d : done)
    if (!d.replays) {
      std::fprintf(stderr, "vexalune-play: %s, seed %d: the attempt's script replays to another end\n",
                   levels[size_t(d.level)].stem.c_str(), o.firstSeed + d.trial);
      ++failing;
    }
  for (size_t l = 0; l < levels.size(); ++l) {
    int wins = 0, tries = 0, blind[2] = {0, 0}, decisions = 0, searches = 0;
    std::vector<double> times;
    for (const Done& d : done) {
      if (d.level != int(l)) continue;
      if (d.kind == 0) {
        ++tries;
        decisions += d.decisions;
        searches += d.searches;
        if (d.won) {
          ++wins;
          times.push_back(d.time);
        }
      } else if (d.won) {
        ++blind[d.kind - 1];
      }
    }
    std::sort(times.begin(), times.end());
    double share = tries ? double(wins) / tries : 0;
    // Nearest rank: the least time that 90 % of the wins took no longer than.
    double median = Median(times),
           p90 = times.empty() ? 0 : times[size_t(std::ceil(0.9 * double(times.size()))) - 1];
    const Level& lv = levels[l];
    char b50[16] = "-", b100[16] = "-";
    if (o.blind) {
      std::snprintf(b50, sizeof b50, "%.0f%%", 100.0 * blind[0] / o.blind);
      std::snprintf(b100, sizeof b100, "%.0f%%", 100.0 * blind[1] / o.blind);
    }
    std::printf("%-8s %-22.22s %6.0f%% %8.2f %8.2f %9s %9s %7.1f\n", lv.stem.c_str(), lv.title.c_str(), 100 * share,
                median, p90, b50, b100, tries ? double(decisions) / tries : 0.0);
    if (json) {
      vx::engine::Json j = {{"scene", lv.stem},        {"index", lv.index},      {"title", lv.title},
                            {"attempts", tries},       {"wins", wins},           {"median", median},
                            {"p90", p90},              {"blind", o.blind},       {"blind50", blind[0]},
                            {"blind100", blind[1]},    {"looks", tries ? double(decisions) / tries : 0.0},
                            {"searches", searches},    {"seed", o.firstSeed}};
      json << j.dump() << "\n";
    }
    if (o.floor >= 0 && share < o.floor) {
      std::fprintf(stderr, "vexalune-play: %s \"%s\": the simulated player won %d of %d attempts, under the floor of %.0f%%\n",
                   lv.stem.c_str(), lv.title.c_str(), wins, tries, 100 * o.floor);
      ++failing;
    }
  }
  return failing ? 1 : 0;
}
