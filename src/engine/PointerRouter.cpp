#include "engine/PointerRouter.h"

#include "engine/Elements.h"
#include "engine/Runtime.h"

namespace vx::engine {

ui::Screen PointerRouter::Screen() const { return {float(rt_.pointer.width), float(rt_.pointer.height), rt_.pointer.safe}; }

glm::vec2 PointerRouter::Centre(const engine::Button& button) const { return button.Rect(Screen()).Center(); }

int PointerRouter::GameIndex(PointerId who) const {
  for (int i = 0; i < held_; ++i)
    if (game_[size_t(i)].who == who) return i;
  return -1;
}

void PointerRouter::Steer() {
  auto& p = rt_.pointer;
  p.held[0] = held_ > 0;
  if (held_ > 0) p.x = game_[size_t(held_ - 1)].at.x, p.y = game_[size_t(held_ - 1)].at.y;
}

bool PointerRouter::Down(PointerId who, glm::vec2 p) {
  if (int i = GameIndex(who); i >= 0) {
    game_[size_t(i)].at = p;
    Steer();
    return true;
  }
  if (ui_ && *ui_ == who) {
    UiMove(p);
    return true;
  }
  // One pointer at a time works the overlays and buttons; a second finger on one is ignored.
  if (!ui_) {
    if (UiDown(p)) {
      ui_ = who;
      return true;
    }
  } else if (!button_.gen || ButtonAt(p)) {
    return false;  // an overlay holds the screen, or it is a second button
  }
  if (held_ == int(game_.size())) return false;
  game_[size_t(held_++)] = {who, p};
  Steer();
  // Counted for the next physics step even if it lifts before then (not while paused: nothing steps).
  if (!rt_.Paused()) rt_.pointer.tapped = true;
  return true;
}

void PointerRouter::Move(PointerId who, glm::vec2 p) {
  if (int i = GameIndex(who); i >= 0) {
    game_[size_t(i)].at = p;
    if (i == held_ - 1) Steer();
    return;
  }
  if (ui_) {
    if (*ui_ == who) UiMove(p);
    return;
  }
  if (held_ == 0 && who.device != PointerId::Device::Touch) rt_.pointer.x = p.x, rt_.pointer.y = p.y;
}

void PointerRouter::Up(PointerId who, glm::vec2 p) {
  if (ui_ && *ui_ == who) {
    ui_.reset();
    UiUp(p);
    return;
  }
  int i = GameIndex(who);
  if (i < 0) return;
  for (int k = i; k + 1 < held_; ++k) game_[size_t(k)] = game_[size_t(k + 1)];
  --held_;
  if (held_ > 0) Steer();
  else rt_.pointer.held[0] = false, rt_.pointer.x = p.x, rt_.pointer.y = p.y;
}

void PointerRouter::Button(int button, bool down) {
  if (button >= 1 && button <= 2) rt_.pointer.held[button] = down;
}

bool PointerRouter::Key(const ui::KeyEvent& e) { return overlays_.KeyPress(e); }

engine::Button* PointerRouter::ButtonAt(glm::vec2 p) const {
  // The last drawn is on top.
  ui::Screen screen = Screen();
  for (auto it = rt_.Order().rbegin(); it != rt_.Order().rend(); ++it) {
    auto* b = rt_.Find<engine::Button>(*it);
    if (b && rt_.ActiveInHierarchy(*it) && b->Rect(screen).Contains(p)) return b;
  }
  return nullptr;
}

bool PointerRouter::UiDown(glm::vec2 p) {
  if (overlays_.Pointer({ui::PointerEvent::Kind::Down, p})) return true;
  // Buttons before the game: a press on a button never turns the puzzle.
  engine::Button* b = ButtonAt(p);
  if (!b) return false;
  b->pressed = b->enabled;
  button_ = b->SelfId();
  return true;
}

void PointerRouter::UiMove(glm::vec2 p) {
  if (overlays_.Pointer({ui::PointerEvent::Kind::Move, p})) return;
  if (auto* b = dynamic_cast<engine::Button*>(rt_.ResolveComponent(button_)))
    b->pressed = b->enabled && b->Rect(Screen()).Contains(p);
}

void PointerRouter::UiUp(glm::vec2 p) {
  overlays_.Pointer({ui::PointerEvent::Kind::Up, p});
  if (auto* b = dynamic_cast<engine::Button*>(rt_.ResolveComponent(button_))) {
    bool inside = b->Rect(Screen()).Contains(p);
    b->pressed = false;
    button_ = Id{};
    if (inside) b->Press(rt_);
    return;
  }
  button_ = Id{};
}

}  // namespace vx::engine
