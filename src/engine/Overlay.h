#pragma once
// Screen-space drawing and input overlays for engine code: a share panel, a dialog, a pause card.
// No GL or SDL here: the renderer implements Canvas, the pointer router feeds the stack; headless
// runs keep the stack but never draw it.
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Layout.h"

namespace vx::engine::ui {

struct TextStyle {
  float size = 48;                 ///< glyph height in drawable pixels
  glm::vec4 color{1, 1, 1, 1};     ///< straight (not premultiplied) alpha
  bool bold = true;
  bool shadow = true;              ///< a soft drop shadow below-right
  float outline = 0;               ///< dark outline width, as a fraction of `size` (0 to 0.15)
};

/// Draws in drawable pixels for the current frame. Calls are queued and drawn in call order, after
/// the scene and the scene's own texts and buttons, so an overlay always sits on top.
class Canvas {
 public:
  virtual ~Canvas() = default;
  /// The drawable size in pixels (the same unit as pointer positions).
  virtual glm::vec2 Size() const = 0;
  /// Drawable pixels per reference pixel: min(width / 1080, height / 1920).
  virtual float Scale() const = 0;
  /// Covers the whole screen (a modal backdrop): for example {0, 0, 0, 0.55}.
  virtual void Dim(glm::vec4 color) = 0;
  /// A rounded rectangle; `radius` in pixels (clamped to half the shorter side), `shadow` the blur of
  /// a soft shadow under it in pixels (0: none).
  virtual void Panel(const Rect& r, float radius, glm::vec4 color, float shadow = 0) = 0;
  /// Width and height of `text` (several lines with '\n') in pixels at `style`.
  virtual glm::vec2 Measure(std::string_view text, const TextStyle& style) = 0;
  /// Draws `text` (UTF-8) so that its `anchor` point (of its bounding box) is at `at`; lines are
  /// aligned left, centred or right by the anchor's column.
  virtual void Text(std::string_view text, glm::vec2 at, ScreenPlace::Anchor anchor, const TextStyle& style) = 0;
};

/// The keys an overlay acts on; every other key is Other.
enum class Key { Escape, C, Other };

/// A key press (repeats included). `ctrl` is Control, or Command on a Mac keyboard.
struct KeyEvent {
  Key key = Key::Other;
  bool ctrl = false;
};

/// The primary pointer (mouse button 0 or the first finger), in drawable pixels.
struct PointerEvent {
  enum class Kind { Down, Move, Up };
  Kind kind = Kind::Down;
  glm::vec2 position{0.0f};
};

/// One layer over the game. Handlers return true to consume the event: the game, the scene's buttons
/// and the overlays below then do not see it. A modal overlay returns true for everything.
class Overlay {
 public:
  virtual ~Overlay() = default;
  virtual bool OnPointer(const PointerEvent&) { return false; }
  virtual bool OnKey(const KeyEvent&) { return false; }
  /// Called once per rendered frame, bottom layer first.
  virtual void Draw(Canvas&) {}
};

/// The overlays of the running game, topmost last. Events go top-down; drawing goes bottom-up.
/// An overlay may remove itself (or push another) from inside its own handlers or Draw: removal takes
/// effect when the current dispatch ends, and the removed overlay is then destroyed.
class OverlayStack {
 public:
  /// Adds `overlay` on top and returns it (the stack owns it).
  Overlay* Push(std::unique_ptr<Overlay> overlay);
  /// Removes `overlay`; unknown or already removed pointers are ignored.
  void Remove(const Overlay* overlay);
  bool Empty() const;
  /// True when an overlay consumed the event.
  bool Pointer(const PointerEvent& e);
  bool KeyPress(const KeyEvent& e);
  void Draw(Canvas& canvas);

 private:
  void Sweep();
  template <class Event>
  bool Deliver(const Event& e, bool (Overlay::*handler)(const Event&));
  struct Entry {
    std::unique_ptr<Overlay> overlay;
    bool removed = false;
  };
  std::vector<Entry> entries_;
  int depth_ = 0;
};

}  // namespace vx::engine::ui
