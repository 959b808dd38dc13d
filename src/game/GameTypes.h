#pragma once
#include "platform/Registry.h"

namespace vx {
/// Registers the level-play components and their editor fields.
void RegisterGameTypes(Registry& registry);
}
