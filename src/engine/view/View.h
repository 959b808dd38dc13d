#pragma once
// What a renderer may read of the running scene, and all it may read: plain data that the engine
// keeps up to date and the renderer never writes. Physics publishes its bodies' poses and its
// shapes' outlines; models, texts, buttons, cameras, lights and particle effects register their
// looks when they attach and leave when they detach; the runtime refreshes what moves (visibility,
// object matrices, the sky) before each drawn frame. No Box2D, runtime or GL type appears here.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/SlotMap.h"
#include "engine/view/Looks.h"
#include "platform/Render.h"

namespace vx::engine {

/// A 2D pose in the play plane.
struct Pose2 {
  glm::vec2 position{0.0f};
  float angle = 0;  // radians about +z
};

namespace view {

enum class BodyKind : uint8_t { Dynamic, Kinematic, Static };

/// A body as the last physics step left it.
struct Body {
  Id object;  // the object that carries it
  BodyKind kind = BodyKind::Static;
  /// Drawn between `previous` and `current`; false for the static bodies physics makes for a shape
  /// alone, which never move between steps.
  bool smooth = false;
  Pose2 previous, current;
};

/// One piece of a shape as physics built it, in its body's frame.
struct Outline {
  enum class Kind : uint8_t { Circle, Polygon, Chain };
  Kind kind = Kind::Circle;
  glm::vec2 center{0.0f};  // circle
  float radius = 0;
  std::vector<glm::vec2> points;  // a polygon's corners, counter-clockwise, or a chain's points
  bool loop = false;              // a chain that closes on itself
};

/// A shape component as physics built it.
struct Shape {
  Id object;  // the object that carries the shape component
  Id body;    // in Scene::Bodies()
  std::vector<Outline> outlines;
};

/// Kept up to date before each drawn frame: whether an element shows, from its objects' active flags.
struct Entry {
  Id object;
  bool visible = false;
};

struct ModelEntry : Entry {
  Id component;  // stays the same for the model's life: a key for what a renderer builds from it
  const ModelLook* look = nullptr;
  glm::mat4 world{1.0f};  // the object's matrix, for a model drawn as a primitive
  Id body;                // the nearest body at or above the object, smoothing a primitive's motion
  /// The shapes a model of mesh "shapes" draws: its object's and its descendants', except those of a
  /// descendant with a model of its own; in scene order.
  std::vector<Id> shapes;
  uint32_t shapesRevision = 0;  // changes whenever `shapes` does
};

/// A text, a panel or a button, in scene order: they are drawn in that order, later ones on top.
struct ScreenEntry : Entry {
  const vx::Text* text = nullptr;  // a text: its words and its look
  const TextLook* textLook = nullptr;
  const PanelLook* panel = nullptr;
  const ButtonLook* button = nullptr;
};

struct CameraEntry : Entry {
  const CameraLook* look = nullptr;
};

struct LightEntry : Entry {
  const LightLook* look = nullptr;
};

struct EffectEntry : Entry {
  Id component;
  const vx::ParticleEffect* effect = nullptr;
  const EffectLook* look = nullptr;
  glm::vec3 position{0.0f};  // where a burst starts
};

struct Sky {
  uint32_t generation = 0;  // changes with every scene load
  int preset = 0;           // index into kSkyPresets
  float rotation = 0;       // degrees about the world's up axis
  float exposure = 1;
};

class Scene {
 public:
  // --- physics publishes ---
  Id AddBody(const Body& body) { return bodies_.Insert(body); }
  Body* MutableBody(Id id) { return bodies_.Get(id); }
  void RemoveBody(Id id);
  Id AddShape(Shape shape);
  void RemoveShape(Id id);

  // --- looks register at attach time, leave at detach ---
  void Add(const ModelEntry& e) { models_.push_back(e), ++revision_; }
  void Add(const ScreenEntry& e) { screen_.push_back(e); }
  void Add(const CameraEntry& e) { cameras_.push_back(e); }
  void Add(const LightEntry& e) { lights_.push_back(e); }
  void Add(const EffectEntry& e) { effects_.push_back(e); }
  /// Drops every entry whose look is `look`.
  void Remove(const void* look);

  // --- the engine refreshes before each drawn frame ---
  std::vector<ModelEntry>& MutableModels() { return models_; }
  std::vector<ScreenEntry>& MutableScreen() { return screen_; }
  std::vector<CameraEntry>& MutableCameras() { return cameras_; }
  std::vector<LightEntry>& MutableLights() { return lights_; }
  std::vector<EffectEntry>& MutableEffects() { return effects_; }
  Sky& MutableSky() { return sky_; }
  double physicsAlpha = 0;  // fraction of a physics step the clock is past the last one
  ui::Insets safe;          // the screen's covered edges, in drawable pixels
  /// Changes whenever a body, a shape or a model comes or goes, so model shape lists are redone
  /// only then.
  uint32_t Revision() const { return revision_; }

  // --- what a renderer reads ---
  const Body* FindBody(Id id) const { return bodies_.Get(id); }
  const Shape* FindShape(Id id) const { return shapes_.Get(id); }
  /// Every shape, in the order physics built them (scene order).
  const std::vector<Id>& ShapeOrder() const { return shapeOrder_; }
  const std::vector<ModelEntry>& Models() const { return models_; }
  const std::vector<ScreenEntry>& Screen() const { return screen_; }
  const std::vector<CameraEntry>& Cameras() const { return cameras_; }
  const std::vector<LightEntry>& Lights() const { return lights_; }
  const std::vector<EffectEntry>& Effects() const { return effects_; }
  const Sky& SkyState() const { return sky_; }

 private:
  SlotMap<Body> bodies_;
  SlotMap<Shape> shapes_;
  std::vector<Id> shapeOrder_;
  uint32_t revision_ = 0;
  std::vector<ModelEntry> models_;
  std::vector<ScreenEntry> screen_;
  std::vector<CameraEntry> cameras_;
  std::vector<LightEntry> lights_;
  std::vector<EffectEntry> effects_;
  Sky sky_;
};

}  // namespace view
}  // namespace vx::engine
