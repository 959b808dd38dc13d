#pragma once
// The headless backend: no window, no drawing, a fixed clock of Runtime::kPhysicsStep a frame, so the
// same scene, script and binary always give the same trace.
#include "engine/Session.h"

namespace vx::engine {

/// Runs the session for the frames or seconds the options ask (60 s by default), then writes the
/// end-of-run state. Returns the exit code.
int RunHeadless(const Options& options, const GameSetup& game);

}  // namespace vx::engine
