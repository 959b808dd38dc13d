#pragma once
// The component registry: every component type a scene file may place, with its editor fields.
// The game describes its own types here; the engine's scene loader reads the descriptions.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Component.h"

namespace vx {

/// The per-step callbacks a component type overrides; the runtime calls only those.
enum Hooks : unsigned { kHookPhysicsStep = 1, kHookFrameTick = 2, kHookContact = 4, kAllHooks = 7 };

/// Which hooks T overrides, known at compile time: a member T inherits unchanged still has the type
/// of a pointer to a member of Component.
template <class T>
constexpr unsigned HooksOf() {
  unsigned h = 0;
  if (!std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>) h |= kHookPhysicsStep;
  if (!std::is_same_v<decltype(&T::OnFrameTick), void (Component::*)()>) h |= kHookFrameTick;
  if (!std::is_same_v<decltype(&T::OnContact), void (Component::*)(ObjectRef)>) h |= kHookContact;
  return h;
}

enum class FieldKind { Float, Int, Bool, Text, ComponentRef };

/// One editor-settable field of a component type.
struct FieldInfo {
  std::string name;
  FieldKind kind;
  std::string refKind;  // for ComponentRef: the kind the referenced object must carry
  std::function<void(Component&, double)> setNumber;
  std::function<void(Component&, bool)> setBool;
  std::function<void(Component&, std::string)> setText;
  bool (*accepts)(const Component*) = nullptr;  // for ComponentRef
  std::function<void(Component&, Id)> setRef;
};

/// One registered component type.
struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> make;
  /// The hooks its components override (Hooks); all of them when the type did not say.
  unsigned hooks = kAllHooks;
  /// Its frame ticks go on while game time is paused (the screens that end a pause).
  bool whilePaused = false;
  std::vector<FieldInfo> fields;
  /// Public operations without arguments that a button may call, by name.
  std::vector<std::pair<std::string, std::function<void(Component&)>>> actions;

  const FieldInfo* Field(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
};

/// Fluent helper to describe a game component type's fields.
template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  TypeBuilder& Number(std::string name, float T::*member) {
    FieldInfo f = Field(std::move(name), FieldKind::Float);
    f.setNumber = [member](Component& c, double v) { static_cast<T&>(c).*member = float(v); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  TypeBuilder& Number(std::string name, int32_t T::*member) {
    FieldInfo f = Field(std::move(name), FieldKind::Int);
    f.setNumber = [member](Component& c, double v) { static_cast<T&>(c).*member = int32_t(v); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  TypeBuilder& Flag(std::string name, bool T::*member) {
    FieldInfo f = Field(std::move(name), FieldKind::Bool);
    f.setBool = [member](Component& c, bool v) { static_cast<T&>(c).*member = v; };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  TypeBuilder& String(std::string name, std::string T::*member) {
    FieldInfo f = Field(std::move(name), FieldKind::Text);
    f.setText = [member](Component& c, std::string v) { static_cast<T&>(c).*member = std::move(v); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  template <class U>
  TypeBuilder& Reference(std::string name, Ref<U> T::*member) {
    FieldInfo f = Field(std::move(name), FieldKind::ComponentRef, std::string(U::kKind));
    f.accepts = [](const Component* c) { return dynamic_cast<const U*>(c) != nullptr; };
    f.setRef = [member](Component& c, Id id) { static_cast<T&>(c).*member = Ref<U>(id); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  /// The type's frame ticks go on while game time is paused.
  TypeBuilder& WhilePaused() {
    info_.whilePaused = true;
    return *this;
  }
  TypeBuilder& Action(std::string name, void (T::*op)()) {
    info_.actions.emplace_back(std::move(name), [op](Component& c) { (static_cast<T&>(c).*op)(); });
    return *this;
  }

 private:
  static FieldInfo Field(std::string name, FieldKind kind, std::string refKind = {}) {
    FieldInfo f;
    f.name = std::move(name);
    f.kind = kind;
    f.refKind = std::move(refKind);
    return f;
  }
  TypeInfo& info_;
};

class Registry {
 public:
  /// Registers T under its kind, with the hooks it overrides: the one way a type joins a scene file.
  template <class T>
  TypeBuilder<T> Add() {
    TypeInfo& t = AddType(std::string(T::kKind), [] { return std::unique_ptr<Component>(new T()); });
    t.hooks = HooksOf<T>();
    return TypeBuilder<T>(t);
  }
  const TypeInfo* Find(std::string_view name) const;
  const std::vector<std::unique_ptr<TypeInfo>>& Types() const { return types_; }

 private:
  TypeInfo& AddType(std::string name, std::function<std::unique_ptr<Component>()> make);
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

}  // namespace vx
