#pragma once
// Where pointer input goes, the same for every backend and for the pointer script: the overlays first,
// then the scene's buttons, then the game's pointer. One pointer is the primary at a time: the first
// that goes down, until it lifts; downs of the others are ignored. Rules for several fingers at once
// belong here, keyed by PointerId.
#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/Overlay.h"
#include "platform/Ref.h"

namespace vx::engine {

class Button;
class Runtime;

/// Which pointer an event comes from: the mouse, one finger of a touch screen (by the system's id),
/// or a pointer of the script.
struct PointerId {
  enum class Device : uint8_t { Mouse, Touch, Script };
  Device device = Device::Mouse;
  int64_t id = 0;
  bool operator==(const PointerId&) const = default;
};

class PointerRouter {
 public:
  PointerRouter(Runtime& rt, ui::OverlayStack& overlays) : rt_(rt), overlays_(overlays) {}

  /// Positions in drawable pixels, origin top-left. A down of the primary pointer while it is down
  /// (a script may say "down" twice) moves it. False when another pointer is the primary, so this
  /// one is ignored.
  bool Down(PointerId who, glm::vec2 p);
  /// A move of the primary pointer; with no pointer down, the mouse (or the script) only moves the
  /// game's pointer position.
  void Move(PointerId who, glm::vec2 p);
  void Up(PointerId who, glm::vec2 p);
  /// Mouse buttons beyond the primary one (1 right, 2 middle): the game reads them as held.
  void Button(int button, bool down);
  /// A key, for the overlays; true when one took it.
  bool Key(const ui::KeyEvent& e);

  /// Where a tap presses `button` on the current screen: the centre of its laid-out rectangle.
  glm::vec2 Centre(const engine::Button& button) const;

 private:
  void PrimaryDown(glm::vec2 p);
  void PrimaryMove(glm::vec2 p);
  void PrimaryUp(glm::vec2 p);
  glm::vec2 Screen() const;

  Runtime& rt_;
  ui::OverlayStack& overlays_;
  std::optional<PointerId> primary_;
  Id button_;  // the button the primary pointer went down on
};

}  // namespace vx::engine
