/*
 * Declares the call that adds the endless component types to a registry.
 */
#pragma once
#include "platform/Registry.h"

namespace vx::endless {

void RegisterEndlessTypes(Registry& registry);

}  // namespace vx::endless
