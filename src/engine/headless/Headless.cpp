/*
 * Drives a session at the fixed physics step; a failed setup or frame returns 2 at once, without
 * calling End.
 */
#include "engine/headless/Headless.h"

namespace vx::engine {

int RunHeadless(const Options& o, const GameSetup& game) {
  Session s(o, game);
  if (!s.Ready()) return 2;
  long frames = o.frames ? *o.frames : FramesUntil(o.seconds.value_or(60.0));
  for (long f = 0; f < frames; ++f)
    if (s.Frame(Runtime::kPhysicsStep) == Session::FrameResult::Failed) return 2;
  s.End();
  return 0;
}

}  // namespace vx::engine
