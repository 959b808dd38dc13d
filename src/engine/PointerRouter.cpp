#include "engine/PointerRouter.h"

#include "engine/Elements.h"
#include "engine/Runtime.h"

namespace vx::engine {

glm::vec2 PointerRouter::Screen() const { return {float(rt_.pointer.width), float(rt_.pointer.height)}; }

glm::vec2 PointerRouter::Centre(const engine::Button& button) const { return button.Rect(Screen()).Center(); }

bool PointerRouter::Down(PointerId who, glm::vec2 p) {
  if (primary_ && *primary_ == who) {
    PrimaryMove(p);
    return true;
  }
  if (primary_) return false;
  primary_ = who;
  PrimaryDown(p);
  return true;
}

void PointerRouter::Move(PointerId who, glm::vec2 p) {
  if (primary_) {
    if (*primary_ == who) PrimaryMove(p);
    return;
  }
  if (who.device != PointerId::Device::Touch) rt_.pointer.x = p.x, rt_.pointer.y = p.y;
}

void PointerRouter::Up(PointerId who, glm::vec2 p) {
  if (!primary_ || !(*primary_ == who)) return;
  primary_.reset();
  PrimaryUp(p);
}

void PointerRouter::Button(int button, bool down) {
  if (button >= 1 && button <= 2) rt_.pointer.held[button] = down;
}

bool PointerRouter::Key(const ui::KeyEvent& e) { return overlays_.KeyPress(e); }

void PointerRouter::PrimaryDown(glm::vec2 p) {
  if (overlays_.Pointer({ui::PointerEvent::Kind::Down, p})) return;
  // Buttons before the game: a press on a button never turns the puzzle. The last drawn is on top.
  glm::vec2 screen = Screen();
  for (auto it = rt_.Order().rbegin(); it != rt_.Order().rend(); ++it) {
    auto* b = rt_.Find<engine::Button>(*it);
    if (!b || !rt_.ActiveInHierarchy(*it) || !b->Rect(screen).Contains(p)) continue;
    b->pressed = true;
    button_ = b->SelfId();
    return;
  }
  rt_.pointer.x = p.x, rt_.pointer.y = p.y;
  rt_.pointer.held[0] = true;
}

void PointerRouter::PrimaryMove(glm::vec2 p) {
  if (overlays_.Pointer({ui::PointerEvent::Kind::Move, p})) return;
  if (auto* b = dynamic_cast<engine::Button*>(rt_.ResolveComponent(button_))) {
    b->pressed = b->Rect(Screen()).Contains(p);
    return;
  }
  rt_.pointer.x = p.x, rt_.pointer.y = p.y;
}

void PointerRouter::PrimaryUp(glm::vec2 p) {
  overlays_.Pointer({ui::PointerEvent::Kind::Up, p});
  rt_.pointer.held[0] = false;
  if (auto* b = dynamic_cast<engine::Button*>(rt_.ResolveComponent(button_))) {
    bool inside = b->Rect(Screen()).Contains(p);
    b->pressed = false;
    button_ = Id{};
    if (inside) b->Press(rt_);
    return;
  }
  button_ = Id{};
  rt_.pointer.x = p.x, rt_.pointer.y = p.y;
}

}  // namespace vx::engine
