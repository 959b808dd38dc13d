/*
 * Reads a ball's colour; an object without BallColor gives the empty string.
 */
#include "elements/Colors.h"

namespace vx {

std::string ColorOfBall(ObjectRef ball) {
  Ref<BallColor> c = ball.Get<BallColor>();
  return c ? c->color : std::string();
}

}  // namespace vx
