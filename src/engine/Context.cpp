#include "engine/Context.h"

#include <stdexcept>

namespace vx::engine {

namespace {
// The game's code reaches the engine through free functions, so they need one binding; nothing in
// the engine itself reads it. One per thread: a level being proved on a worker runs a session of its own.
thread_local Context* g_bound = nullptr;
}  // namespace

Context::Context(Runtime& r, Trace& t) : runtime(r), trace(t), previous_(g_bound) { g_bound = this; }

Context::~Context() { g_bound = previous_; }

Context& Context::Bound() {
  if (!g_bound) throw std::logic_error("no engine runtime is running");
  return *g_bound;
}

Context* Context::BoundOrNull() { return g_bound; }

Context::Scope::Scope(Context* c) : outer_(g_bound) { g_bound = c; }

Context::Scope::~Scope() { g_bound = outer_; }

}  // namespace vx::engine
