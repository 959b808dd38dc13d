#pragma once
// The engine as its pieces see it: the runtime, its log, the system services and the overlays of one
// running game. A session (or a test's harness) makes one and hands it to whatever needs those.
#include "engine/Overlay.h"
#include "engine/SystemServices.h"

namespace vx::engine {

class Runtime;
class Trace;

class Context {
 public:
  /// Binds the platform functions the game calls (platform/) to this context until it is destroyed;
  /// the one made before comes back then. The owner destroys it after the runtime.
  Context(Runtime& runtime, Trace& trace);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Runtime& runtime;
  Trace& trace;
  ui::OverlayStack overlays;
  SystemServices services{*this};

  /// The context the platform functions reach; throws std::logic_error when none is alive.
  static Context& Bound();
  static Context* BoundOrNull();

 private:
  Context* previous_ = nullptr;
};

}  // namespace vx::engine
