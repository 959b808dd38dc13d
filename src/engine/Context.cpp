#include "engine/Context.h"

#include <stdexcept>

namespace vx::engine {

namespace {
// The game's code reaches the engine through free functions, so they need one binding; nothing in
// the engine itself reads it.
Context* g_bound = nullptr;
}  // namespace

Context::Context(Runtime& r, Trace& t) : runtime(r), trace(t), previous_(g_bound) { g_bound = this; }

Context::~Context() { g_bound = previous_; }

Context& Context::Bound() {
  if (!g_bound) throw std::logic_error("no engine runtime is running");
  return *g_bound;
}

Context* Context::BoundOrNull() { return g_bound; }

}  // namespace vx::engine
