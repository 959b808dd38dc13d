#pragma once
// `vexalune --check-scenes [ROSTER]`: the scene lint. Loads every scene of a roster and reports, per
// level scene, what the game's code needs of it and does not find there, or finds twice.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/SceneFile.h"

namespace vx::app {

/// What a level scene lacks or holds twice; empty when it holds everything the game relies on.
std::vector<std::string> LevelFindings(const engine::SceneDesc& scene);

/// Checks every scene of `roster` (the game's own when empty) and the closing scene beside it,
/// writing one line per scene to `out`. Returns 0 when nothing was found, 1 on any finding, 2 when
/// the roster itself is unusable.
int CheckScenes(const std::string& roster, std::FILE* out);

}  // namespace vx::app
