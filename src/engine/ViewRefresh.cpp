// The runtime's side of the view: what moves between drawn frames, and which shapes each model draws.
#include <algorithm>
#include <unordered_map>

#include "engine/Physics.h"
#include "engine/Runtime.h"
#include "engine/render/Look.h"

namespace vx::engine {

namespace {
uint64_t Key(Id id) { return (uint64_t(id.index) << 32) | id.gen; }
}  // namespace

void Runtime::RefreshView() {
  view::Scene& v = view_;
  physics_->PublishPoses();
  // Poses are published afresh each drawn frame, so an offset shows for that frame alone.
  for (const auto& [id, offset] : drawOffsets_)
    if (auto* rb = Find<Body>(id))
      if (view::Body* b = v.MutableBody(rb->viewBody)) {
        b->current.position += offset;
        b->previous.position += offset;
      }
  auto shows = [&](Id id) {
    ObjectData* o = objects_.Get(id);
    return o && !o->dying && ActiveInHierarchy(id);
  };
  if (v.Revision() != viewRevision_) {
    viewRevision_ = v.Revision();
    // A shape is drawn by the models of the nearest object at or above its own that has one.
    std::unordered_map<uint64_t, std::vector<Id>> drawn;
    for (const view::ModelEntry& m : v.Models()) drawn.try_emplace(Key(m.object));
    for (Id s : v.ShapeOrder()) {
      const view::Shape* shape = v.FindShape(s);
      for (Id id = shape->object; ObjectData* o = objects_.Get(id); id = o->parent)
        if (auto it = drawn.find(Key(id)); it != drawn.end()) {
          it->second.push_back(s);
          break;
        }
    }
    for (view::ModelEntry& m : v.MutableModels()) {
      m.body = {};
      for (Id o = m.object; ObjectData* d = objects_.Get(o); o = d->parent)
        if (auto* rb = Find<Body>(o); rb && rb->body) {
          m.body = rb->viewBody;
          break;
        }
      if (m.look->mesh != ModelLook::Mesh::Shapes) continue;
      const std::vector<Id>& shapes = drawn[Key(m.object)];
      if (shapes != m.shapes) m.shapes = shapes, ++m.shapesRevision;
    }
  }
  for (view::ModelEntry& m : v.MutableModels()) {
    m.visible = shows(m.object);
    if (m.visible && m.look->mesh != ModelLook::Mesh::Shapes) m.world = WorldMatrix(m.object);
  }
  for (view::ScreenEntry& e : v.MutableScreen()) e.visible = shows(e.object);
  for (view::CameraEntry& e : v.MutableCameras()) e.visible = shows(e.object);
  for (view::LightEntry& e : v.MutableLights()) e.visible = shows(e.object);
  // Effects play whether or not their object shows.
  for (view::EffectEntry& e : v.MutableEffects()) {
    e.visible = objects_.Get(e.object) != nullptr;
    if (e.visible) e.position = glm::vec3(WorldMatrix(e.object)[3]);
  }
  view::Sky& sky = v.MutableSky();
  sky.generation = skyGen_;
  sky.preset = 0, sky.rotation = 0, sky.exposure = 1;
  if (sky_) {
    sky.preset = std::max(SkyPresetIndex(sky_->name), 0);
    if (float* r = sky_->Float("_Rotation")) sky.rotation = *r;
    if (float* e = sky_->Float("_Exposure")) sky.exposure = std::clamp(*e, 0.0f, 8.0f);
  }
  v.physicsAlpha = PhysicsAlpha();
  v.safe = pointer.safe;
}

}  // namespace vx::engine
