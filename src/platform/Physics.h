#pragma once
// What level elements may ask of the physics: where things are, a push on a ball, walls that come
// and go, and what touches what right now.
#include <vector>

#include "Ref.h"

namespace vx::physics {

/// The object's origin in the play plane (z = 0), metres. Raises NullReference on an absent handle.
Vec3 Position(ObjectRef object);
/// Accelerates the object's dynamic body by `a` (m/s², in the play plane) for the coming step,
/// whatever its mass, waking it. Nothing happens to an object without a dynamic body.
void Accelerate(ObjectRef object, Vec3 a);
/// Whether the shapes on the object itself (not its children) stop what they meet. A shape that is
/// not solid lets everything through and still reports what overlaps it. Everything that touches
/// the shapes is woken, so a ball resting against a wall that goes falls at once.
void SetSolid(ObjectRef object, bool solid);
/// The objects whose shapes touch (or, with a shape that is not solid, overlap) the shapes on this
/// object now, each once, in no particular order.
std::vector<ObjectRef> Touching(ObjectRef object);

}  // namespace vx::physics
