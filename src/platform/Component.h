#pragma once
// The base of every behaviour on a scene object, and the delayed tasks a component can run.
#include <memory>
#include <optional>

#include "Ref.h"

namespace vx {

/// What a task waits for before its next step.
struct Wait {
  enum class Kind { Seconds, EndOfFrame };
  Kind kind = Kind::Seconds;
  double seconds = 0;  // game time, for Kind::Seconds
  static Wait For(double s) { return {Kind::Seconds, s}; }
  static Wait EndOfFrame() { return {Kind::EndOfFrame, 0}; }
};

/// A small resumable object. Each Resume runs the next step and says whether more remains; a step
/// that leaves more to do sets the wait after which the scheduler resumes it.
class Task {
 public:
  virtual ~Task() = default;
  /// Runs the next step; true while more remains.
  virtual bool Resume() = 0;
  /// The wait the last step asked for; empty before the first step.
  const std::optional<Wait>& CurrentWait() const { return wait_; }
  /// Drops the task: it is finished from then on and is not resumed again.
  virtual void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

 protected:
  void SetWait(Wait w) { wait_ = w; }

 private:
  std::optional<Wait> wait_;
  bool cancelled_ = false;
};

/// A task that waits once, then takes its one step and ends; a task cancelled while it waits never
/// takes it. The step is marked done before it runs, so one that raises is not run again.
class WaitThen : public Task {
 public:
  explicit WaitThen(Wait wait) : wait_(wait) {}
  bool Resume() final {
    if (Cancelled()) state_ = State::Finished;
    switch (state_) {
      case State::NotStarted:
        SetWait(wait_);
        state_ = State::Waiting;
        return true;
      case State::Waiting:
        state_ = State::Finished;
        Then();
        return false;
      case State::Finished:
        return false;
    }
    return false;
  }

 protected:
  virtual void Then() = 0;

 private:
  enum class State { NotStarted, Waiting, Finished };
  State state_ = State::NotStarted;
  Wait wait_;
};

namespace rt {
Id OwnerOf(Id component);
void StartTask(Id owner, std::unique_ptr<Task> task);
}  // namespace rt

/// A behaviour on a scene object. The runtime creates it with its scene and calls the hooks below,
/// each inside a guard: an error raised in one abandons that call only.
class Component {
 public:
  virtual ~Component() = default;
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  /// When the component is created with its scene, in file order.
  virtual void OnCreate() {}
  /// Once, before the component's first frame.
  virtual void OnStart() {}
  /// Every frame.
  virtual void OnFrameTick() {}
  /// Every fixed physics step, before the world steps.
  virtual void OnPhysicsStep() {}
  /// When the object's shape begins touching another; `other` is the other party's object.
  virtual void OnContact(ObjectRef /*other*/) {}

  /// The scene object that carries this component.
  ObjectRef Owner() const { return ObjectRef(rt::OwnerOf(self_)); }
  /// Runs the task's first step now; the scheduler of this component resumes it after each wait.
  /// The task ends with this component.
  void StartTask(std::unique_ptr<Task> task) { rt::StartTask(self_, std::move(task)); }

  Id SelfId() const { return self_; }

 private:
  friend struct ComponentAccess;
  Id self_;
};

template <class T>
Ref<T>::Ref(const T* component) : id_(component ? component->SelfId() : Id{}) {}

/// The persistent-singleton rule: the first instance created in the run claims the class-wide slot
/// and survives scene loads; a later one removes its own object. Returns true for the survivor.
template <class T>
bool ClaimSingleton(T* self, Ref<T>& slot);

}  // namespace vx
