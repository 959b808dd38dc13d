/*
 * Turns the gate's angle into a unit direction once, at start: -90 gives (0, -1).
 */
#include "elements/OneWayGate.h"

#include <cmath>
#include <numbers>

#include "platform/Physics.h"

namespace vx {

void OneWayGate::OnStart() {
  float a = angle * std::numbers::pi_v<float> / 180;
  physics::SetOneWay(Owner(), {std::cos(a), std::sin(a), 0});
}

}  // namespace vx
