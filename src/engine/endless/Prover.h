#pragma once
// The proof a generated level must pass before it is offered: idling does not end it, a search
// finds a win, and a simulated person (the delay and the noise of a hand) wins enough attempts.
// Every run is a replay from the level's start on the fixed clock, so the proof is the game's own
// physics and repeats exactly; the work goes in slices of frames, so a frame loop can carry it
// when there is no worker thread.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Session.h"
#include "engine/endless/LevelRun.h"
#include "engine/endless/Player.h"

namespace vx::engine::endless {

struct ProofRules {
  double idleSeconds = 60;  // left alone this long, the level must neither be won nor lost
  double step = 0.25;       // the search's hold length
  int beam = 8;
  double longest = 8;       // a win must come within this much play
  double shortest = 0;      // and take at least this much: a quicker one is too easy for its place
  int attempts = 3;         // by the simulated player, of which at least `wins` must win
  int wins = 2;
  double attemptLimit = 30;  // game seconds an attempt may take
  /// The work a candidate may cost before it is given up: of 100 offered levels one took more than
  /// 112 k, while a candidate that runs out (a hand that never wins, replayed at each look) cost the
  /// whole budget, the most of any verdict.
  long maxFrames = 120000;
  /// Left alone, a level whose every body has fallen asleep stays as it is: idling ends there.
  bool idleEndsAtRest = true;
  /// The search gives up when this much play went by without the balls coming nearer (0: never).
  double stall = 1.25;
  /// A search step goes on from its parent's run where it can, instead of replaying from the start.
  bool continueRuns = true;
  /// The search's win must still win with its every event a frame early and a frame late (else the
  /// search goes on): a win that needs its exact frame could be lost on a build whose maths rounds
  /// a last bit otherwise.
  bool steadyWin = true;
};

struct ProofReport {
  bool done = false, proved = false;
  std::string why;       // what failed, or "proved"
  std::string solution;  // the search's winning pointer script
  double solvedAt = 0;   // game time of its win
  int playerWins = 0, playerAttempts = 0;
  std::vector<std::string> attempts;  // the hand's script of each attempt
  long frames = 0;                    // simulated frames spent
  long idleFrames = 0, solveFrames = 0;  // of which idling and searching (the rest is the player's)
  int runs = 0;                       // level runs started
};

class Prover {
 public:
  /// `winKey`: the settings key the level's flow controller writes on a win.
  Prover(GameSetup game, std::string sceneText, std::string winKey, ProofRules rules = {}, uint64_t seed = 1);
  ~Prover();
  /// Plays up to about `frames` frames of the proof; true once the verdict is in.
  bool Work(long frames);
  const ProofReport& Report() const { return report_; }

 private:
  struct Rollout {
    std::string script;
    double until = 0;
    // results
    int status = 0;  // 0 going on, 1 won, 2 lost
    double winAt = 0, lostAt = 0;
    int balls = 0;
    float score = 0;
    std::string signature;
    std::unique_ptr<Run> live;  // the run, kept where the search may go on from it
  };
  struct Node {
    std::vector<int8_t> acts;
    std::unique_ptr<Run> live;
  };
  struct Attempt;

  void Finish(bool proved, std::string why);
  bool AtRest();
  void Record(Rollout& r);
  void BatchDone();
  void SolveBatch();
  void SolveDone();
  void StartAttempt();
  void EndAttempt(bool won);
  void DecideBatch();
  void DecideDone();
  void Act(Plan plan);
  std::string Continue(const Plan& plan, double shift, double stretch, double& end) const;
  std::string SolverScript(const std::vector<int8_t>& acts, double shift = 0) const;
  void SteadyDone();
  void Deepen();
  void Accept(size_t i);
  std::vector<int8_t> ActsOf(size_t i) const;

  GameSetup game_;
  std::string scene_, winKey_;
  std::shared_ptr<const Json> document_;
  ProofRules rules_;
  uint64_t seed_;
  ProofReport report_;
  Human human_;

  enum class Phase { Idle, Solve, Steady, Play } phase_ = Phase::Idle;
  std::vector<Rollout> batch_;
  size_t next_ = 0;
  std::unique_ptr<Run> run_;
  Field field_;

  std::vector<Node> beam_;
  std::set<std::string> everSeen_;
  int depth_ = 0;
  int bestBalls_ = 1 << 30, bestDepth_ = 0;
  float bestScore_ = 1e30f;

  std::unique_ptr<Attempt> attempt_;
  std::vector<Plan> ideas_;
  bool secondLook_ = false;  // the batch holds the other ideas, after the plan itself did not hold
  Plan solutionPlan_;
  std::vector<Rollout> searched_;  // the search's batch, while its wins are tried a frame off
  std::vector<size_t> wins_;
};

}  // namespace vx::engine::endless
