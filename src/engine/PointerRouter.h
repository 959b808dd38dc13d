#pragma once
// Where pointer input goes, the same for every backend and for the pointer script: the overlays first,
// then the scene's buttons, then the game's pointer.
//
// Several fingers: one pointer at a time works the overlays and buttons (the one that went down on
// them, until it lifts). Every other finger held on the game is kept in the order it went down; the
// last of them steers, and when it lifts the steering goes back to the latest one still down, so a
// thumb rolled from one half to the other turns the other way at once. A tap on the game shorter
// than a frame still counts for the next physics step.
#include <array>
#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/Layout.h"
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

  /// Positions in drawable pixels, origin top-left. A down of a pointer that is already down (a
  /// script may say "down" twice) moves it. False when the pointer is ignored: every slot is taken,
  /// or it went down on a button or overlay while another pointer works them.
  bool Down(PointerId who, glm::vec2 p);
  /// A move of a pointer that is down; with no pointer down, the mouse (or the script) only moves
  /// the game's pointer position.
  void Move(PointerId who, glm::vec2 p);
  void Up(PointerId who, glm::vec2 p);
  /// Mouse buttons beyond the primary one (1 right, 2 middle): the game reads them as held.
  void Button(int button, bool down);
  /// A key, for the overlays; true when one took it.
  bool Key(const ui::KeyEvent& e);

  /// Where a tap presses `button` on the current screen: the centre of its laid-out rectangle.
  glm::vec2 Centre(const engine::Button& button) const;

 private:
  engine::Button* ButtonAt(glm::vec2 p) const;
  /// True when an overlay or a button took the down.
  bool UiDown(glm::vec2 p);
  void UiMove(glm::vec2 p);
  void UiUp(glm::vec2 p);
  /// The game's pointer follows the latest finger still held on the game.
  void Steer();
  int GameIndex(PointerId who) const;
  ui::Screen Screen() const;

  struct Held {
    PointerId who;
    glm::vec2 at{0.0f};
  };
  Runtime& rt_;
  ui::OverlayStack& overlays_;
  std::optional<PointerId> ui_;  // the pointer working the overlays and buttons
  Id button_;                    // the button it went down on
  std::array<Held, 10> game_{};  // pointers held on the game, in the order they went down
  int held_ = 0;
};

}  // namespace vx::engine
