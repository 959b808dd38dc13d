#pragma once
// Scene queries and the scene manager. Lookups are exact, case-sensitive and see active objects only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Component.h"

namespace vx {

/// One active object with this exact name, or an absent handle.
ObjectRef FindByName(std::string_view name);
/// One active object that carries this exact tag, or an absent handle.
ObjectRef FindByTag(std::string_view tag);
/// Every active object that carries this exact tag, in scene order.
std::vector<ObjectRef> FindAllByTag(std::string_view tag);
/// Asks for the object (and its children) to be destroyed at the end of this frame's update. From now
/// on it raises no contact events and its components get no first-frame call.
void Destroy(ObjectRef object);
/// Marks the object to survive scene loads.
void KeepAcrossLoads(ObjectRef object);

namespace scenes {
/// Replaces every loaded scene with the one at this build index, from the next frame on. Wide, so
/// the index after the largest one is asked for as itself and refused as not in the roster.
void Load(int64_t buildIndex);
int ActiveIndex();
std::string ActiveName();
}  // namespace scenes

template <class T>
bool ClaimSingleton(T* self, Ref<T>& slot) {
  if (!slot) {
    slot = Ref<T>(self);
    KeepAcrossLoads(self->Owner());
    return true;
  }
  Destroy(self->Owner());
  return false;
}

}  // namespace vx
