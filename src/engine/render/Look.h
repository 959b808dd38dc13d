#pragma once
// What a scene says about its look: the camera, the light and the models that draw its objects.
// Each reads its keys from the scene file and registers its look with the view when it attaches;
// the headless runner carries them without drawing.
#include <optional>

#include "engine/Runtime.h"
#include "engine/SceneFile.h"
#include "engine/view/Looks.h"
#include "engine/view/Sky.h"

namespace vx::engine {

class Camera : public EngineComponent, public Configurable, public CameraLook {
 public:
  static constexpr std::string_view kKind = "Camera";
  void Configure(Keys& keys) override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;
};

class Light : public EngineComponent, public Configurable, public LightLook {
 public:
  static constexpr std::string_view kKind = "Light";
  void Configure(Keys& keys) override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;
};

void ReadMaterial(Keys& keys, SurfaceMaterial& material);

class Model : public EngineComponent, public Configurable, public ModelLook {
 public:
  static constexpr std::string_view kKind = "Model";
  void Configure(Keys& keys) override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;
  /// The material's own colour while code tints it (look::Tint), so the tint can be undone.
  std::optional<glm::vec3> ownColor;
};

void RegisterLookTypes(Registry& registry);

}  // namespace vx::engine
