#pragma once
// What a backend supplies to the core. The core (runtime, scene files, physics, input routing) knows
// no window; a backend brings the rest, and that is this short list:
//
//   1. A surface and its GL context, created before the session's first frame, and the drawable size
//      (ScreenSize) with the edges the system covers (SafeInsets). Headless: no surface; the size and
//      the insets are the ones given on the command line.
//   2. Window events turned into the core's input: pointer downs, moves and ups in drawable pixels
//      (origin top-left, y down), and keys, handed over in PumpEvents.
//   3. The clock: the `dt` of every frame. Windowed, the wall-clock delta through WallFrameDelta;
//      on the fixed clock (headless, screenshots, replays) exactly Runtime::kPhysicsStep.
//   4. Who calls the frame function and when: Session::Frame once a frame, from a loop (desktop,
//      headless) or a per-frame callback (a browser's animation frame). The core calls Render back
//      at the frame's render step.
//   5. The system services (SystemServices): opening links, the clipboard, the share panel or sheet,
//      and where the settings file lives.
//
// The desktop backend is engine/desktop/, the headless runner engine/headless/.
#include <algorithm>

#include <glm/glm.hpp>

#include "engine/Layout.h"

namespace vx::engine {

class Runtime;
class Session;

class Backend {
 public:
  virtual ~Backend() = default;
  /// The drawable size in pixels: the unit of pointer positions and of the screen width the game reads.
  virtual glm::ivec2 ScreenSize() const = 0;
  /// Drawable pixels at each edge that a notch, rounded corners or the system's bars cover.
  virtual ui::Insets SafeInsets() const { return {}; }
  /// Hands every pending event to the session's input; false once the player asked to quit.
  virtual bool PumpEvents(Session&) { return true; }
  /// The frame's render step: advances effects by `dt` and, when `draw`, draws the runtime's state.
  virtual void Render(Runtime&, double /*dt*/, bool /*draw*/) {}
};

/// The longest frame the game lets pass at once: a stall (a dragged window, a debugger, a tab in the
/// background) must not make the physics run away.
inline constexpr double kMaxFrameDelta = 0.1;

/// The `dt` of a windowed frame that began `wallSeconds` after the last one.
inline double WallFrameDelta(double wallSeconds) { return std::clamp(wallSeconds, 0.0, kMaxFrameDelta); }

}  // namespace vx::engine
