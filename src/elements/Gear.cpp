#include "elements/Gear.h"

#include <cmath>

#include "platform/Physics.h"
#include "platform/Scene.h"

namespace vx {

namespace {
constexpr Vec3 kForward{0, 0, 1};
float Wrap(float degrees) { return degrees - 360.0f * std::round(degrees / 360.0f); }
}  // namespace

void Gear::OnStart() {
  driver_ = FindByName(driver);
  if (!driver_) throw NullReference(rt::Intern("gear \"" + std::string(Owner().Name()) + "\": no driver named \"" + driver + "\""));
  driverLast_ = physics::Angle(driver_);
  start_ = physics::Angle(Owner());
}

void Gear::OnPhysicsStep() {
  if (!driver_) return;
  float now = physics::Angle(driver_);
  driven_ += Wrap(now - driverLast_);
  driverLast_ = now;
  // Set against the whole turn so far rather than step by step, so no rounding piles up; on a child
  // of the driver this also takes back what the parent's turn carried it along.
  float want = start_ + float(ratio * driven_);
  float off = Wrap(want - physics::Angle(Owner()));
  if (off != 0) Owner().Rotate(kForward, off);
}

}  // namespace vx
