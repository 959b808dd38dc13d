#pragma once
// This game as the engine sees it: its component types, and what lies past the
// last level. The desktop game, the headless runner, the tools and the tests start sessions with it.
#include <string>

#include "engine/Session.h"

namespace vx::app {

/// Registers every component type: the engine's, the game's and the front end's.
void RegisterAllTypes(Registry& registry);

/// The types, the default roster and the closing scene, for engine::Session.
engine::GameSetup Setup();

}  // namespace vx::app
