// The play layer's and the level elements' platform functions (platform/Play.h, platform/Physics.h),
// forwarded to the bound context's runtime.
#include <algorithm>

#include "engine/Context.h"
#include "engine/Elements.h"
#include "engine/Physics.h"
#include "engine/Runtime.h"
#include "engine/audio/Sounds.h"
#include "engine/render/Look.h"
#include "platform/Physics.h"
#include "platform/Play.h"

namespace vx {

using engine::Runtime;

namespace {

Runtime& Current() { return engine::Context::Bound().runtime; }

// Throws where the lookup gives null, so callers use the result unchecked. The handle's own
// reason, when it carries one, takes the place of the general message.
engine::ObjectData& Alive(Runtime& r, ObjectRef object) {
  engine::ObjectData* o = r.Object(object.RawId());
  if (!o) throw NullReference(object.Why() ? object.Why() : "object reference is absent");
  return *o;
}

// Alive runs first so that an absent object is reported as absent, not as lacking a Button. The
// message is built in a temporary; Intern returns a pointer that outlives it.
engine::Button& ButtonOn(Runtime& r, ObjectRef object) {
  Alive(r, object);
  auto* b = r.Find<engine::Button>(object.RawId());
  if (!b) throw NullReference(r.Intern("object \"" + std::string(object.Name()) + "\" has no Button"));
  return *b;
}

// Shapes without a fixture are skipped, so fn may use s.fixture without a check.
template <class F>
void EachShape(Runtime& r, engine::ObjectData& o, F&& fn) {
  for (Id c : o.components)
    if (auto* s = dynamic_cast<engine::Shape*>(r.ResolveComponent(c)); s && s->fixture) fn(*s);
}

}  // namespace

namespace pause {
void Set(bool paused) { Current().SetPaused(paused); }
bool Active() { return Current().Paused(); }
}  // namespace pause

namespace signals {
bool TakeBack() { return Current().TakeBack(); }
bool TakeFocusLost() { return Current().TakeFocusLost(); }
}  // namespace signals

namespace app {
void Quit() { Current().RequestQuit(); }
}  // namespace app

void SetActive(ObjectRef object, bool active) { Alive(Current(), object).active = active; }

// Unlike SetActive, an absent object gives false and does not throw. Only the object's own flag is
// read: under an inactive parent the result can still be true.
bool IsActive(ObjectRef object) {
  engine::ObjectData* o = Current().Object(object.RawId());
  return o && o->active;
}

namespace ui {
void SetButton(ObjectRef object, std::string_view label, bool enabled) {
  engine::Button& b = ButtonOn(Current(), object);
  b.label = label;
  b.hasWideLabel = false;
  b.enabled = enabled;
  // The router changes this flag only on a down, a move or a lift, so a button disabled under a
  // still finger would otherwise stay pressed.
  if (!enabled) b.pressed = false;
}
void SetButtonColor(ObjectRef object, float r, float g, float b) {
  ButtonOn(Current(), object).color = {r, g, b};
}
void SetTextColor(ObjectRef object, float r, float g, float b) {
  Runtime& rt = Current();
  Alive(rt, object);
  auto* t = rt.Find<engine::TextLabel>(object.RawId());
  if (!t) throw NullReference(rt.Intern("object \"" + std::string(object.Name()) + "\" has no Text"));
  t->color = {r, g, b};
}
}  // namespace ui

namespace look {
namespace {
// Recursive rather than with a work list: a flash tints every frame, and must not allocate.
void TintTree(Runtime& rt, Id id, glm::vec3 tint, float amount) {
  engine::ObjectData* o = rt.Object(id);
  if (!o) return;
  for (Id c : o->components)
    if (auto* m = dynamic_cast<engine::Model*>(rt.ResolveComponent(c))) {
      // The first tint saves the untinted colour and each mix starts from it, so repeated calls do
      // not compound: from 1.0 toward 0 at amount 0.5 gives 0.5 each time, not 0.25 on the second
      // call. Amount 0 restores the colour.
      if (!m->ownColor) m->ownColor = m->material.color;
      m->material.color = glm::mix(*m->ownColor, tint, amount);
    }
  for (Id child : o->children) TintTree(rt, child, tint, amount);
}
}  // namespace

void Tint(ObjectRef object, float r, float g, float b, float amount) {
  Runtime& rt = Current();
  Alive(rt, object);
  TintTree(rt, object.RawId(), {r, g, b}, std::clamp(amount, 0.0f, 1.0f));
}

void Offset(ObjectRef object, float x, float y) {
  Runtime& rt = Current();
  Alive(rt, object);
  rt.SetDrawOffset(object.RawId(), {x, y});
}
}  // namespace look

namespace roster {
int Size() { return int(Current().Roster().size()); }
std::string Name(int buildIndex) { return Current().SceneName(buildIndex); }
void OpenLevelSelect() {
  Runtime& r = Current();
  r.RequestLoadFile(r.RosterDir() + "levelselect.json");
}
bool InLevelSelect() { return Current().ActiveIndex() == Runtime::kSideScene; }
}  // namespace roster

namespace clock {
double RealTime() { return Current().RealTime(); }
}  // namespace clock

namespace sound {
void Play(Cue cue, float gain) {
  Runtime& r = Current();
  if (r.soundOn && r.sounds) r.sounds->Play(cue, gain);
}
void SetEnabled(bool enabled) {
  Runtime& r = Current();
  // The choice is stored even when there is no sound player, so Enabled still reports it.
  r.soundOn = enabled;
  if (r.sounds) r.sounds->SetEnabled(enabled);
}
bool Enabled() { return Current().soundOn; }
}  // namespace sound

namespace physics {

Vec3 Position(ObjectRef object) {
  Runtime& r = Current();
  Alive(r, object);
  engine::Pose2 p = r.WorldPose(object.RawId());
  return {p.position.x, p.position.y, 0};
}

float Angle(ObjectRef object) {
  Runtime& r = Current();
  Alive(r, object);
  // The angle comes from atan2, so it lies within -180 to 180 and whole turns are lost: 270
  // degrees reads as -90.
  return glm::degrees(r.WorldPose(object.RawId()).angle);
}

namespace {
// An absent object throws, but a missing, unbuilt or non-dynamic body gives null, which the
// callers treat as nothing to do.
engine::Body* DynamicBody(Runtime& r, ObjectRef object) {
  Alive(r, object);
  auto* rb = r.Find<engine::Body>(object.RawId());
  return rb && rb->body && rb->kind == engine::Body::Kind::Dynamic ? rb : nullptr;
}
}  // namespace

Vec3 Velocity(ObjectRef object) {
  engine::Body* rb = DynamicBody(Current(), object);
  if (!rb) return {};
  b2Vec2 v = rb->body->GetLinearVelocity();
  return {v.x, v.y, 0};
}

void Teleport(ObjectRef object, Vec3 position, Vec3 velocity) {
  Runtime& r = Current();
  engine::Body* rb = DynamicBody(r, object);
  if (!rb) return;
  b2Body* b = rb->body;
  b->SetTransform(b2Vec2(position.x, position.y), b->GetAngle());
  b->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
  // Box2D does not wake a body for a zero velocity, so one moved to mid-air at rest would hang
  // there asleep without this.
  b->SetAwake(true);
  engine::Pose2 p{{position.x, position.y}, b->GetAngle()};
  r.SetWorldPose(rb->object, p);
  // Drawn from where it went, not swept across the screen from where it was.
  rb->previous = p;
}

void SetOneWay(ObjectRef object, Vec3 through) {
  Runtime& r = Current();
  EachShape(r, Alive(r, object), [&](engine::Shape& s) { engine::SetOneWay(r, s, b2Vec2(through.x, through.y)); });
}

void Accelerate(ObjectRef object, Vec3 a) {
  engine::Body* rb = DynamicBody(Current(), object);
  if (!rb) return;
  // Scaling by mass makes the acceleration the same for light and heavy bodies: mass 2 and an
  // acceleration of 3 give force 6, hence 3 again. The last argument wakes a sleeping body.
  rb->body->ApplyForceToCenter(rb->body->GetMass() * b2Vec2(a.x, a.y), true);
}

void SetSolid(ObjectRef object, bool solid) {
  Runtime& r = Current();
  EachShape(r, Alive(r, object), [&](engine::Shape& s) {
    // The shape's own sensor setting stays what the scene gave it; this only ever lifts solidity.
    bool sensor = s.sensor || !solid;
    if (s.fixture->IsSensor() == sensor) return;
    s.fixture->SetSensor(sensor);
    // SetSensor wakes only this fixture's own body. Bodies asleep against it must be woken too, or
    // they would stay resting on something no longer solid.
    for (b2ContactEdge* ce = s.fixture->GetBody()->GetContactList(); ce; ce = ce->next)
      if (ce->contact->GetFixtureA() == s.fixture || ce->contact->GetFixtureB() == s.fixture) ce->other->SetAwake(true);
  });
}

std::vector<ObjectRef> Touching(ObjectRef object) {
  Runtime& r = Current();
  std::vector<ObjectRef> out;
  std::vector<Id> seen;
  EachShape(r, Alive(r, object), [&](engine::Shape& s) {
    for (b2ContactEdge* ce = s.fixture->GetBody()->GetContactList(); ce; ce = ce->next) {
      b2Contact* c = ce->contact;
      // The contact list belongs to the whole body, so a contact of a sibling fixture matches
      // neither side and leaves other null.
      b2Fixture* other = c->GetFixtureA() == s.fixture ? c->GetFixtureB()
                         : c->GetFixtureB() == s.fixture ? c->GetFixtureA() : nullptr;
      // Box2D keeps contacts for pairs whose bounding boxes merely overlap; IsTouching drops
      // those.
      if (!other || !c->IsTouching()) continue;
      engine::Shape* os = engine::UserData::ShapeOf(*other);
      if (!os || !r.Object(os->object)) continue;
      if (std::find(seen.begin(), seen.end(), os->object) != seen.end()) continue;
      seen.push_back(os->object);
      out.emplace_back(os->object);
    }
  });
  return out;
}

}  // namespace physics

}  // namespace vx
