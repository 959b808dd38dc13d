#pragma once
#include "platform/Registry.h"

namespace vx {
/// Registers the front-menu and app-service components and their editor fields.
void RegisterFrontendTypes(Registry& registry);
}
