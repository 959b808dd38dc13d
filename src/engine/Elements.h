#pragma once
// The engine's own scene elements that the game sees through platform/Render.h, with the keys a
// scene file gives them, and the on-screen button.
#include <string>

#include "engine/Layout.h"
#include "engine/Runtime.h"
#include "engine/SceneFile.h"
#include "engine/view/Looks.h"
#include "platform/Render.h"

namespace vx::engine {

class TextLabel : public Text, public Attachable, public Configurable, public TextLook {
 public:
  void Configure(Keys& keys) override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;
};

class Effect : public ParticleEffect, public Attachable, public Configurable, public EffectLook {
 public:
  void Configure(Keys& keys) override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;
};

class Button : public EngineComponent, public Configurable, public ButtonLook {
 public:
  static constexpr std::string_view kKind = "Button";
  void Configure(Keys& keys) override;
  void Check(const SceneDesc& desc, const std::string& where) const override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;
  /// Calls the bound operation; false (with an error) when its target is gone.
  bool Press(Runtime& rt);
  /// Its face and hit area on `screen`.
  ui::Rect Rect(const ui::Screen& screen) const { return Place(place, size, screen); }

  std::string target, action;
};

/// A rounded, possibly see-through panel behind screen elements (a card, a backdrop), drawn in
/// scene order with the texts and buttons. With `fill` it covers the whole screen.
class Panel : public Component, public Attachable, public Configurable, public PanelLook {
 public:
  static constexpr std::string_view kKind = "Panel";
  void Configure(Keys& keys) override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;
};

void RegisterElementTypes(Registry& registry);

}  // namespace vx::engine
