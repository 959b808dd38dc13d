#pragma once
// What the simulated player thinks in: a person's hand (delay and noise), and plans of moves (wait,
// then hold one half of the screen). The level tools' player and the in-game prover share them.
#include <cstdint>
#include <vector>

#include "engine/Session.h"
#include "engine/endless/LevelRun.h"

namespace vx::engine::endless {

struct Human {
  double delayMin = 0.15, delayMax = 0.30;  // from a look to the hand acting on it
  double holdNoise = 0.06;                  // a hold lasts what was meant, give or take this
  double pixel = 0.005;                     // metres of the play plane a screen pixel shows
  double Delay() const { return 0.5 * (delayMin + delayMax); }
};

/// Wait `wait` seconds, then hold `act` for `hold` seconds (None: only the wait).
struct Move {
  int8_t act = None;
  float wait = 0, hold = 0;
};
using Plan = std::vector<Move>;

/// A winning script as moves; a gap between holds becomes the wait that, with the delay, fills it.
Plan PlanFromScript(const std::vector<InputEvent>& events, const Human& human);
inline Plan Rest(const Plan& p) { return p.empty() ? p : Plan(p.begin() + 1, p.end()); }
/// Small changes to the next move, each followed by the rest of the plan; the plan itself first.
std::vector<Plan> Repairs(const Plan& plan);
/// The single moves a player tries from scratch.
std::vector<Move> MoveSet();

}  // namespace vx::engine::endless
