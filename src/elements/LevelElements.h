#pragma once
#include "platform/Registry.h"

namespace vx {
/// Registers the level elements (switches and doors, magnets, one-way gates, portals, gears, ball colours) and their fields.
void RegisterLevelElements(Registry& registry);
}
