/*
 * Resolves the partner by name at start, then on each physics step moves balls inside the radius
 * to the partner's centre. The ball is entered in the partner's arrived_ list, not this portal's,
 * which keeps the partner from sending it straight back.
 */
#include "elements/Portal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx {

namespace {
float Distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void Portal::OnStart() {
  ObjectRef other = FindByName(partner);
  if (!other) throw NullReference(rt::Intern("portal \"" + std::string(Owner().Name()) + "\": no partner named \"" + partner + "\""));
  partner_ = other.Get<Portal>();
  if (!partner_) throw NullReference(rt::Intern("portal \"" + std::string(Owner().Name()) + "\": \"" + partner + "\" carries no Portal"));
}

void Portal::OnPhysicsStep() {
  if (!partner_) return;
  Vec3 at = physics::Position(Owner());
  // Runs before the ball loop, so a ball that has left can enter again; absent balls are dropped
  // before their position is asked for.
  std::erase_if(arrived_, [&](const ObjectRef& b) { return !b || Distance(physics::Position(b), at) >= radius; });
  for (ObjectRef ball : FindAllByTag("ball")) {
    if (Distance(physics::Position(ball), at) >= radius) continue;
    if (std::find(arrived_.begin(), arrived_.end(), ball) != arrived_.end()) continue;
    Portal& exit = *partner_;
    // With this portal at 0 and the exit at 90 degrees, a velocity of (2, 0) leaves as (0, 2).
    float turn = (physics::Angle(exit.Owner()) - physics::Angle(Owner())) * std::numbers::pi_v<float> / 180;
    float c = std::cos(turn), s = std::sin(turn);
    Vec3 v = physics::Velocity(ball);
    physics::Teleport(ball, physics::Position(exit.Owner()), {c * v.x - s * v.y, s * v.x + c * v.y, 0});
    exit.Arrive(ball);
  }
}

void Portal::Arrive(ObjectRef ball) { arrived_.push_back(ball); }

}  // namespace vx
