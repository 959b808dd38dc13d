#pragma once
// Components that turn their own object about its forward axis on every physics step.
#include "platform/Component.h"

namespace vx {

/// The player's control: holding the right half of the screen turns the body the positive way,
/// the left half (and the exact midpoint) the negative way, nothing held stops it.
class RotatePuzzle : public Component {
 public:
  static constexpr std::string_view kKind = "RotatePuzzle";
  void OnPhysicsStep() override;
  float speed = 0;
};

/// Turns its object at a constant rate in degrees per second.
class MenuSpin : public Component {
 public:
  static constexpr std::string_view kKind = "MenuSpin";
  void OnPhysicsStep() override;
  float speed = 50;
};

}  // namespace vx
