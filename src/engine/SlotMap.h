#pragma once
// Dense storage addressed by generational ids: a stale id resolves to nothing instead of dangling.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Ref.h"

namespace vx::engine {

template <class T>
class SlotMap {
 public:
  // Every map starts its generations in a range of its own, so a handle kept from an earlier
  // runtime in the same process (a class-wide singleton slot, say) tests absent instead of naming
  // whatever now sits in its slot.
  SlotMap() : firstGen_(NextFirstGen()) {}

  Id Insert(T value) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = uint32_t(slots_.size());
      slots_.push_back({firstGen_, std::nullopt});
    }
    Slot& s = slots_[index];
    s.value = std::move(value);
    return Id{index, s.gen};
  }
  T* Get(Id id) {
    if (id.index >= slots_.size()) return nullptr;
    Slot& s = slots_[id.index];
    return s.gen == id.gen && s.value ? &*s.value : nullptr;
  }
  const T* Get(Id id) const { return const_cast<SlotMap*>(this)->Get(id); }
  void Remove(Id id) {
    if (!Get(id)) return;
    Slot& s = slots_[id.index];
    s.value.reset();
    // Generation 0 means "never set", so skip it on wrap-around.
    if (++s.gen == 0) s.gen = 1;
    free_.push_back(id.index);
  }
  T& At(uint32_t index) { return *slots_[index].value; }
  bool Live(uint32_t index) const { return index < slots_.size() && slots_[index].value.has_value(); }
  Id IdOf(uint32_t index) const { return Id{index, slots_[index].gen}; }

 private:
  static uint32_t NextFirstGen() {
    static std::atomic<uint32_t> next{0};
    uint32_t g = next.fetch_add(1u << 16) + 1;
    return g == 0 ? 1 : g;
  }
  struct Slot {
    uint32_t gen = 1;
    std::optional<T> value;
  };
  uint32_t firstGen_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

}  // namespace vx::engine
