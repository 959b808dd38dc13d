#pragma once
// What a scene says about its look: the camera, the light, the models that draw its objects and the
// sky presets. Plain data read from the scene file; the GL renderer (vx_render) draws it, and the
// headless runner carries it without drawing.
#include <array>
#include <optional>
#include <string_view>

#include "engine/SceneFile.h"

namespace vx::engine {

/// Names of the sky presets, in the order of SkyPreset.
inline constexpr std::array<std::string_view, 5> kSkyPresets = {"dusk", "day", "dawn", "night", "aurora"};
/// Index into kSkyPresets, or -1 for an unknown name.
int SkyPresetIndex(std::string_view name);

class Camera : public Component, public Configurable {
 public:
  static constexpr std::string_view kKind = "Camera";
  void Configure(Keys& keys) override;

  float fov = 32;  // vertical, degrees
  bool fixed = false;               // center and height given
  glm::vec2 center{0.0f};
  float height = 10;
  float margin = 0.08f;
  glm::vec2 shift{0.0f};
};

class Light : public Component, public Configurable {
 public:
  static constexpr std::string_view kKind = "Light";
  void Configure(Keys& keys) override;

  glm::vec3 direction{0.3f, -0.55f, -0.78f};
  glm::vec3 color{1.0f, 0.957f, 0.878f};
  float intensity = 1;
  bool hasAmbient = false;
  glm::vec3 ambient{0.4f};
  bool shadows = true;
};

struct SurfaceMaterial {
  enum class Finish { Glossy, Matte };
  enum class Pattern { None, Stripes, Dots };
  glm::vec3 color{0.85f, 0.85f, 0.88f};
  Finish finish = Finish::Glossy;
  float emissive = 0;
  Pattern pattern = Pattern::None;
  void Read(Keys& keys);
};

class Model : public Component, public Configurable {
 public:
  static constexpr std::string_view kKind = "Model";
  enum class Mesh { Shapes, Box, Sphere, Cylinder };
  enum class Circles { Auto, Sphere, Cylinder };
  enum class Framing { Auto, Always, Never };
  void Configure(Keys& keys) override;

  Mesh mesh = Mesh::Shapes;
  SurfaceMaterial material;
  /// The material's own colour while code tints it (look::Tint), so the tint can be undone.
  std::optional<glm::vec3> ownColor;
  float depth = 0.6f;
  float bevel = 0.05f;
  float thickness = 0.12f;
  Circles circles = Circles::Auto;
  glm::vec3 size{1.0f};
  float radius = 0.5f;
  glm::vec3 offset{0.0f};
  Framing framing = Framing::Auto;
};

void RegisterLookTypes(Registry& registry);

}  // namespace vx::engine
