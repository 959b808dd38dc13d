#pragma once
// The component runtime: scene objects, their components and tasks, the frame order, the scene
// manager, the clock and the pointer. The platform functions reach it through the bound Context.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/SceneData.h"
#include "engine/SlotMap.h"
#include "engine/Trace.h"
#include "engine/view/View.h"
#include "platform/Component.h"
#include "platform/Registry.h"

namespace vx::engine {

class Physics;
class Settings;
namespace audio {
class Sounds;
}
struct SceneDesc;
class Runtime;

struct ObjectData {
  std::string name;
  std::string tag;
  bool active = true;
  bool persistent = false;
  bool dying = false;
  Id parent;
  std::vector<Id> children;
  Transform local;
  /// Bumped whenever code (not the physics) moves the object, so its body follows.
  uint32_t moves = 0;
  std::vector<Id> components;
};

struct ComponentData {
  std::unique_ptr<Component> component;
  Id object;
  const TypeInfo* type = nullptr;
  bool started = false;
};

/// Hooks of a component into engine systems (physics, the view).
class Attachable {
 public:
  virtual ~Attachable() = default;
  /// After the whole scene is registered, before any creation callback.
  virtual void Attach(Runtime&) {}
  /// Before the component is destroyed.
  virtual void Detach(Runtime&) {}
};

/// Engine components read their own keys from the scene file and may hook into engine systems.
class EngineComponent : public Component, public Attachable {};

class Runtime {
 public:
  static constexpr double kPhysicsStep = 1.0 / 60.0;
  static constexpr int kMaxStepsPerFrame = 5;

  explicit Runtime(Trace& trace);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Registry& Types() { return registry_; }
  /// The record of the run (log lines and trace events).
  Trace& Record() { return trace_; }
  Physics& World() { return *physics_; }
  /// What a renderer may read of the scene; refreshed before each drawn frame.
  view::Scene& View() { return view_; }
  Settings* Prefs() { return settings_; }
  void SetPrefs(Settings* settings) { settings_ = settings; }

  // --- scenes ---
  /// Reads the roster; false (with an error) when it is unusable.
  bool OpenRoster(const std::string& rosterPath);
  const std::vector<std::string>& Roster() const { return roster_; }
  void RequestLoad(int64_t buildIndex);
  int ActiveIndex() const { return activeIndex_; }
  /// Scenes loaded so far (0: none yet, or every load failed).
  uint32_t Loads() const { return skyGen_; }
  const std::string& ActiveName() const { return activeName_; }
  /// Loads a scene file that is not in the roster (tests, tools). False with an error on failure.
  bool LoadFile(const std::string& path, int buildIndex);
  /// Called when a load asks for an index past the end of the roster; returns the file to load
  /// instead, or empty for "refuse".
  std::function<std::string(int)> pastRoster;
  /// Loads a scene file outside the roster's build indices (the level chooser) from the next frame
  /// on; it runs with build index kSideScene.
  void RequestLoadFile(std::string path);
  /// As RequestLoadFile, for a scene made in memory (a generated level); `label` names it in errors.
  /// `document`: the text as ParseJson reads it, when the caller has it already.
  void RequestLoadText(std::string text, std::string label, std::shared_ptr<const Json> document = nullptr);
  /// Loading kSideScene again (a restart, a reload after a loss) reloads the active side scene.
  static constexpr int kSideScene = -1;
  /// The folder of the roster file, with its trailing slash.
  const std::string& RosterDir() const { return rosterDir_; }
  /// The name a roster scene gives itself (read once, then kept), or "" when unreadable.
  const std::string& SceneName(int buildIndex);

  // --- pause, system signals, quitting ---
  /// Paused, a frame carries out loads and draws, and ticks only the components whose type runs
  /// while paused; the clock, physics, the other ticks and every task wait. A load ends the pause.
  void SetPaused(bool paused) {
    paused_ = paused;
    if (paused) pointer.tapped = false;
  }
  bool Paused() const { return paused_; }
  /// The backend's back request (Escape, Back key) and loss of focus, seen by the next frame.
  void PostBack() { ++backPosted_; }
  void PostFocusLost() { focusPosted_ = true; }
  bool TakeBack();
  bool TakeFocusLost();
  void RequestQuit() { quit_ = true; }
  /// Seconds of frames run, paused ones included.
  double RealTime() const { return realTime_; }
  /// The sounds, where the backend has them; null plays nothing.
  audio::Sounds* sounds = nullptr;
  /// Today's date for the daily level, "YYYY-MM-DD" (UTC, or the run's fixed date).
  std::string today;
  /// The player's sound setting, kept here so a run without a device still answers it.
  bool soundOn = true;
  bool QuitRequested() const { return quit_; }

  // --- frames ---
  /// Runs one frame of `dt` seconds of game time, in the fixed order of the engine.
  void Frame(double dt);
  double Time() const { return time_; }
  float StepDuration() const { return inPhysics_ ? float(kPhysicsStep) : float(frameDelta_); }
  /// Fraction of a physics step the clock is past the last step, for smooth rendering.
  double PhysicsAlpha() const { return accumulator_ / kPhysicsStep; }
  std::function<void()> render;

  // --- pointer ---
  struct Pointer {
    bool held[3] = {false, false, false};
    /// A press on the game since the last physics step: read as held for that step, so a tap
    /// shorter than a frame still turns.
    bool tapped = false;
    float x = 0, y = 0;
    int width = 1080, height = 1920;
    ui::Insets safe;  // drawable pixels at each edge that the screen's notch or bars cover
  } pointer;

  // --- objects ---
  ObjectData* Object(Id id) { return objects_.Get(id); }
  ComponentData* ComponentSlot(Id id) { return components_.Get(id); }
  Component* ResolveComponent(Id id) {
    ComponentData* c = components_.Get(id);
    return c ? c->component.get() : nullptr;
  }
  /// Live objects in scene order (creation order, parents before children).
  const std::vector<Id>& Order() const { return order_; }
  bool ActiveInHierarchy(Id id);
  void Destroy(Id id);
  void KeepAcrossLoads(Id id);
  Id FindByName(std::string_view name);
  Id FindByTag(std::string_view tag);
  void FindAllByTag(std::string_view tag, std::vector<Id>& out);
  /// The first component on the object that `matches` accepts, or an empty id.
  Id FindComponent(Id object, bool (*matches)(const Component*));
  template <class T>
  T* Find(Id object) {
    Id c = FindComponent(object, [](const Component* p) { return dynamic_cast<const T*>(p) != nullptr; });
    return static_cast<T*>(ResolveComponent(c));
  }

  /// Draws the object's body moved by `offset` in the play plane, leaving physics alone (a shake);
  /// a zero offset puts it back. Ends with the scene.
  void SetDrawOffset(Id id, glm::vec2 offset);

  glm::mat4 WorldMatrix(Id id);
  Pose2 WorldPose(Id id);
  /// Places the object so that its world pose in the play plane is `pose` (physics write-back).
  void SetWorldPose(Id id, const Pose2& pose);
  void Rotate(Id id, glm::vec3 axis, float degrees);
  void Moved(ObjectData& o) { ++o.moves; }

  // --- tasks ---
  void StartTask(Id owner, std::unique_ptr<Task> task);
  size_t PendingTasks() const { return tasks_.size(); }

  // --- sky ---
  Material* Sky() { return sky_ ? &*sky_ : nullptr; }
  uint32_t SkyGeneration() const { return skyGen_; }

  /// Runs `fn` inside the callback guard: an error is one log line naming the component and hook.
  template <class F>
  void Guarded(ComponentData& c, const char* hook, F&& fn);
  void ReportError(const std::string& text) { trace_.Error(text); }
  const char* Intern(std::string text);

  /// Builds a validated scene description (used by the scene loader).
  void Instantiate(SceneDesc& desc);

 private:
  friend struct SceneBuilder;
  void CarryOutLoad();
  void DestroyNow(Id id);
  void FlushDestroyed();
  void Compact();
  void ResumeTasks(bool endOfFrame);
  /// Brings what moves in the view up to date for a drawn frame.
  void RefreshView();
  void CallAll(const std::vector<Id>& list, const char* hook, void (Component::*fn)());
  std::string Describe(const ComponentData& c);

  Trace& trace_;
  Registry registry_;
  view::Scene view_;
  std::unique_ptr<Physics> physics_;
  uint32_t viewRevision_ = ~0u;  // of the view when model shape lists were last redone
  std::vector<std::pair<Id, glm::vec2>> drawOffsets_;  // a few at most
  Settings* settings_ = nullptr;

  SlotMap<ObjectData> objects_;
  SlotMap<ComponentData> components_;
  std::vector<Id> order_;
  std::vector<Id> componentOrder_;
  // Subsets of componentOrder_, in the same order: the components whose type overrides the hook,
  // and those still waiting for their first frame. The hot loops see only these.
  std::vector<Id> physicsOrder_, tickOrder_, pausedTickOrder_, unstarted_;
  std::vector<Id> dying_;

  struct PendingTask {
    Id owner;
    std::unique_ptr<Task> task;
    double due = 0;
    bool endOfFrame = false;
  };
  std::vector<PendingTask> tasks_;

  std::vector<std::string> roster_;
  std::string rosterDir_;
  std::vector<std::optional<std::string>> sceneNames_;
  /// A side scene: a file, or a text made in memory (then `label` only names it).
  struct SideScene {
    std::string label, text;
    bool inMemory = false;
    std::shared_ptr<const Json> document;
  };
  bool LoadScene(const SideScene& source, int buildIndex);
  std::optional<SideScene> pendingSide_, activeSide_;
  bool paused_ = false, quit_ = false, focusPosted_ = false, focusSeen_ = false;
  int backPosted_ = 0, backSeen_ = 0;
  int activeIndex_ = -1;
  std::string activeName_;
  int64_t pendingLoad_ = -1;
  bool loadPending_ = false;
  std::optional<Material> sky_;
  uint32_t skyGen_ = 0;

  double time_ = 0, realTime_ = 0;
  double frameDelta_ = kPhysicsStep;
  double accumulator_ = 0;
  uint64_t frame_ = 0;
  double clockBase_ = 0, clockDelta_ = 0;
  uint64_t clockFrames_ = 0;
  bool inPhysics_ = false;

  std::unordered_set<std::string> interned_;  // node-based: element addresses are stable
};

template <class F>
void Runtime::Guarded(ComponentData& c, const char* hook, F&& fn) {
  try {
    fn();
  } catch (const NullReference& e) {
    trace_.Error(Describe(c) + " " + hook + ": null reference: " + e.what());
  } catch (const std::exception& e) {
    trace_.Error(Describe(c) + " " + hook + ": " + e.what());
  }
}

}  // namespace vx::engine
