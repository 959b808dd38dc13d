#pragma once
#include "engine/Session.h"

namespace vx::web {

/// Starts the game on the page's canvas and hands the frames to the browser's animation timer. Returns
/// only on failure (with the exit code); otherwise the game lives as long as the page.
int Run(const engine::GameSetup& game, const engine::Options& options);

}  // namespace vx::web
