// The cost of a generated level: making and proving candidates until one passes, per offered level,
// on one core. `endless_bench [LEVELS] [FIRST]` makes endless levels FIRST.. in a row (default 100
// from 1) and prints each level's time, candidates and verdicts, then the median, p95 and worst.
// `--daily DATE [DAYS]` does the same for daily levels from DATE on. `--plain` proves as before the
// quick rejections (idling the full minute, every check in its old order), for a before/after figure
// from the same build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/Game.h"
#include "engine/Paths.h"
#include "engine/SceneFile.h"
#include "engine/endless/Generator.h"
#include "engine/endless/Prover.h"
#include "engine/endless/Random.h"

namespace {

using namespace vx::engine::endless;

// CPU time of the calling thread alone, so time spent waiting or lost to other processes is left
// out. The value means something only as a difference between two calls on the same thread.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Takes its own copy, so sorting leaves the caller's list in level order. The list must hold at
// least one value. With 10 values, q 0.5 gives rank 5, the lower of the two middle ones, and q
// 0.95 gives 9.5, rounded up to rank 10, the largest.
double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  // Nearest rank.
  size_t k = size_t(std::max(1.0, std::ceil(q * double(v.size()))));
  return v[std::min(k, v.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
  bool daily = false;
  std::string date = "2026-01-01";
  std::vector<std::string> args(argv + 1, argv + argc);
  bool plain = false;
  if (auto it = std::find(args.begin(), args.end(), "--plain"); it != args.end()) {
    plain = true;
    // Taken out before the positions are read, so the flag may stand anywhere without shifting
    // LEVELS or DATE.
    args.erase(it);
  }
  if (!args.empty() && args[0] == "--daily") {
    daily = true;
    if (args.size() < 2) {
      std::fputs("usage: endless_bench [LEVELS] [FIRST] | --daily DATE [DAYS]\n", stderr);
      return 2;
    }
    date = args[1];
    // With the flag and DATE gone, DAYS sits at args[0] and is read as the count below, just as
    // LEVELS is.
    args.erase(args.begin(), args.begin() + 2);
  }
  int count = args.size() > 0 ? std::atoi(args[0].c_str()) : 100;
  int first = args.size() > 1 ? std::atoi(args[1].c_str()) : 1;
  Parts parts;
  try {
    parts = ReadParts(vx::engine::AssetDir() + "/scenes/endless-parts.json");
  } catch (const vx::engine::FileError& e) {
    std::fprintf(stderr, "endless_bench: %s\n", e.what());
    return 2;
  }
  vx::engine::GameSetup game = vx::app::Setup();
  ProofRules rules;
  // The commas join all five assignments into one statement, so the if governs every one of them.
  if (plain) rules.idleEndsAtRest = false, rules.stall = 0, rules.maxFrames = 1500000, rules.continueRuns = false, rules.steadyWin = false;
  // Read after --plain has set its values, so a stall given here replaces the 0 that --plain puts
  // in.
  if (auto it = std::find(args.begin(), args.end(), "--stall"); it != args.end() && it + 1 != args.end()) {
    rules.stall = std::atof(it[1].c_str());
    args.erase(it, it + 2);
  }
  // One entry per offered level in each of these lists, whether or not the level was proved.
  std::vector<double> cpu, wall, gen;
  std::vector<int> tried;
  std::vector<double> levelFrames;  // load does not change these
  int unproved = 0;
  long frames = 0, idleFrames = 0, solveFrames = 0;
  std::printf("%-22s %9s %9s %6s %8s %8s  %s\n", "level", "cpu s", "wall s", "tried", "solved s", "player", "set aside");
  for (int i = 0; i < count; ++i) {
    int level = first + i;
    std::string day = date;
    if (daily) {
      // Whole days on from DATE, through the C library's calendar.
      std::tm t{};
      // The text gives the full year and months from 1, while tm wants years since 1900 and months
      // from 0, hence the two subtractions.
      std::sscanf(date.c_str(), "%d-%d-%d", &t.tm_year, &t.tm_mon, &t.tm_mday);
      t.tm_year -= 1900;
      t.tm_mon -= 1;
      t.tm_mday += i;
      t.tm_hour = 12;
      // Called for its side effect: it brings an overflowing day back into the calendar. From
      // 2026-01-31 with i = 1, day 32 of January becomes 2026-02-01. It works in UTC, so the
      // machine's time zone cannot move the date.
      timegm(&t);
      char b[16];
      std::strftime(b, sizeof b, "%Y-%m-%d", &t);
      day = b;
    }
    double c0 = CpuSeconds();
    auto w0 = std::chrono::steady_clock::now();
    double generating = 0;
    std::string verdicts;
    bool proved = false;
    ProofReport last;
    int k = 0;
    long framesBefore = frames;
    // The increment also runs after the candidate that passes, so k ends as the number tried:
    // success at k = 2 leaves 3, and 40 failures leave 40.
    for (; k < 40 && !proved; ++k) {
      LevelPlan plan = daily ? DailyPlan(day, k) : EndlessPlan(level, k);
      double g0 = CpuSeconds();
      std::string text = Generate(plan, parts);
      generating += CpuSeconds() - g0;
      // The shortest allowed win depends on this plan's difficulty, so it must be set before the
      // prover is given the rules.
      rules.shortest = ShortestWin(plan.difficulty);
      Prover p(game, text, WinKey(plan.mode), rules, plan.seed);
      // Work is repeated until it returns true; the report is read after that.
      while (!p.Work(1 << 16)) {
      }
      last = p.Report();
      frames += last.frames;
      idleFrames += last.idleFrames;
      solveFrames += last.solveFrames;
      proved = last.proved;
      // Frame counts are whole thousands, rounded down. A proved candidate shows searching plus
      // the player's runs, with idling left out: 90,000 frames, of which 50,000 searching and
      // 10,000 idling, print as 50k + 30k.
      if (!proved) verdicts += (verdicts.empty() ? "" : "; ") + last.why + " (" + std::to_string(last.frames / 1000) + "k)";
      else verdicts += (verdicts.empty() ? "" : "; ") + std::string("proved (") + std::to_string(last.solveFrames / 1000) + "k + " +
                       std::to_string((last.frames - last.solveFrames - last.idleFrames) / 1000) + "k)";
    }
    double c = CpuSeconds() - c0;
    // The growth of the running total, so rejected candidates' frames count towards the level as
    // well.
    levelFrames.push_back(double(frames - framesBefore));
    double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    cpu.push_back(c);
    wall.push_back(w);
    gen.push_back(generating);
    tried.push_back(k);
    if (!proved) ++unproved;
    char player[16];
    std::snprintf(player, sizeof player, "%d/%d", last.playerWins, last.playerAttempts);
    std::string name = daily ? "Daily " + day : "Endless " + std::to_string(level);
    std::printf("%-22s %9.3f %9.3f %6d %8.2f %8s  %s\n", name.c_str(), c, w, k, proved ? last.solvedAt : 0.0,
                proved ? player : "-", verdicts.empty() ? "" : verdicts.c_str());
    // Shows each level as it finishes, even when the output goes to a pipe or file.
    std::fflush(stdout);
  }
  std::vector<double> perTry;
  for (size_t i = 0; i < tried.size(); ++i) perTry.push_back(double(tried[i]));
  std::printf("\n%d levels, %d proved; per offered level, cpu: median %.3f s, p95 %.3f s, worst %.3f s; "
              "wall: median %.3f s, p95 %.3f s; candidates: median %.0f, p95 %.0f; generating alone: median %.5f s; "
              "%.1f M frames simulated (idling %.1f M, searching %.1f M, the player %.1f M); frames per offered level: "
              "median %.0f k, p95 %.0f k, worst %.0f k\n",
              count, count - unproved, Quantile(cpu, 0.5), Quantile(cpu, 0.95), Quantile(cpu, 1.0), Quantile(wall, 0.5),
              Quantile(wall, 0.95), Quantile(perTry, 0.5), Quantile(perTry, 0.95), Quantile(gen, 0.5), double(frames) / 1e6,
              double(idleFrames) / 1e6, double(solveFrames) / 1e6, double(frames - idleFrames - solveFrames) / 1e6,
              Quantile(levelFrames, 0.5) / 1e3, Quantile(levelFrames, 0.95) / 1e3, Quantile(levelFrames, 1.0) / 1e3);
  // 1 tells a script that some level ran out of candidates; 2 is kept for bad usage and an
  // unreadable parts file.
  return unproved ? 1 : 0;
}
