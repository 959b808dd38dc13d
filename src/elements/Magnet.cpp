#include "elements/Magnet.h"

#include <cmath>

#include "platform/Physics.h"
#include "platform/Scene.h"

namespace vx {

void Magnet::OnPhysicsStep() {
  if (range <= 0 || strength == 0) return;
  Vec3 at = physics::Position(Owner());
  for (ObjectRef ball : FindAllByTag("ball")) {
    Vec3 p = physics::Position(ball);
    float dx = at.x - p.x, dy = at.y - p.y;
    float d = std::sqrt(dx * dx + dy * dy);
    // At the very centre the direction is undefined; the ball sits on the magnet's face by then.
    if (d >= range || d < 1e-4f) continue;
    float a = strength * (1.0f - d / range) / d;
    physics::Accelerate(ball, {dx * a, dy * a, 0});
  }
}

}  // namespace vx
