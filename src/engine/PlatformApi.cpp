// The platform functions the game calls, forwarded to the bound context's runtime.
#include <algorithm>

#include "engine/Context.h"
#include "engine/Runtime.h"
#include "engine/Settings.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx {

using engine::Runtime;

namespace {
Runtime& Current() { return engine::Context::Bound().runtime; }
// Gives null when no context is bound, so the lookups built on it can answer "absent" where
// Current() needs a bound context.
Runtime* CurrentOrNull() {
  engine::Context* c = engine::Context::BoundOrNull();
  return c ? &c->runtime : nullptr;
}
}  // namespace

namespace rt {

// An id with generation 0 is the empty id and is rejected before the runtime is asked. With no
// bound context every object counts as dead.
bool ObjectAlive(Id object) {
  Runtime* r = CurrentOrNull();
  return r && object.gen != 0 && r->Object(object) != nullptr;
}

Component* ResolveComponent(Id component) {
  Runtime* r = CurrentOrNull();
  return r && component.gen != 0 ? r->ResolveComponent(component) : nullptr;
}

Id FindComponent(Id object, bool (*matches)(const Component*)) {
  return Current().FindComponent(object, matches);
}

std::string_view ObjectName(Id object) { return Current().Object(object)->name; }
std::string_view ObjectTag(Id object) { return Current().Object(object)->tag; }

void RotateObject(Id object, Vec3 axis, float degrees) {
  Current().Rotate(object, glm::vec3(axis.x, axis.y, axis.z), degrees);
}

const char* Intern(std::string text) { return Current().Intern(std::move(text)); }

// A component whose slot can't be found yields the empty id, which ObjectAlive reports as not
// alive.
Id OwnerOf(Id component) {
  engine::ComponentData* c = Current().ComponentSlot(component);
  return c ? c->object : Id{};
}

void StartTask(Id owner, std::unique_ptr<Task> task) { Current().StartTask(owner, std::move(task)); }

}  // namespace rt

ObjectRef FindByName(std::string_view name) {
  Runtime& r = Current();
  Id id = r.FindByName(name);
  // On a miss the reference carries the reason, which Destroy and KeepAcrossLoads later put in
  // their exception. The text is interned because the temporary string dies at the end of this
  // statement while the reference keeps only a pointer.
  return ObjectRef(id, id.gen ? nullptr : r.Intern("no active object named \"" + std::string(name) + "\""));
}

ObjectRef FindByTag(std::string_view tag) {
  Runtime& r = Current();
  Id id = r.FindByTag(tag);
  return ObjectRef(id, id.gen ? nullptr : r.Intern("no active object tagged \"" + std::string(tag) + "\""));
}

std::vector<ObjectRef> FindAllByTag(std::string_view tag) {
  std::vector<Id> ids;
  Current().FindAllByTag(tag, ids);
  std::vector<ObjectRef> out;
  out.reserve(ids.size());
  for (Id id : ids) out.emplace_back(id);
  return out;
}

void Destroy(ObjectRef object) {
  // Prefers the reason stored by the failed lookup, so the error names what was searched for; the
  // fixed text covers references that carry none.
  if (!object) throw NullReference(object.Why() ? object.Why() : "destroying an absent object");
  Current().Destroy(object.RawId());
}

void KeepAcrossLoads(ObjectRef object) {
  if (!object) throw NullReference(object.Why() ? object.Why() : "keeping an absent object");
  Current().KeepAcrossLoads(object.RawId());
}

namespace scenes {
void Load(int64_t buildIndex) { Current().RequestLoad(buildIndex); }
int ActiveIndex() { return Current().ActiveIndex(); }
std::string ActiveName() { return Current().ActiveName(); }
}  // namespace scenes

namespace clock {
double GameTime() { return Current().Time(); }
float StepDuration() { return Current().StepDuration(); }
}  // namespace clock

namespace pointer {
bool Held(int button) {
  auto& p = Current().pointer;
  // The range test must come first because it guards the index into held. A tap counts as button 0
  // being held even if held[0] is false.
  return button >= 0 && button < 3 && (p.held[button] || (button == 0 && p.tapped));
}
float X() { return Current().pointer.x; }
float Y() { return Current().pointer.y; }
int ScreenWidth() { return Current().pointer.width; }
}  // namespace pointer

namespace settings {
int32_t ReadInt(std::string_view key, int32_t fallback) {
  engine::Settings* s = Current().Prefs();
  return s ? s->ReadInt(key, fallback) : fallback;
}
void WriteInt(std::string_view key, int32_t value) {
  Runtime& r = Current();
  if (engine::Settings* s = r.Prefs()) s->WriteInt(key, value);
  // The event is recorded even when there is no settings store and nothing was written.
  r.Record().Event("prefs", {{"key", key}, {"value", value}});
}
}  // namespace settings

void Log(std::string_view line) { Current().Record().Log(line); }

MaterialRef SkyMaterial() {
  Runtime& r = Current();
  if (!r.Sky()) return {Id{}, r.Intern("scene \"" + r.ActiveName() + "\" has no sky material")};
  // The id holds no object: index 0 plus the sky's current generation, which SetFloat compares to
  // detect a reference taken from an earlier sky.
  return {Id{0, r.SkyGeneration()}};
}

void SetFloat(MaterialRef material, std::string_view property, float value) {
  Runtime& r = Current();
  // Refuses an empty reference, one whose generation no longer matches the current sky, and a
  // scene without a sky. For example, a reference taken at generation 3 throws once the generation
  // is 4.
  if (material.id.gen == 0 || material.id.gen != r.SkyGeneration() || !r.Sky())
    throw NullReference(material.why ? material.why : "material is absent");
  // Overwrites the property if the material already has it, otherwise appends it, so repeated
  // calls don't pile up entries.
  if (float* f = r.Sky()->Float(property)) *f = value;
  else r.Sky()->floats.emplace_back(std::string(property), value);
}

void ParticleEffect::Play(bool withChildren) {
  Runtime& r = Current();
  // Playing again while active restarts the effect, since Playing() measures from this time.
  startedAt_ = r.Time();
  ++plays_;
  if (!withChildren) return;
  // Every effect on the descendants starts with this one.
  std::vector<Id> stack(r.Object(Owner().RawId())->children);
  while (!stack.empty()) {
    Id id = stack.back();
    stack.pop_back();
    engine::ObjectData* o = r.Object(id);
    // An id that no longer resolves is skipped along with whatever was below it.
    if (!o) continue;
    for (Id c : o->components)
      if (auto* fx = dynamic_cast<ParticleEffect*>(r.ResolveComponent(c))) {
        // Sets the fields directly instead of calling Play, which would walk each subtree again,
        // and copies the parent's start time so all of them share one.
        fx->startedAt_ = startedAt_;
        ++fx->plays_;
      }
    // Children are queued whether or not this object has an effect, so effects below plain
    // grouping objects start too.
    stack.insert(stack.end(), o->children.begin(), o->children.end());
  }
}

bool ParticleEffect::Playing() const {
  Runtime& r = Current();
  // A negative start time means not playing. The end is exclusive: started at 2.0 with a duration
  // of 1.5, it plays at 3.4 but not at 3.5.
  return startedAt_ >= 0 && r.Time() < startedAt_ + duration_;
}

}  // namespace vx
