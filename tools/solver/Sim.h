#pragma once
// What the level tools share: the engine's in-process level run and the simulated player's moves
// (engine/endless), with this game's component types.
#include <string>
#include <vector>

#include "app/Game.h"
#include "engine/endless/LevelRun.h"
#include "engine/endless/Player.h"

namespace vx::tools {

using engine::endless::Act;
using engine::endless::BallBodies;
using engine::endless::Field;
using engine::endless::Human;
using engine::endless::kDt;
using engine::endless::kLeftX;
using engine::endless::kRightX;
using engine::endless::Left;
using engine::endless::Measure;
using engine::endless::Move;
using engine::endless::MoveSet;
using engine::endless::None;
using engine::endless::Plan;
using engine::endless::PlanFromScript;
using engine::endless::Progress;
using engine::endless::PuzzleBody;
using engine::endless::Repairs;
using engine::endless::Rest;
using engine::endless::Right;

/// The distance field with what the game's elements say of a level.
inline bool BuildElementField(engine::Runtime& rt, Field& f) {
  return engine::endless::BuildField(rt, f, app::Setup().fieldHints);
}

/// A level of a roster, run with the game's own setup.
struct Run : engine::endless::Run {
  Run(const std::string& roster, int index, const std::string& script)
      : engine::endless::Run(app::Setup(), roster, index, script) {}
};

}  // namespace vx::tools
