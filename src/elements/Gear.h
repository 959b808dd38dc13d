#pragma once
// A second turning body geared to a first: it turns by `ratio` times what its driver turns, so the
// player turns both with one hand. Its object carries a kinematic Body, as the puzzle does, so its
// walls push balls as the puzzle's do.
#include <string>
#include <string_view>

#include "platform/Component.h"

namespace vx {

class Gear : public Component {
 public:
  static constexpr std::string_view kKind = "Gear";
  void OnStart() override;
  void OnPhysicsStep() override;

  /// The name of the driving body.
  std::string driver = "Puzzle";
  /// Its turn for each degree the driver turns: 1 keeps it with the driver, -1 turns it back the
  /// other way as meshed gears do, 2 twice as fast.
  float ratio = -1;

 private:
  ObjectRef driver_;
  float driverLast_ = 0;  // the driver's angle at the last step, degrees
  double driven_ = 0;     // degrees the driver has turned since the start, unwrapped
  float start_ = 0;       // this body's angle at the start
};

}  // namespace vx
