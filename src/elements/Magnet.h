#pragma once
// A magnet pulls every ball within its reach toward its centre, harder the closer the ball is.
#include <string_view>

#include "platform/Component.h"

namespace vx {

class Magnet : public Component {
 public:
  static constexpr std::string_view kKind = "Magnet";
  void OnPhysicsStep() override;

  /// Pull at the magnet's centre in m/s² (gravity is 9.8); it falls off linearly to nothing at
  /// `range`. Negative pushes balls away.
  float strength = 12;
  /// Reach in metres, from the magnet's centre.
  float range = 1.5f;
};

}  // namespace vx
