/*
 * Keeps the shape map and its order list in step, and moves the revision on as bodies, shapes and
 * models change.
 */
#include "engine/view/View.h"

#include <algorithm>

namespace vx::engine::view {

void Scene::RemoveBody(Id id) {
  bodies_.Remove(id);
  ++revision_;
}

Id Scene::AddShape(Shape shape) {
  Id id = shapes_.Insert(std::move(shape));
  shapeOrder_.push_back(id);
  ++revision_;
  return id;
}

void Scene::RemoveShape(Id id) {
  // A stale id leaves the revision alone, so no shape lists are redone for nothing.
  if (!shapes_.Get(id)) return;
  shapes_.Remove(id);
  std::erase(shapeOrder_, id);
  ++revision_;
}

void Scene::Remove(const void* look) {
  if (std::erase_if(models_, [&](const ModelEntry& e) { return e.look == look; })) ++revision_;
  // Needs a non-null look: pointers an entry leaves unset are null and would match.
  std::erase_if(screen_, [&](const ScreenEntry& e) { return e.textLook == look || e.panel == look || e.button == look; });
  std::erase_if(cameras_, [&](const CameraEntry& e) { return e.look == look; });
  std::erase_if(lights_, [&](const LightEntry& e) { return e.look == look; });
  std::erase_if(effects_, [&](const EffectEntry& e) { return e.look == look; });
}

}  // namespace vx::engine::view
