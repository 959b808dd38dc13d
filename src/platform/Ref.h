#pragma once
// Weak handles to scene objects and components. A handle names an object by slot index and
// generation, so a handle to a destroyed object is detected and never dereferenced.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vx {

class Component;

/// Raised when an absent handle is dereferenced. The runtime catches it around every callback.
struct NullReference : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Slot index plus generation; generation 0 is "never set".
struct Id {
  uint32_t index = 0;
  uint32_t gen = 0;
  bool operator==(const Id&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

namespace rt {
// Implemented by the engine. `why` strings passed in must outlive the call; returned ones are interned.
bool ObjectAlive(Id object);
Component* ResolveComponent(Id component);
Id FindComponent(Id object, bool (*matches)(const Component*));
std::string_view ObjectName(Id object);
std::string_view ObjectTag(Id object);
void RotateObject(Id object, Vec3 axis, float degrees);
const char* Intern(std::string text);
}  // namespace rt

template <class T>
class Ref;

/// Handle to a scene object. Absent when never set or when the object has been destroyed.
class ObjectRef {
 public:
  ObjectRef() = default;
  explicit ObjectRef(Id id, const char* why = nullptr) : id_(id), why_(why) {}

  explicit operator bool() const { return rt::ObjectAlive(id_); }
  /// Two present handles are equal only when they name the same object; two absent ones are equal.
  bool operator==(const ObjectRef& other) const {
    bool a = bool(*this), b = bool(other);
    return a && b ? id_ == other.id_ : a == b;
  }

  std::string_view Name() const { return rt::ObjectName(Checked()); }
  std::string_view Tag() const { return rt::ObjectTag(Checked()); }
  bool HasTag(std::string_view tag) const { return Tag() == tag; }
  /// Turns the object about `axis`, given in its own frame.
  void Rotate(Vec3 axis, float degrees) const { rt::RotateObject(Checked(), axis, degrees); }

  /// The object's component of kind T, or an absent handle.
  template <class T>
  Ref<T> Get() const;

  Id RawId() const { return id_; }
  const char* Why() const { return why_; }

 private:
  Id Checked() const {
    if (!rt::ObjectAlive(id_)) throw NullReference(Describe());
    return id_;
  }
  std::string Describe() const {
    if (why_) return why_;
    return id_.gen == 0 ? "object reference was never set" : "object has been destroyed";
  }
  Id id_;
  const char* why_ = nullptr;
};

/// Handle to a component of kind T.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(Id id, const char* why = nullptr) : id_(id), why_(why) {}
  explicit Ref(const T* component);

  explicit operator bool() const { return rt::ResolveComponent(id_) != nullptr; }
  bool operator==(const Ref& other) const {
    bool a = bool(*this), b = bool(other);
    return a && b ? id_ == other.id_ : a == b;
  }
  T* operator->() const { return &**this; }
  T& operator*() const {
    Component* c = rt::ResolveComponent(id_);
    if (!c) throw NullReference(Describe());
    return *static_cast<T*>(c);
  }
  Id RawId() const { return id_; }

 private:
  std::string Describe() const {
    if (why_) return why_;
    return std::string(id_.gen == 0 ? "reference to " : "destroyed ") + std::string(T::kKind) +
           (id_.gen == 0 ? " was never set" : "");
  }
  Id id_;
  const char* why_ = nullptr;
};

template <class T>
Ref<T> ObjectRef::Get() const {
  Id c = rt::FindComponent(Checked(), [](const Component* p) { return dynamic_cast<const T*>(p) != nullptr; });
  if (c.gen == 0)
    return Ref<T>(c, rt::Intern("object \"" + std::string(Name()) + "\" has no " + std::string(T::kKind)));
  return Ref<T>(c);
}

}  // namespace vx
