#pragma once
// The engine's own scene elements that the game sees through platform/Render.h, with the keys a
// scene file gives them, and the on-screen button.
#include <string>

#include "engine/Layout.h"
#include "engine/SceneFile.h"
#include "platform/Render.h"

namespace vx::engine {

class TextLabel : public Text, public Configurable {
 public:
  void Configure(Keys& keys) override;
  ScreenPlace place;
  float size = 64;  // reference pixels
  glm::vec3 color{1.0f};
  bool bold = true;
};

class Effect : public ParticleEffect, public Configurable {
 public:
  enum class Preset { Confetti, Sparkles, Streamers };
  void Configure(Keys& keys) override;
  Preset preset = Preset::Confetti;
  int count = 300;
  float Duration() const { return float(duration_); }
};

class Button : public EngineComponent, public Configurable {
 public:
  static constexpr std::string_view kKind = "Button";
  void Configure(Keys& keys) override;
  void Check(const SceneDesc& desc, const std::string& where) const override;
  /// Calls the bound operation; false (with an error) when its target is gone.
  bool Press(Runtime& rt);
  /// Its face and hit area on a screen of `screen` pixels.
  ui::Rect Rect(glm::vec2 screen) const { return Place(place, size, screen); }

  std::string label, target, action;
  ScreenPlace place;
  glm::vec2 size{560, 140};  // reference pixels
  glm::vec3 color{0.2f, 0.5f, 0.9f};
  float textSize = 56;
  float radius = -1;     // corner radius in reference pixels; -1 rounds the ends fully
  bool pressed = false;  // drawn pressed while the pointer holds it
  bool enabled = true;   // a disabled button is drawn greyed and takes no press
};

/// A rounded, possibly see-through panel behind screen elements (a card, a backdrop), drawn in
/// scene order with the texts and buttons. With `fill` it covers the whole screen.
class Panel : public Component, public Configurable {
 public:
  static constexpr std::string_view kKind = "Panel";
  void Configure(Keys& keys) override;

  ScreenPlace place;
  glm::vec2 size{600, 400};  // reference pixels
  glm::vec3 color{0.15f, 0.12f, 0.23f};
  float alpha = 0.9f;
  float radius = 40;  // reference pixels
  bool fill = false;
};

void RegisterElementTypes(Registry& registry);

}  // namespace vx::engine
