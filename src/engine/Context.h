#pragma once
// The engine as its pieces see it: the runtime, its log, the system services and the overlays of one
// running game. A session (or a test's harness) makes one and hands it to whatever needs those.
#include "engine/Overlay.h"
#include "engine/SystemServices.h"

namespace vx::engine {

class Runtime;
class Trace;
namespace endless {
class LevelMaker;
}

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
  /// Makes and proves generated levels; null where the session has none.
  endless::LevelMaker* maker = nullptr;

  /// The context the platform functions reach; throws std::logic_error when none is alive.
  static Context& Bound();
  static Context* BoundOrNull();

  /// Binds another context until the end of its scope, then the one bound before: a session run
  /// inside another's frame (a level being proved in slices) must not leave its binding behind.
  class Scope {
   public:
    explicit Scope(Context* c);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Context* outer_;
  };

 private:
  Context* previous_ = nullptr;
};

}  // namespace vx::engine
