#pragma once
#include "platform/Registry.h"

namespace vx::play {
/// Registers the components around the level flow.
void RegisterPlayTypes(Registry& registry);
}  // namespace vx::play
