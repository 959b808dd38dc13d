/*
 * Turns objects about their own z axis, scaling degrees per second by the physics step's length.
 */
#include "game/RotationDrivers.h"

#include "platform/Services.h"

namespace vx {

namespace {
constexpr Vec3 kForward{0, 0, 1};
}

void RotatePuzzle::OnPhysicsStep() {
  if (pointer::Held(0)) {
    float x = pointer::X();
    float half = float(pointer::ScreenWidth()) * 0.5f;
    // With a width of 800, x = 400 gives -50 and 401 gives 50.
    speed = x > half ? 50.0f : -50.0f;
  } else {
    speed = 0;
  }
  float angle = speed * clock::StepDuration();
  Owner().Rotate(kForward, angle);
}

void MenuSpin::OnPhysicsStep() { Owner().Rotate(kForward, speed * clock::StepDuration()); }

}  // namespace vx
