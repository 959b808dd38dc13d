/*
 * Runs the game: it loads scenes, owns objects and their components by id, and drives hooks,
 * physics, tasks and drawing from Frame. Load requests are only noted and carried out at the start
 * of the next frame; Destroy only marks, and the flush after the frame ticks removes. LoadScene
 * parses before it tears anything down, then Instantiate builds objects, links references,
 * attaches bodies and shapes, and calls OnCreate. The hook lists hold ids in creation order, and
 * Compact drops the dead ones after a flush or a load.
 */
#include "engine/Runtime.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Physics.h"
#include "engine/SceneFile.h"

namespace vx {

struct ComponentAccess {
  static void SetSelf(Component& c, Id id) { c.self_ = id; }
};

namespace engine {

namespace {
// Slack for rounding in summed times: without it an accumulator a hair short of one step, or a
// task due exactly now, would wait one more frame.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

Runtime::Runtime(Trace& trace) : trace_(trace), physics_(std::make_unique<Physics>(*this)) {
  trace_.SetClock(&time_, &frame_);
  order_.reserve(256);
  componentOrder_.reserve(512);
}

Runtime::~Runtime() {
  // Detach everything while the physics world still exists.
  for (Id id : order_)
    if (ObjectData* o = objects_.Get(id))
      for (Id c : o->components)
        if (auto* ec = dynamic_cast<Attachable*>(ResolveComponent(c))) ec->Detach(*this);
  tasks_.clear();
  trace_.SetClock(nullptr, nullptr);
}

const char* Runtime::Intern(std::string text) {
  // Handles keep these pointers for their whole life, so entries are never freed; the cap only
  // guards against content that invents a new text every frame.
  if (auto it = interned_.find(text); it != interned_.end()) return it->c_str();
  if (interned_.size() >= 4096) return "(further details dropped: too many distinct messages)";
  return interned_.insert(std::move(text)).first->c_str();
}

std::string Runtime::Describe(const ComponentData& c) {
  const ObjectData* o = objects_.Get(c.object);
  return (c.type ? c.type->name : std::string("component")) + " on \"" + (o ? o->name : std::string("?")) +
         "\" (scene \"" + activeName_ + "\")";
}

// ---------------------------------------------------------------- scenes

bool Runtime::OpenRoster(const std::string& rosterPath) {
  try {
    Json j = ParseJson(ReadTextFile(rosterPath, 1u << 20), rosterPath);
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
      throw FileError(rosterPath + ": key \"scenes\": expected an array of scene file names");
    // Keeps the trailing slash: "data/roster.json" gives "data/". Without a slash, find_last_of
    // returns npos, npos + 1 wraps to 0 and the prefix is empty.
    std::string dir = rosterPath.substr(0, rosterPath.find_last_of('/') + 1);
    rosterDir_ = dir;
    roster_.clear();
    sceneNames_.clear();
    for (size_t i = 0; i < j["scenes"].size(); ++i) {
      const Json& s = j["scenes"][i];
      if (!s.is_string() || s.get<std::string>().empty())
        throw FileError(rosterPath + ": scenes[" + std::to_string(i) + "]: expected a file name");
      roster_.push_back(dir + s.get<std::string>());
    }
    if (roster_.empty()) throw FileError(rosterPath + ": key \"scenes\": the roster lists no scene");
    return true;
  } catch (const FileError& e) {
    trace_.Error(e.what());
    return false;
  }
}

void Runtime::RequestLoad(int64_t buildIndex) {
  // Several requests in one frame: the last one wins.
  pendingLoad_ = buildIndex;
  // Drops a file or text asked for earlier in the frame. With index kSideScene and none pending,
  // CarryOutLoad reloads the side scene now active.
  pendingSide_.reset();
  loadPending_ = true;
}

void Runtime::RequestLoadFile(std::string path) {
  pendingSide_ = SideScene{std::move(path), {}, false, nullptr};
  pendingLoad_ = kSideScene;
  loadPending_ = true;
}

void Runtime::RequestLoadText(std::string text, std::string label, std::shared_ptr<const Json> document) {
  pendingSide_ = SideScene{std::move(label), std::move(text), true, std::move(document)};
  pendingLoad_ = kSideScene;
  loadPending_ = true;
}

const std::string& Runtime::SceneName(int index) {
  static const std::string none;
  if (index < 0 || size_t(index) >= roster_.size()) return none;
  sceneNames_.resize(roster_.size());
  auto& name = sceneNames_[size_t(index)];
  // Reads the file on first use only. A file that cannot be read is remembered as an empty name,
  // so it is not tried again until the roster is reopened.
  if (!name) {
    try {
      Json j = ParseJson(ReadTextFile(roster_[size_t(index)], 16u << 20), roster_[size_t(index)]);
      name = j.is_object() && j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
    } catch (const FileError&) {
      name = "";
    }
  }
  return *name;
}

bool Runtime::TakeBack() {
  // Takes one press per call. Presses still left at the end of the frame make Frame set quit_.
  if (backSeen_ == 0) return false;
  --backSeen_;
  return true;
}

bool Runtime::TakeFocusLost() {
  bool seen = focusSeen_;
  focusSeen_ = false;
  return seen;
}

void Runtime::CarryOutLoad() {
  // Cleared before the load, so that a request made by an OnCreate during it is kept for the next
  // frame.
  loadPending_ = false;
  int64_t index = pendingLoad_;
  if (index == kSideScene && (pendingSide_ || activeSide_)) {
    SideScene side = pendingSide_ ? std::move(*pendingSide_) : *activeSide_;
    pendingSide_.reset();
    // activeSide_, the pause and the draw offsets change only after success, so a failed load
    // leaves the running scene as it was.
    if (LoadScene(side, kSideScene)) {
      paused_ = false;
      drawOffsets_.clear();
      activeSide_ = std::move(side);
    }
    return;
  }
  std::string path;
  if (index >= 0 && size_t(index) < roster_.size()) {
    path = roster_[size_t(index)];
  } else if (index >= 0 && index <= INT32_MAX && pastRoster) {
    // Reached for an index beyond the roster when the hook is set: with 5 scenes, 5 and up. The
    // bound check keeps the cast to int from overflowing.
    path = pastRoster(int(index));
  }
  if (path.empty()) {
    trace_.Error("scene load: build index " + std::to_string(index) + " is not in the roster (0 to " +
                 std::to_string(int(roster_.size()) - 1) + "); the current scene stays");
    return;
  }
  if (LoadFile(path, int(index))) {
    paused_ = false;
    drawOffsets_.clear();
    activeSide_.reset();
  }
}

void Runtime::SetDrawOffset(Id id, glm::vec2 offset) {
  auto it = std::find_if(drawOffsets_.begin(), drawOffsets_.end(), [&](const auto& e) { return e.first == id; });
  // A zero offset is stored as no entry, so the list holds only objects drawn away from their
  // place.
  if (offset == glm::vec2(0)) {
    if (it != drawOffsets_.end()) drawOffsets_.erase(it);
  } else if (it != drawOffsets_.end()) {
    it->second = offset;
  } else {
    drawOffsets_.emplace_back(id, offset);
  }
}

bool Runtime::LoadFile(const std::string& path, int buildIndex) { return LoadScene({path, {}, false, nullptr}, buildIndex); }

bool Runtime::LoadScene(const SideScene& source, int buildIndex) {
  SceneDesc desc;
  try {
    // A ready document is preferred to text, and text to a file. Parsing comes before any
    // destruction, so an error here leaves the current scene whole.
    desc = source.document ? ParseSceneDocument(*source.document, source.label, registry_)
           : source.inMemory ? ParseScene(source.text, source.label, registry_)
                             : ReadScene(source.label, registry_);
  } catch (const FileError& e) {
    trace_.Error(std::string("scene load: ") + e.what() + "; the current scene stays");
    return false;
  }
  // End every object that does not survive loads, with its tasks.
  std::vector<Id> doomed;
  for (Id id : order_) {
    ObjectData* o = objects_.Get(id);
    // Only roots are collected. Children go with their parent in DestroyNow, and those under a
    // persistent root stay with it.
    if (o && !o->persistent && !(o->parent.gen && objects_.Get(o->parent))) doomed.push_back(id);
  }
  for (Id id : doomed) DestroyNow(id);
  Compact();

  activeIndex_ = buildIndex;
  activeName_ = desc.name;
  sky_ = std::move(desc.sky);
  ++skyGen_;
  trace_.Event("scene", {{"index", buildIndex}, {"name", activeName_}});
  Instantiate(desc);
  return true;
}

void Runtime::Instantiate(SceneDesc& desc) {
  std::vector<Id> ids(desc.objects.size());
  std::vector<Id> created;
  for (size_t i = 0; i < desc.objects.size(); ++i) {
    ObjectDesc& od = desc.objects[i];
    ObjectData o;
    o.name = std::move(od.name);
    o.tag = std::move(od.tag);
    o.active = od.active;
    o.local = od.local;
    // A parent must come before its children in desc.objects, since ids is filled as the loop
    // goes; a later parent would still have an empty id here.
    if (od.parent >= 0) o.parent = ids[size_t(od.parent)];
    Id id = objects_.Insert(std::move(o));
    ids[i] = id;
    order_.push_back(id);
    if (od.parent >= 0) objects_.Get(ids[size_t(od.parent)])->children.push_back(id);
    for (size_t k = 0; k < od.components.size(); ++k) {
      ComponentData cd;
      cd.component = std::move(od.components[k]);
      cd.object = id;
      cd.type = od.types[k];
      Component* raw = cd.component.get();
      Id cid = components_.Insert(std::move(cd));
      ComponentAccess::SetSelf(*raw, cid);
      objects_.Get(id)->components.push_back(cid);
      componentOrder_.push_back(cid);
      // A component without type information is put on the hook lists as if it used every hook,
      // but not on the paused list, which needs the type's whilePaused.
      unsigned hooks = od.types[k] ? od.types[k]->hooks : kAllHooks;
      if (hooks & kHookPhysicsStep) physicsOrder_.push_back(cid);
      if (hooks & kHookFrameTick) tickOrder_.push_back(cid);
      if ((hooks & kHookFrameTick) && od.types[k] && od.types[k]->whilePaused) pausedTickOrder_.push_back(cid);
      unstarted_.push_back(cid);
      created.push_back(cid);
    }
  }
  // References by object name, now that every object has its id.
  for (size_t i = 0; i < desc.objects.size(); ++i) {
    ObjectData* o = objects_.Get(ids[i]);
    for (auto& fix : desc.objects[i].refs) {
      // The target is the first component on that object that the field accepts; without a match
      // the setter gets an empty id.
      Id target = FindComponent(ids[size_t(fix.target)], fix.field->accepts);
      fix.field->setRef(*ResolveComponent(o->components[fix.component]), target);
    }
  }
  // Bodies before the shapes that attach to them.
  for (int pass = 0; pass < 2; ++pass)
    for (Id cid : created) {
      auto* ec = dynamic_cast<Attachable*>(ResolveComponent(cid));
      if (ec && (dynamic_cast<Body*>(ec) != nullptr) == (pass == 0)) ec->Attach(*this);
    }
  // Runs last, so an OnCreate finds the whole scene built, linked and attached.
  for (Id cid : created)
    if (ComponentData* c = components_.Get(cid)) Guarded(*c, "OnCreate", [&] { c->component->OnCreate(); });
}

// ---------------------------------------------------------------- objects

bool Runtime::ActiveInHierarchy(Id id) {
  for (ObjectData* o = objects_.Get(id); o; o = objects_.Get(o->parent))
    if (!o->active) return false;
  return objects_.Get(id) != nullptr;
}

void Runtime::Destroy(Id id) {
  ObjectData* o = objects_.Get(id);
  // A second call returns here, so an id is queued once. Until the flush the object still resolves
  // and name or tag searches can return it, but CallAll passes over it.
  if (!o || o->dying) return;
  o->dying = true;
  dying_.push_back(id);
  for (Id child : o->children) Destroy(child);
}

void Runtime::KeepAcrossLoads(Id id) {
  ObjectData* o = objects_.Get(id);
  if (!o) return;
  // Only a root survives on its own; a child goes with its parent, so mark the root.
  while (o->parent.gen && objects_.Get(o->parent)) {
    id = o->parent;
    o = objects_.Get(id);
  }
  o->persistent = true;
}

void Runtime::DestroyNow(Id id) {
  ObjectData* o = objects_.Get(id);
  if (!o) return;
  // A copy, because each child erases itself from its parent's list while this loop runs.
  std::vector<Id> children = o->children;
  for (Id child : children) DestroyNow(child);
  o = objects_.Get(id);
  // All components detach before any is removed, so a Detach can still look up its siblings.
  for (Id c : o->components)
    if (auto* ec = dynamic_cast<Attachable*>(ResolveComponent(c))) ec->Detach(*this);
  for (Id c : o->components) components_.Remove(c);
  if (ObjectData* parent = objects_.Get(o->parent)) std::erase(parent->children, id);
  objects_.Remove(id);
}

void Runtime::FlushDestroyed() {
  if (dying_.empty()) return;
  for (Id id : dying_) DestroyNow(id);
  Compact();
}

void Runtime::Compact() {
  std::erase_if(dying_, [&](Id id) { return !objects_.Get(id); });
  std::erase_if(order_, [&](Id id) { return !objects_.Get(id); });
  auto gone = [&](Id id) { return !components_.Get(id); };
  std::erase_if(componentOrder_, gone);
  std::erase_if(physicsOrder_, gone);
  std::erase_if(tickOrder_, gone);
  std::erase_if(pausedTickOrder_, gone);
  std::erase_if(unstarted_, gone);
  std::erase_if(tasks_, [&](const PendingTask& t) { return !ResolveComponent(t.owner); });
}

Id Runtime::FindByName(std::string_view name) {
  // Creation order, so of several active objects with one name the oldest is returned.
  for (Id id : order_) {
    ObjectData* o = objects_.Get(id);
    if (o && o->name == name && ActiveInHierarchy(id)) return id;
  }
  return {};
}

Id Runtime::FindByTag(std::string_view tag) {
  for (Id id : order_) {
    ObjectData* o = objects_.Get(id);
    if (o && o->tag == tag && ActiveInHierarchy(id)) return id;
  }
  return {};
}

void Runtime::FindAllByTag(std::string_view tag, std::vector<Id>& out) {
  out.clear();
  for (Id id : order_) {
    ObjectData* o = objects_.Get(id);
    if (o && o->tag == tag && ActiveInHierarchy(id)) out.push_back(id);
  }
}

Id Runtime::FindComponent(Id object, bool (*matches)(const Component*)) {
  ObjectData* o = objects_.Get(object);
  if (!o) return {};
  for (Id c : o->components)
    if (Component* p = ResolveComponent(c); p && matches(p)) return c;
  return {};
}

glm::mat4 Runtime::WorldMatrix(Id id) {
  ObjectData* o = objects_.Get(id);
  if (!o) return glm::mat4(1.0f);
  glm::mat4 local = LocalMatrix(o->local);
  return o->parent.gen && objects_.Get(o->parent) ? WorldMatrix(o->parent) * local : local;
}

Pose2 Runtime::WorldPose(Id id) {
  glm::mat4 m = WorldMatrix(id);
  // Column 3 is the translation and column 0 the turned x axis. At 90 degrees that column is (0,
  // 1) and atan2(1, 0) gives a quarter turn; uniform scale cancels out.
  return {{m[3][0], m[3][1]}, std::atan2(m[0][1], m[0][0])};
}

void Runtime::SetWorldPose(Id id, const Pose2& pose) {
  ObjectData* o = objects_.Get(id);
  if (!o) return;
  glm::quat world = glm::angleAxis(pose.angle, glm::vec3(0, 0, 1));
  if (ObjectData* p = objects_.Get(o->parent); p && o->parent.gen) {
    glm::mat4 pm = WorldMatrix(o->parent);
    glm::vec4 wp(pose.position, WorldMatrix(id)[3][2], 1.0f);
    // Into the parent's space: with an unturned, unscaled parent at x 10, world x 12 becomes local
    // x 2.
    o->local.position = glm::vec3(glm::inverse(pm) * wp);
    glm::quat pr = glm::quat_cast(glm::mat3(pm));
    // Takes the parent's turn off: world 90 degrees under a parent turned 30 leaves local 60.
    o->local.rotation = glm::normalize(glm::inverse(pr) * world);
  } else {
    o->local.position.x = pose.position.x;
    o->local.position.y = pose.position.y;
    o->local.rotation = world;
  }
}

void Runtime::Rotate(Id id, glm::vec3 axis, float degrees) {
  ObjectData* o = objects_.Get(id);
  if (!o) return;
  // Multiplying on the right turns about the object's own axes. Normalizing stops rounding from
  // building up over many calls. The axis must not be zero, which has no direction.
  o->local.rotation = glm::normalize(o->local.rotation * glm::angleAxis(glm::radians(degrees), glm::normalize(axis)));
  Moved(*o);
}

// ---------------------------------------------------------------- tasks

void Runtime::StartTask(Id owner, std::unique_ptr<Task> task) {
  if (!task || !ResolveComponent(owner)) return;
  // The first step runs inside the start call.
  if (task->Cancelled() || !task->Resume()) return;
  PendingTask p{owner, std::move(task)};
  const auto& w = p.task->CurrentWait();
  p.endOfFrame = w && w->kind == Wait::Kind::EndOfFrame;
  // A Seconds wait of 0.5 at time 2 is due at 2.5. Any other wait is due now, so the next
  // ResumeTasks(false) picks it up unless endOfFrame is set.
  p.due = time_ + (w && w->kind == Wait::Kind::Seconds ? w->seconds : 0.0);
  tasks_.push_back(std::move(p));
}

void Runtime::ResumeTasks(bool endOfFrame) {
  // Tasks started while resuming wait for a later frame: only those present now are looked at.
  size_t n = tasks_.size();
  for (size_t i = 0; i < n && i < tasks_.size(); ++i) {
    PendingTask& p = tasks_[i];
    if (!p.task || p.endOfFrame != endOfFrame) continue;
    if (!endOfFrame && time_ + kTimeEpsilon < p.due) continue;
    ComponentData* owner = components_.Get(p.owner);
    if (!owner || p.task->Cancelled()) {
      // Emptied, not erased, so that the indices stay valid during the loop; the last line sweeps
      // the empty ones.
      p.task.reset();
      continue;
    }
    // The resume may start tasks and reallocate the vector, leaving p dangling; the task itself
    // stays put on the heap.
    Task* t = p.task.get();
    bool more = false;
    Guarded(*owner, "task", [&] { more = t->Resume(); });
    PendingTask& q = tasks_[i];  // the vector may have grown during the resume
    if (!more || q.task->Cancelled()) {
      q.task.reset();
      continue;
    }
    const auto& w = q.task->CurrentWait();
    q.endOfFrame = w && w->kind == Wait::Kind::EndOfFrame;
    // An end-of-frame wait asked for at the end of a frame means the end of the next one.
    q.due = time_ + (w && w->kind == Wait::Kind::Seconds ? w->seconds : 0.0);
  }
  std::erase_if(tasks_, [](const PendingTask& p) { return !p.task; });
}

// ---------------------------------------------------------------- frames

void Runtime::CallAll(const std::vector<Id>& list, const char* hook, void (Component::*fn)()) {
  // Components are only added at scene loads and removed at the flush, so indices stay valid.
  for (size_t i = 0; i < list.size(); ++i) {
    ComponentData* c = components_.Get(list[i]);
    if (!c) continue;
    ObjectData* o = objects_.Get(c->object);
    if (!o || o->dying || !ActiveInHierarchy(c->object)) continue;
    Guarded(*c, hook, [&] { (c->component.get()->*fn)(); });
  }
}

void Runtime::Frame(double dt) {
  frameDelta_ = dt;
  realTime_ += dt;
  // 1. A scene load asked for in the last frame.
  if (loadPending_) CarryOutLoad();
  // The system's signals of the last frame are this frame's to take; an unanswered back quits.
  backSeen_ = backPosted_;
  backPosted_ = 0;
  focusSeen_ = focusPosted_;
  focusPosted_ = false;

  // Physics time, the clock and tasks are not touched on this path, so nothing has to catch up
  // after the pause.
  if (paused_) {
    // Game time stands still: only the screens that run while paused are ticked.
    frameDelta_ = 0;
    CallAll(pausedTickOrder_, "OnFrameTick", &Component::OnFrameTick);
    FlushDestroyed();
    // What the paused screens showed or hid this frame (the pause panel itself) must reach the view.
    if (render) {
      RefreshView();
      render();
    }
    if (backSeen_ > 0) quit_ = true;
    focusSeen_ = false;
    ++frame_;
    return;
  }

  // 2. The clock is the time at the start of this frame (advanced at the end of the last one).

  // 3. First-frame calls for components that have not had one.
  if (!unstarted_.empty()) {
    for (size_t i = 0; i < unstarted_.size(); ++i) {
      ComponentData* c = components_.Get(unstarted_[i]);
      if (!c || c->started) continue;
      ObjectData* o = objects_.Get(c->object);
      if (!o || o->dying || !ActiveInHierarchy(c->object)) continue;
      // Set before the call, so a failing OnStart is not tried again.
      c->started = true;
      Guarded(*c, "OnStart", [&] { c->component->OnStart(); });
    }
    // Those on inactive objects wait for a later frame.
    std::erase_if(unstarted_, [&](Id id) {
      ComponentData* c = components_.Get(id);
      return !c || c->started;
    });
  }

  // 4. Physics steps that fall due.
  accumulator_ += dt;
  int steps = 0;
  // The remainder carries over: were the step 0.02 with 0.05 gathered, two steps would run and
  // 0.01 would stay for the next frame.
  while (accumulator_ + kTimeEpsilon >= kPhysicsStep && steps < kMaxStepsPerFrame) {
    inPhysics_ = true;
    CallAll(physicsOrder_, "OnPhysicsStep", &Component::OnPhysicsStep);
    // Cleared after the hooks have seen it, so one tap reaches only the first step of a frame, and
    // in a frame without steps it is kept for a later one.
    pointer.tapped = false;
    physics_->Step(float(kPhysicsStep));
    for (const ContactEvent& e : physics_->Began()) {
      auto deliver = [&](Id receiver, Id other) {
        ObjectData* r = objects_.Get(receiver);
        ObjectData* x = objects_.Get(other);
        if (!r || !x || r->dying || x->dying) return;
        for (size_t k = 0; k < r->components.size(); ++k) {
          ComponentData* c = components_.Get(r->components[k]);
          if (!c || (c->type && !(c->type->hooks & kHookContact))) continue;
          Guarded(*c, "OnContact", [&] { c->component->OnContact(ObjectRef(other)); });
          // The hook may have marked either object for destruction; the remaining components are
          // then not told.
          r = objects_.Get(receiver);
          x = objects_.Get(other);
          if (!r || !x || r->dying || x->dying) return;
        }
      };
      deliver(e.shapeA, e.partyB);
      // Both sides are told. The second delivery checks the objects again, since the first may
      // have ended one.
      deliver(e.shapeB, e.partyA);
    }
    inPhysics_ = false;
    accumulator_ -= kPhysicsStep;
    ++steps;
  }
  // A stall must not make the physics run away: drop what the cap left over.
  if (steps == kMaxStepsPerFrame && accumulator_ > kPhysicsStep) accumulator_ = std::fmod(accumulator_, kPhysicsStep);
  // The tolerance in the loop can start a step slightly early and leave a tiny negative remainder,
  // which is set to zero.
  if (accumulator_ < kTimeEpsilon) accumulator_ = 0;

  // 5. Frame ticks.
  CallAll(tickOrder_, "OnFrameTick", &Component::OnFrameTick);
  // 6. Tasks whose time is up.
  ResumeTasks(false);
  // 7. Destruction asked for during the frame.
  FlushDestroyed();
  // 8. Render, then the tasks that wait for the end of the frame.
  if (render) {
    RefreshView();
    render();
  }
  // Objects these tasks destroy wait for the next frame's flush.
  ResumeTasks(true);
  if (backSeen_ > 0) quit_ = true;
  focusSeen_ = false;

  ++frame_;
  // Count whole frames of an unchanged length, so a fixed clock never drifts: 1800 frames of 1/60 s
  // are exactly 30 s.
  if (dt != clockDelta_) {
    // A new length starts from the time reached: after 60 frames of 1/60 s the base is 1, and a
    // frame of 0.5 s then gives 1.5.
    clockBase_ = time_;
    clockDelta_ = dt;
    clockFrames_ = 0;
  }
  time_ = clockBase_ + double(++clockFrames_) * dt;
}

}  // namespace engine
}  // namespace vx
