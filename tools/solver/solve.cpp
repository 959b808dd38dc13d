// vexalune-solve: finds a pointer script that wins a level in the headless runner.
//
// A beam search over short holds (right half, left half, nothing). Candidates are scored by how
// far each ball still has to go to the goal along the puzzle's passages: a distance field in the
// puzzle's own frame, so turning the body does not change it. The simulation is the real runtime,
// in-process; a forked worker plays a candidate's prefix once and forks again for each next hold,
// so the prefix is not replayed per branch and the workers run side by side.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Sim.h"
#include "ToolOptions.h"
#include "engine/Paths.h"
#include "engine/SceneFile.h"

#include "build_id.h"

namespace {

namespace fs = std::filesystem;
using vx::engine::Runtime;
using vx::Id;

using namespace vx::tools;
constexpr int kMaxBalls = 24;

struct Config {
  std::string roster;
  int index = 0;
  std::string stem;
  double seg = 0.25;
  int beam = 48;
  int jobs = 8;
  double budget = 300;
  double maxTime = 90;
  bool robust = true;
  std::string out;
};

// ------------------------------------------------------------------ the script

/// Transitions only: a hold that goes on is one event, so the script reads as the player plays.
/// `shift` moves every event (for the robustness check); the stored scripts have none.
std::string Script(const std::vector<int8_t>& acts, double seg, double upAt = -1, double shift = 0) {
  std::ostringstream s;
  int8_t held = None;
  for (size_t i = 0; i < acts.size(); ++i) {
    int8_t a = acts[i];
    if (a == held) continue;
    char t[32];
    std::snprintf(t, sizeof t, shift ? "%.4f" : "%.2f", std::max(0.0, double(i) * seg + shift));
    if (a == None) s << t << " up\n";
    else s << t << (held == None ? " down " : " move ") << (a == Right ? kRightX : kLeftX) << "\n";
    held = a;
  }
  if (upAt >= 0 && held != None) {
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", upAt);
    s << t << " up\n";
  }
  return s.str();
}

int Holds(const std::vector<int8_t>& acts) {
  int n = 0;
  int8_t held = None;
  for (int8_t a : acts) {
    if (a != None && a != held) ++n;
    held = a;
  }
  return n;
}

// ------------------------------------------------------------------ search

struct Result {
  int32_t node = 0;
  int8_t act = 0;
  int8_t status = 0;  // 0 going on, 1 won, 2 lost
  int8_t robust = 0;  // won also with every event a frame early and a frame late
  int16_t balls = 0;
  float score = 0;
  float angle = 0;
  float winAt = 0;
  float pos[kMaxBalls][2] = {};
};
static_assert(sizeof(Result) < PIPE_BUF, "results must reach the pipe in one write");

Result Observe(Run& run, const Field& field) {
  Result r;
  if (run.won) {
    r.status = 1;
    r.winAt = float(run.winAt);
    return r;
  }
  if (run.lost) {
    r.status = 2;
    return r;
  }
  Runtime& rt = run.rt();
  vx::engine::Body* puzzle = vx::tools::PuzzleBody(rt);
  std::vector<Id> balls;
  rt.FindAllByTag("ball", balls);
  r.angle = puzzle->body->GetAngle();
  for (Id b : balls) {
    auto* rb = rt.Find<vx::engine::Body>(b);
    if (!rb || !rb->body) continue;
    b2Vec2 local = puzzle->body->GetLocalPoint(rb->body->GetPosition());
    if (r.balls < kMaxBalls) {
      r.pos[r.balls][0] = local.x;
      r.pos[r.balls][1] = local.y;
    }
    ++r.balls;
    r.score += field.ForBall(rt, b, local);
  }
  return r;
}

struct Node {
  std::vector<int8_t> acts;
  Result last;
};

std::string Signature(const Result& r) {
  // Ball order does not matter; the puzzle angle is kept coarse, so near-copies collapse.
  std::vector<std::pair<int, int>> cells;
  for (int i = 0; i < std::min<int>(r.balls, kMaxBalls); ++i)
    cells.push_back({int(std::floor(r.pos[i][0] / 0.2f)), int(std::floor(r.pos[i][1] / 0.2f))});
  std::sort(cells.begin(), cells.end());
  std::ostringstream s;
  s << int(std::floor(std::remainder(r.angle, 6.2831853f) / 0.1f)) << ':';
  for (auto& [x, y] : cells) s << x << ',' << y << ';';
  return s.str();
}

/// Plays each node's prefix once in a worker, then forks a child per next hold.
std::vector<Result> Expand(const Config& c, const Field& field, const std::vector<Node>& beam) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  std::vector<Result> results;
  size_t next = 0;
  int running = 0;
  auto reap = [&](bool block) {
    int status = 0;
    pid_t p = waitpid(-1, &status, block ? 0 : WNOHANG);
    if (p > 0) --running;
    return p > 0;
  };
  auto drain = [&](bool all) {
    Result r;
    while (true) {
      ssize_t n = read(fds[0], &r, sizeof r);
      if (n == ssize_t(sizeof r)) results.push_back(r);
      if (!all || n <= 0) break;
    }
  };
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (next < beam.size() || running > 0) {
    while (running < c.jobs && next < beam.size()) {
      size_t i = next++;
      pid_t p = fork();
      if (p == 0) {
        close(fds[0]);
        const Node& node = beam[i];
        double t = double(node.acts.size()) * c.seg;
        Run run(c.roster, c.index, Script(node.acts, c.seg));
        run.Until(t);
        for (int8_t a : {None, Right, Left}) {
          pid_t q = fork();
          if (q == 0) {
            std::vector<int8_t> acts = node.acts;
            acts.push_back(a);
            run.SetScript(Script(acts, c.seg));
            run.Until(t + c.seg);
            Result r = Observe(run, field);
            r.node = int32_t(i);
            r.act = a;
            if (r.status == 1 && c.robust) {
              // A win that a frame's difference undoes is likely to break with the next small
              // change to the physics; prefer wins with margin.
              r.robust = 1;
              for (double shift : {-kDt, kDt}) {
                Run v(c.roster, c.index, Script(acts, c.seg, -1, shift));
                v.Until(r.winAt + 0.5);
                if (!v.won) r.robust = 0;
              }
            }
            if (write(fds[1], &r, sizeof r) != ssize_t(sizeof r)) _exit(3);
            _exit(0);
          }
          int st = 0;
          waitpid(q, &st, 0);
        }
        _exit(0);
      }
      ++running;
    }
    drain(true);
    if (!reap(false)) {
      drain(true);
      usleep(200);
    }
  }
  // Children are gone; whatever they wrote is in the pipe.
  int flags = fcntl(fds[0], F_GETFL);
  fcntl(fds[0], F_SETFL, flags & ~O_NONBLOCK);
  close(fds[1]);
  Result r;
  while (read(fds[0], &r, sizeof r) == ssize_t(sizeof r)) results.push_back(r);
  close(fds[0]);
  return results;
}

const char* const kUsage =
      "usage: vexalune-solve LEVEL [options]\n"
      "  LEVEL             a build index of the roster, a scene file name such as level05, or all\n"
      "  --scenes ROSTER   scene roster (default: the game's own)\n"
      "  --budget S        give up after S seconds of search (default 300)\n"
      "  --beam N          candidates kept per step (default 48)\n"
      "  --step S          length of one hold or pause in seconds (default 0.25)\n"
      "  --max-time S      longest solution in game seconds (default 90)\n"
      "  --jobs N          parallel workers (default: the number of cores)\n"
      "  --exact           take the first win, even one that a frame's shift of the holds undoes\n"
      "  --out FILE        where to write the script (default assets/solutions/<scene>.input)\n";

struct Outcome {
  int code = 1;  // 0 won, 1 no win found, 2 the level cannot be searched
  std::string title;
  double searched = 0, winAt = 0;
  int holds = 0;
  bool robust = false;
};

/// Searches one level and writes its script to `c.out` on a win.
Outcome Solve(const Config& c) {
  Outcome result;

  Field field;
  std::string& title = result.title;
  {
    Run run(c.roster, c.index, "");
    run.Until(kDt * 2);
    title = run.rt().ActiveName();
    if (run.rt().ActiveIndex() != c.index || !BuildElementField(run.rt(), field)) {
      std::fprintf(stderr, "vexalune-solve: %s has no turning puzzle body with a goal on it\n", c.stem.c_str());
      result.code = 2;
      return result;
    }
  }
  std::fprintf(stderr, "%s \"%s\": searching (beam %d, step %.2f s, %d workers, budget %.0f s)\n", c.stem.c_str(),
               title.c_str(), c.beam, c.seg, c.jobs, c.budget);

  auto t0 = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  std::vector<Node> beam{Node{}};
  std::set<std::string> everSeen;
  // A win without margin, kept in case no win with margin turns up.
  Result fallback;
  std::vector<int8_t> fallbackActs;
  double fallbackTook = 0;
  auto write = [&](const Result& w, std::vector<int8_t> acts = {}, double took = -1) -> Outcome {
    if (acts.empty()) {
      acts = beam[size_t(w.node)].acts;
      acts.push_back(w.act);
    }
    while (!acts.empty() && acts.back() == None) acts.pop_back();
    double upAt = double(acts.size()) * c.seg;
    if (took < 0) took = elapsed();
    fs::create_directories(fs::path(c.out).parent_path());
    std::ofstream out(c.out);
    char head[640];
    std::snprintf(head, sizeof head,
                  "# %s: won at %.2f s with %d holds; found by vexalune-solve in %.1f s (beam %d, step %.2f s)\n"
                  "# %s\n"
                  "# build: %s\n",
                  title.c_str(), double(w.winAt), Holds(acts), took, c.beam, c.seg,
                  w.robust ? "still wins with every event a frame early or late"
                           : "exact timing: a frame early or late does not win",
                  VX_BUILD_ID);
    out << head << Script(acts, c.seg, upAt);
    out.close();
    if (!out) {
      std::fprintf(stderr, "vexalune-solve: cannot write %s\n", c.out.c_str());
      result.code = 2;
      return result;
    }
    std::fprintf(stderr, "won at %.2f s with %d holds after %.1f s of search%s: %s\n", double(w.winAt),
                 Holds(acts), took, w.robust ? "" : " (exact timing)", c.out.c_str());
    return {0, title, took, double(w.winAt), Holds(acts), w.robust != 0};
  };
  auto giveUp = [&]() -> Outcome {
    if (fallback.status) return write(fallback, fallbackActs, fallbackTook);
    result.searched = elapsed();
    return result;
  };
  int maxDepth = int(c.maxTime / c.seg);
  for (int depth = 0; depth < maxDepth; ++depth) {
    std::vector<Result> results = Expand(c, field, beam);
    const Result* win = nullptr;
    for (const Result& r : results) {
      if (r.status != 1) continue;
      auto key = [](const Result& x) { return std::make_tuple(-x.robust, x.winAt, x.node, x.act); };
      if (!win || key(r) < key(*win)) win = &r;
    }
    if (win && (win->robust || !c.robust)) return write(*win);
    if (win && !fallback.status) {
      fallback = *win;
      fallbackActs = beam[size_t(win->node)].acts;
      fallbackActs.push_back(win->act);
      fallbackTook = elapsed();
      std::fprintf(stderr, "  won at %.2f s, but not with a frame's margin: searching on\n", double(win->winAt));
    }
    std::vector<Node> next;
    std::map<std::string, size_t> seen;
    std::vector<const Result*> order;
    for (const Result& r : results)
      if (r.status == 0) order.push_back(&r);
    // Fewer balls left first (a ball in the goal is progress the distance alone would not show).
    std::sort(order.begin(), order.end(), [](const Result* a, const Result* b) {
      if (a->balls != b->balls) return a->balls < b->balls;
      if (a->score != b->score) return a->score < b->score;
      return std::tie(a->node, a->act) < std::tie(b->node, b->act);
    });
    // Half the beam goes to the nearest states, half to states never seen before: the distance
    // ignores gravity, so the way to the goal often leads away from it first (up a wall, round a
    // lip), and a purely greedy beam would stall in front of it.
    auto take = [&](const Result* r) {
      Node n{beam[size_t(r->node)].acts, *r};
      n.acts.push_back(r->act);
      next.push_back(std::move(n));
    };
    std::vector<std::string> sigs;
    for (const Result* r : order) sigs.push_back(Signature(*r));
    std::vector<bool> used(order.size(), false);
    for (size_t k = 0; k < order.size() && int(next.size()) < c.beam / 2; ++k) {
      if (!seen.emplace(sigs[k], k).second) continue;
      used[k] = true;
      take(order[k]);
    }
    for (size_t k = 0; k < order.size() && int(next.size()) < c.beam; ++k) {
      if (used[k] || everSeen.count(sigs[k]) || !seen.emplace(sigs[k], k).second) continue;
      used[k] = true;
      take(order[k]);
    }
    for (size_t k = 0; k < order.size() && int(next.size()) < c.beam; ++k) {
      if (used[k] || !seen.emplace(sigs[k], k).second) continue;
      used[k] = true;
      take(order[k]);
    }
    for (const std::string& s : sigs) everSeen.insert(s);
    if (next.empty()) {
      std::fprintf(stderr, "every candidate lost by %.2f s\n", (depth + 1) * c.seg);
      return giveUp();
    }
    beam = std::move(next);
    if (depth % 4 == 3 || elapsed() > c.budget)
      std::fprintf(stderr, "  %6.2f s of play | %5.1f s searched | best: %d ball(s) left, %.2f m to go | %zu kept\n",
                   (depth + 1) * c.seg, elapsed(), beam[0].last.balls, double(beam[0].last.score), beam.size());
    if (elapsed() > c.budget) {
      std::fprintf(stderr, "budget of %.0f s spent; the nearest try:\n%s", c.budget, Script(beam[0].acts, c.seg).c_str());
      return giveUp();
    }
  }
  std::fprintf(stderr, "no win within %.0f s of play; the nearest try:\n%s", c.maxTime,
               Script(beam[0].acts, c.seg).c_str());
  return giveUp();
}

}  // namespace

int main(int argc, char** argv) {
  Config c;
  c.jobs = std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
  std::string level;
  bool exact = false;
  vx::tools::ToolOptions cli("vexalune-solve", kUsage);
  cli.Text("--scenes", c.roster);
  cli.Number("--budget", c.budget);
  cli.Number("--beam", c.beam, 1);
  cli.Number("--step", c.seg);
  cli.Number("--max-time", c.maxTime);
  cli.Number("--jobs", c.jobs, 1);
  cli.Flag("--exact", exact);
  cli.Text("--out", c.out);
  if (int code = cli.Parse(argc, argv, level); code >= 0) return code;
  c.robust = !exact;
  if (c.roster.empty()) c.roster = vx::engine::DefaultRoster();

  vx::engine::Trace trace;
  trace.SetQuiet(true);
  Runtime rt(trace);
  if (!rt.OpenRoster(c.roster)) {
    std::fprintf(stderr, "vexalune-solve: cannot read the roster %s\n", c.roster.c_str());
    return 2;
  }
  const std::vector<std::string> roster = rt.Roster();
  std::vector<int> levels;
  if (level == "all") {
    for (size_t i = 1; i < roster.size(); ++i) levels.push_back(int(i));
    if (!c.out.empty()) {
      std::fprintf(stderr, "vexalune-solve: --out names one file; \"all\" writes each level's own\n");
      return 2;
    }
  } else {
    // An index or a scene file's stem.
    char* end = nullptr;
    long n = std::strtol(level.c_str(), &end, 10);
    int index = 0;
    if (!*end && n >= 1 && size_t(n) < roster.size()) index = int(n);
    for (size_t i = 1; i < roster.size() && !index; ++i)
      if (fs::path(roster[i]).stem() == fs::path(level).stem()) index = int(i);
    if (!index) {
      std::fprintf(stderr, "vexalune-solve: %s is no level of %s\n", level.c_str(), c.roster.c_str());
      return 2;
    }
    levels.push_back(index);
  }
  int worst = 0;
  std::vector<std::pair<Config, Outcome>> done;
  for (int index : levels) {
    Config one = c;
    one.index = index;
    one.stem = fs::path(roster[size_t(index)]).stem().string();
    if (one.out.empty()) one.out = vx::engine::AssetDir() + "/solutions/" + one.stem + ".input";
    Outcome o = Solve(one);
    // A chaotic level (mills, bumpers, balls knocking each other) may need a wider beam before a
    // win with margin turns up.
    for (int widen = 0; c.robust && o.code == 0 && !o.robust && widen < 2; ++widen) {
      one.beam *= 2;
      std::fprintf(stderr, "%s: trying again with a beam of %d for a win with margin\n", one.stem.c_str(), one.beam);
      double before = o.searched;
      Outcome wider = Solve(one);
      wider.searched += before;
      o = wider;
    }
    worst = std::max(worst, o.code);
    done.push_back({one, o});
  }
  if (levels.size() > 1) {
    std::printf("%-10s %-24s %10s %9s %6s\n", "scene", "title", "search s", "length s", "holds");
    for (auto& [one, o] : done) {
      if (o.code == 0)
        std::printf("%-10s %-24s %10.1f %9.2f %6d\n", one.stem.c_str(), o.title.c_str(), o.searched, o.winAt, o.holds);
      else
        std::printf("%-10s %-24s %10.1f %9s %6s\n", one.stem.c_str(), o.title.c_str(), o.searched, "none", "-");
    }
  }
  return worst;
}
