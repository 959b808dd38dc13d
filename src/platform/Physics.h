#pragma once
// What level elements may ask of the physics: where things are and how they move, a push or a jump
// for a ball, walls that come and go or stop only one way, and what touches what right now.
#include <vector>

#include "Ref.h"

namespace vx::physics {

/// The object's origin in the play plane (z = 0), metres. Raises NullReference on an absent handle.
Vec3 Position(ObjectRef object);
/// The object's turn in the play plane, degrees counter-clockwise. Raises NullReference on an absent
/// handle.
float Angle(ObjectRef object);
/// The velocity of the object's dynamic body (m/s, play plane); zero for an object without one.
Vec3 Velocity(ObjectRef object);
/// Puts the object's dynamic body at `position` with `velocity` at once, without sweeping the way
/// between (its spin is kept), and draws it there without a streak. Nothing happens to an object
/// without a dynamic body.
void Teleport(ObjectRef object, Vec3 position, Vec3 velocity);
/// Accelerates the object's dynamic body by `a` (m/s², in the play plane) for the coming step,
/// whatever its mass, waking it. Nothing happens to an object without a dynamic body.
void Accelerate(ObjectRef object, Vec3 a);
/// Whether the shapes on the object itself (not its children) stop what they meet. A shape that is
/// not solid lets everything through and still reports what overlaps it. Everything that touches
/// the shapes is woken, so a ball resting against a wall that goes falls at once.
void SetSolid(ObjectRef object, bool solid);
/// Makes the solid shapes on the object itself stop things from one side only: what moves along
/// `through` (a direction in the object's own frame) passes, and is stopped coming back. A body
/// still partly inside the shapes keeps passing, so nothing is caught halfway; one resting on the
/// far side rests. A zero `through` makes them stop everything again.
void SetOneWay(ObjectRef object, Vec3 through);
/// The objects whose shapes touch (or, with a shape that is not solid, overlap) the shapes on this
/// object now, each once, in no particular order.
std::vector<ObjectRef> Touching(ObjectRef object);

}  // namespace vx::physics
