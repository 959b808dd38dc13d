/*
 * Keeps component types by name; each is allocated separately, so references stay good as the list
 * grows, and unknown names give null.
 */
#include "platform/Registry.h"

namespace vx {

TypeInfo& Registry::AddType(std::string name, std::function<std::unique_ptr<Component>()> make) {
  auto t = std::make_unique<TypeInfo>();
  t->name = std::move(name);
  t->make = std::move(make);
  types_.push_back(std::move(t));
  return *types_.back();
}

const TypeInfo* Registry::Find(std::string_view name) const {
  for (auto& t : types_)
    if (t->name == name) return t.get();
  return nullptr;
}

}  // namespace vx
