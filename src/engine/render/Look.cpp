/*
 * Reads the camera, light and model settings from a scene's keys, with defaults and ranges, and
 * reports bad combinations through Keys::Fail. Attach hands the view a pointer to the component
 * itself and Detach removes it by its look base, so a component must not move or die while
 * attached. RegisterLookTypes adds the three kinds to the registry.
 */
#include "engine/render/Look.h"

#include <cmath>
#include <string>

namespace vx::engine {

void Camera::Configure(Keys& keys) {
  fov = keys.Number("fov", 32, 10, 90);
  bool hasCenter = keys.Has("center"), hasHeight = keys.Has("height");
  center = keys.Vec2("center", {0, 0});
  height = keys.Number("height", 10, 0.1f, 10000);
  // Center and height fix the view only as a pair; with one alone, the error names the missing
  // key.
  if (hasCenter != hasHeight) keys.Fail(hasCenter ? "height" : "center", "give \"center\" and \"height\" together");
  fixed = hasCenter && hasHeight;
  margin = keys.Number("margin", 0.08f, 0, 4);
  shift = keys.Vec2("shift", {0, 0});
  auto bands = [](Keys& k, glm::vec2 fallback, float most) {
    glm::vec2 v = k.Vec2("inset", fallback);
    // With a limit of 1600, bands of 900 and 600 pass, while 900 and 800 sum to 1700 and fail.
    if (v.x < 0 || v.y < 0 || v.x + v.y > most)
      k.Fail("inset", "the bands must be 0 or more and leave room between them (at most " +
                          std::to_string(int(most)) + " together)");
    return v;
  };
  auto shifted = [](Keys& k, glm::vec2 fallback) {
    glm::vec2 v = k.Vec2("shift", fallback);
    if (std::abs(v.x) > 0.5f || std::abs(v.y) > 0.5f) k.Fail("shift", "each part must lie between -0.5 and 0.5");
    return v;
  };
  inset = bands(keys, {0, 0}, 1600);
  shift = shifted(keys, {0, 0});
  hasWide = keys.Has("wide");
  if (!hasWide) return;
  // A landscape screen has its bands in its own reference pixels (1080 high), not in the portrait ones.
  Keys wide = keys.Nested("wide");
  // Margin and shift fall back to the values read above, so those must be read first; the inset
  // starts again from zero.
  wideMargin = wide.Number("margin", margin, 0, 4);
  wideShift = shifted(wide, shift);
  wideInset = bands(wide, {0, 0}, 900);
  wideSides = wide.Number("sides", 0, 0, 900);
  wide.Finish();
}

void Light::Configure(Keys& keys) {
  direction = keys.Vec3("direction", direction);
  // Checked before normalizing, because a zero vector divided by its length gives NaN.
  if (glm::length(direction) < 1e-3f) keys.Fail("direction", "must not be zero");
  direction = glm::normalize(direction);
  color = keys.Color("color", color);
  intensity = keys.Number("intensity", 1, 0, 4);
  hasAmbient = keys.Has("ambient");
  ambient = keys.Color("ambient", ambient);
  shadows = keys.Flag("shadows", true);
}

void ReadMaterial(Keys& keys, SurfaceMaterial& m) {
  m.color = keys.Color("color", m.color);
  // The choice is cast straight to the enum, so the names must stay in the order of its values.
  m.finish = SurfaceMaterial::Finish(keys.Choice("finish", {"glossy", "matte"}, 0));
  m.emissive = keys.Number("emissive", 0, 0, 4);
  m.pattern = SurfaceMaterial::Pattern(keys.Choice("pattern", {"none", "stripes", "dots", "rings"}, 0));
}

void Model::Configure(Keys& keys) {
  mesh = Mesh(keys.Choice("mesh", {"shapes", "box", "sphere", "cylinder"}, 0));
  Keys m = keys.Nested("material");
  ReadMaterial(m, material);
  m.Finish();
  depth = keys.Number("depth", 0.6f, 0.01f, 100);
  bevel = keys.Number("bevel", 0.05f, 0, 10);
  thickness = keys.Number("thickness", 0.12f, 0.01f, 10);
  circles = Circles(keys.Choice("circles", {"auto", "sphere", "cylinder"}, 0));
  // The default depth of the box is the depth key, which must therefore be read first.
  size = keys.Vec3("size", glm::vec3(1, 1, depth), true);
  if (size.x <= 0 || size.y <= 0 || size.z <= 0 || size.x > 1e4f || size.y > 1e4f || size.z > 1e4f)
    keys.Fail("size", "each side must be above 0 and at most 10000");
  radius = keys.Number("radius", 0.5f, 0.001f, 1e4f);
  offset = keys.Vec3("offset", glm::vec3(0));
  shadowed = Shadowed(keys.Choice("shadowed", {"always", "full"}, 0));
  casts = keys.Flag("casts", true);
  // Only a key that is present sets the framing; without it the member keeps its value.
  if (keys.Has("frame")) framing = keys.Flag("frame", true) ? Framing::Always : Framing::Never;
  else keys.Flag("frame", true);
}

void Camera::Attach(Runtime& rt) { rt.View().Add(view::CameraEntry{{Owner().RawId()}, this}); }
// The cast picks the look base, whose address can differ from the component's under multiple
// inheritance.
void Camera::Detach(Runtime& rt) { rt.View().Remove(static_cast<const CameraLook*>(this)); }
void Light::Attach(Runtime& rt) { rt.View().Add(view::LightEntry{{Owner().RawId()}, this}); }
void Light::Detach(Runtime& rt) { rt.View().Remove(static_cast<const LightLook*>(this)); }

void Model::Attach(Runtime& rt) {
  view::ModelEntry e;
  e.object = Owner().RawId();
  e.component = SelfId();
  e.look = this;
  rt.View().Add(e);
}
void Model::Detach(Runtime& rt) { rt.View().Remove(static_cast<const ModelLook*>(this)); }

void RegisterLookTypes(Registry& r) {
  r.Add<Camera>();
  r.Add<Light>();
  r.Add<Model>();
}

}  // namespace vx::engine
