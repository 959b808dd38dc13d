/*
 * Keeps the overlays that lie over the game and passes input and drawing to them. Removal only
 * marks an entry; Sweep destroys it once depth_ is back to 0, so a handler can remove its own
 * overlay and still run to its end.
 */
#include "engine/Overlay.h"

#include <algorithm>

namespace vx::engine::ui {

Overlay* OverlayStack::Push(std::unique_ptr<Overlay> overlay) {
  Overlay* raw = overlay.get();
  if (raw) entries_.push_back({std::move(overlay), false});
  return raw;
}

void OverlayStack::Remove(const Overlay* overlay) {
  for (auto& e : entries_)
    if (e.overlay.get() == overlay) e.removed = true;
  Sweep();
}

bool OverlayStack::Empty() const {
  return std::none_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.removed; });
}

void OverlayStack::Sweep() {
  if (depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}

template <class Event>
bool OverlayStack::Deliver(const Event& e, bool (Overlay::*handler)(const Event&)) {
  ++depth_;
  bool used = false;
  // Top first; indices, not iterators: a handler may push another overlay.
  for (size_t i = entries_.size(); i-- > 0 && !used;)
    if (!entries_[i].removed) used = (entries_[i].overlay.get()->*handler)(e);
  --depth_;
  Sweep();
  return used;
}

bool OverlayStack::Pointer(const PointerEvent& e) { return Deliver(e, &Overlay::OnPointer); }
bool OverlayStack::KeyPress(const KeyEvent& e) { return Deliver(e, &Overlay::OnKey); }

void OverlayStack::Draw(Canvas& canvas) {
  ++depth_;
  // size() is read again on each turn, so an overlay pushed during Draw is drawn in the same pass,
  // on top.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].removed) entries_[i].overlay->Draw(canvas);
  --depth_;
  Sweep();
}

}  // namespace vx::engine::ui
