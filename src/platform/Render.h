#pragma once
// What the game may ask of rendering: the sky material, on-screen text and particle effects.
#include <string>
#include <string_view>

#include "Component.h"

namespace vx {

/// Handle to a material; absent when the scene has none.
struct MaterialRef {
  Id id;
  const char* why = nullptr;
};

/// The active scene's sky material, or an absent handle.
MaterialRef SkyMaterial();
/// Sets a named float property of a material; raises NullReference on an absent material.
void SetFloat(MaterialRef material, std::string_view property, float value);

/// An on-screen text element.
class Text : public Component {
 public:
  static constexpr std::string_view kKind = "Text";
  void SetText(std::string text) { text_ = std::move(text); ++revision_; }
  const std::string& Get() const { return text_; }
  /// Bumped on every change, so the renderer re-lays-out only when needed.
  unsigned Revision() const { return revision_; }

 private:
  std::string text_;
  unsigned revision_ = 0;
};

/// A particle effect. Playing with children plays every effect on the object's descendants too.
class ParticleEffect : public Component {
 public:
  static constexpr std::string_view kKind = "ParticleEffect";
  void Play(bool withChildren = true);
  bool Playing() const;
  /// Game time of the last Play, negative before the first.
  double StartedAt() const { return startedAt_; }
  unsigned Plays() const { return plays_; }

 protected:
  double startedAt_ = -1;
  double duration_ = 3.0;
  unsigned plays_ = 0;
};

}  // namespace vx
