#pragma once
// How the scene's elements look, as a scene file gives it: plain values that the engine's components
// carry and a renderer reads through the view.
#include <string>

#include <glm/glm.hpp>

#include "engine/Layout.h"

namespace vx::engine {

struct CameraLook {
  float fov = 32;      // vertical, degrees
  bool fixed = false;  // center and height given
  glm::vec2 center{0.0f};
  float height = 10;
  float margin = 0.08f;
  glm::vec2 shift{0.0f};
  /// Bands at the top and the bottom of the screen, in reference pixels, that automatic framing
  /// keeps the framed area out of (the label and the pause corner above a level).
  glm::vec2 inset{0.0f};
  /// On a screen wider than tall, if the scene gives them: the margin, shift and bands there, the
  /// bands in the reference pixels of the 1920 x 1080 landscape screen its elements use.
  /// There, too, columns at the left and the right edges, in those reference pixels, that framing
  /// keeps the framed area out of (a level's cards, the menu's buttons).
  bool hasWide = false;
  float wideMargin = 0.08f, wideSides = 0;
  glm::vec2 wideShift{0.0f}, wideInset{0.0f};
};

struct LightLook {
  glm::vec3 direction{0.3f, -0.55f, -0.78f};
  glm::vec3 color{1.0f, 0.957f, 0.878f};
  float intensity = 1;
  bool hasAmbient = false;
  glm::vec3 ambient{0.4f};
  bool shadows = true;
};

struct SurfaceMaterial {
  enum class Finish { Glossy, Matte };
  enum class Pattern { None, Stripes, Dots, Rings };
  glm::vec3 color{0.85f, 0.85f, 0.88f};
  Finish finish = Finish::Glossy;
  float emissive = 0;
  Pattern pattern = Pattern::None;
};

struct ModelLook {
  enum class Mesh { Shapes, Box, Sphere, Cylinder };
  enum class Circles { Auto, Sphere, Cylinder };
  enum class Framing { Auto, Always, Never };
  /// Where shadows fall on it: on every path, or only where frames are cheap to shade (on the
  /// software path it then still casts, but is drawn without reading the shadow map).
  enum class Shadowed { Always, Full };
  Mesh mesh = Mesh::Shapes;
  SurfaceMaterial material;
  float depth = 0.6f;
  float bevel = 0.05f;
  float thickness = 0.12f;
  Circles circles = Circles::Auto;
  glm::vec3 size{1.0f};
  float radius = 0.5f;
  glm::vec3 offset{0.0f};
  Framing framing = Framing::Auto;
  Shadowed shadowed = Shadowed::Always;
  /// Whether it goes into the shadow map: a floor that nothing lies behind casts onto nothing, and
  /// left out it costs that pass nothing.
  bool casts = true;
};

struct TextLook {
  ScreenPlace place;
  float size = 64;  // reference pixels
  glm::vec3 color{1.0f};
  bool bold = true;
};

struct ButtonLook {
  std::string label;
  /// The label on a screen wider than tall, if the scene gives one (a label set at run time replaces both).
  std::string wideLabel;
  bool hasWideLabel = false;
  ScreenPlace place;
  glm::vec2 size{560, 140};  // reference pixels
  glm::vec3 color{0.2f, 0.5f, 0.9f};
  float textSize = 56;
  float radius = -1;     // corner radius in reference pixels; -1 rounds the ends fully
  bool pressed = false;  // drawn pressed while the pointer holds it
  bool enabled = true;   // a disabled button is drawn greyed and takes no press
  /// Whether a label line wider than the face breaks at its spaces, and the same on a wide screen.
  bool wrap = false, wideWrap = false;
  /// On a wide screen the puzzle moves clear of it while it shows (a generated level's card).
  bool wideAside = false;

  const std::string& LabelOn(const ui::Screen& screen) const { return hasWideLabel && place.Wide(screen) ? wideLabel : label; }
  bool WrapOn(const ui::Screen& screen) const { return place.Wide(screen) ? wideWrap : wrap; }
};

struct PanelLook {
  ScreenPlace place;
  glm::vec2 size{600, 400};  // reference pixels
  glm::vec3 color{0.15f, 0.12f, 0.23f};
  float alpha = 0.9f;
  float radius = 40;  // reference pixels
  bool fill = false;
};

struct EffectLook {
  enum class Preset { Confetti, Sparkles, Streamers };
  Preset preset = Preset::Confetti;
  int count = 300;
  float duration = 3;  // seconds a burst lasts
};

}  // namespace vx::engine
