#include "elements/Switch.h"

#include "platform/Physics.h"
#include "platform/Play.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx {

namespace {
bool AnyBall(const std::vector<ObjectRef>& objects) {
  for (const ObjectRef& o : objects)
    if (o.HasTag("ball")) return true;
  return false;
}
}  // namespace

void Switch::OnStart() {
  // Found now, while the door is shown: a hidden object is found no more.
  door_ = FindByName(door);
  if (!door_) throw NullReference(rt::Intern("switch \"" + std::string(Owner().Name()) + "\": no door named \"" + door + "\""));
}

void Switch::OnPhysicsStep() {
  bool pressed = AnyBall(physics::Touching(Owner()));
  if (pressed != pressed_) {
    pressed_ = pressed;
    // The pad lights while it is held down.
    look::Tint(Owner(), 1, 1, 1, pressed ? 0.45f : 0.0f);
  }
  if (pressed) {
    freeFor_ = 0;
    if (!open_) SetOpen(true);
    return;
  }
  if (!open_) return;
  freeFor_ += clock::StepDuration();
  // A door never shuts on a ball in its way: it would be pushed out of the wall at any speed.
  if (freeFor_ >= hold && !AnyBall(physics::Touching(door_))) SetOpen(false);
}

void Switch::SetOpen(bool open) {
  open_ = open;
  physics::SetSolid(door_, !open);
  SetActive(door_, !open);
}

}  // namespace vx
