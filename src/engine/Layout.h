#pragma once
// Where screen elements sit. Drawing, hit tests and the pointer script all place a text, a button or
// an overlay's part through these functions, so what is drawn is what is pressed.
#include <algorithm>

#include <glm/glm.hpp>

namespace vx::engine {

namespace ui {

/// An axis-aligned rectangle in drawable pixels, origin at the top-left corner, y down.
struct Rect {
  glm::vec2 min{0.0f}, max{0.0f};
  glm::vec2 Size() const { return max - min; }
  glm::vec2 Center() const { return (min + max) * 0.5f; }
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
};

/// Drawable pixels along each edge that a notch, rounded corners or the system's bars cover.
struct Insets {
  float top = 0, right = 0, bottom = 0, left = 0;
  bool operator==(const Insets&) const = default;
};

/// A screen as the layout sees it: its size in drawable pixels and the insets of its safe area. A
/// size alone is a screen with nothing cut away.
struct Screen {
  glm::vec2 size{0.0f};
  Insets safe;
  Screen(glm::vec2 s, Insets in = {}) : size(s), safe(in) {}
  Screen(float w, float h, Insets in = {}) : size(w, h), safe(in) {}
  /// The part of the screen nothing covers.
  Rect Safe() const { return {{safe.left, safe.top}, {size.x - safe.right, size.y - safe.bottom}}; }
};

}  // namespace ui

/// Drawable pixels per reference pixel on a screen of `screen` pixels.
inline float ScreenScale(glm::vec2 screen) { return std::min(screen.x / 1080.0f, screen.y / 1920.0f); }

/// The same for a place laid out for a screen wider than tall: the reference screen turned on its
/// side (1920 x 1080), so a phone held either way shows text at the same size. Scaled by the short
/// side alone, text on a landscape phone came out at little more than half its portrait size.
inline float WideScale(glm::vec2 screen) { return std::min(screen.x / 1920.0f, screen.y / 1080.0f); }

// The scale comes from the whole screen, not its safe part: a notch moves the elements along an edge
// in, it does not shrink every text on the screen (at 740 x 360 that would take text under 14 CSS px).

/// Where a screen element sits: one of nine anchors, plus an offset in reference pixels (a
/// 1080-pixel-wide portrait screen; the renderer scales to the real one).
struct ScreenPlace {
  enum Anchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
  Anchor anchor = Center;
  glm::vec2 offset{0.0f};
  // Where the element goes instead on a screen wider than tall, if it names one, in the reference
  // pixels of a 1920 x 1080 landscape screen: the band under a portrait puzzle is on the puzzle
  // itself in landscape, where the room is beside it. A size of 0 keeps the element's own.
  bool hasWide = false;
  Anchor wideAnchor = Center;
  // Which point of the element sits on the anchored point there, if not the anchor's own: a card
  // kept a set distance from the left edge, with its title centred over it.
  bool hasWideAlign = false;
  Anchor wideAlign = Center;
  glm::vec2 wideOffset{0.0f};
  glm::vec2 wideSize{0.0f};
  float wideTextSize = 0;

  bool Wide(const ui::Screen& screen) const { return hasWide && screen.size.x > screen.size.y; }
  /// The anchor and offset in effect on a screen of `screen` pixels.
  ScreenPlace On(const ui::Screen& screen) const {
    if (Wide(screen)) return {wideAnchor, wideOffset};
    return {anchor, offset};
  }
  /// The point of the element that sits on the anchored point on that screen.
  Anchor AlignOn(const ui::Screen& screen) const { return Wide(screen) && hasWideAlign ? wideAlign : On(screen).anchor; }
  /// Drawable pixels per reference pixel of this place on that screen.
  float Scale(const ui::Screen& screen) const { return Wide(screen) ? WideScale(screen.size) : ScreenScale(screen.size); }
  /// The element's size (reference pixels) in effect on that screen.
  glm::vec2 SizeOn(glm::vec2 size, const ui::Screen& screen) const {
    return Wide(screen) && wideSize.x > 0 && wideSize.y > 0 ? wideSize : size;
  }
  /// The element's text height (reference pixels) in effect on that screen.
  float TextSizeOn(float size, const ui::Screen& screen) const {
    return Wide(screen) && wideTextSize > 0 ? wideTextSize : size;
  }
};

/// The anchor's column and row as fractions (0, 0.5, 1): the same point of the screen and of the element.
inline glm::vec2 AnchorFraction(ScreenPlace::Anchor anchor) {
  int col = int(anchor) % 3, row = int(anchor) / 3;
  return {float(col) * 0.5f, float(row) * 0.5f};
}

/// The screen point an element at `place` is anchored to (a text is drawn from it). An anchor on an
/// edge is on that edge of the safe area, so its offset is kept from what covers the edge; a middle
/// anchor stays in the middle of the whole screen, where the puzzle is framed.
inline glm::vec2 AnchorPoint(const ScreenPlace& place, const ui::Screen& screen) {
  ScreenPlace p = place.On(screen);
  glm::vec2 f = AnchorFraction(p.anchor);
  ui::Rect safe = screen.Safe();
  auto axis = [](float frac, float whole, float lo, float hi) { return frac == 0 ? lo : frac == 1 ? hi : whole * 0.5f; };
  glm::vec2 base(axis(f.x, screen.size.x, safe.min.x, safe.max.x), axis(f.y, screen.size.y, safe.min.y, safe.max.y));
  return base + p.offset * place.Scale(screen);
}

/// The rectangle an element of `size` reference pixels takes at `place` (a button's face and hit
/// area). One that reaches into covered edges (a middle column on a narrow screen) moves out of them,
/// along each axis where it fits between them.
inline ui::Rect Place(const ScreenPlace& place, glm::vec2 size, const ui::Screen& screen) {
  glm::vec2 sz = place.SizeOn(size, screen) * place.Scale(screen);
  glm::vec2 at = AnchorPoint(place, screen) - sz * AnchorFraction(place.AlignOn(screen));
  ui::Rect safe = screen.Safe();
  glm::vec2 cut(screen.safe.left + screen.safe.right, screen.safe.top + screen.safe.bottom);
  for (int i = 0; i < 2; ++i)
    if (cut[i] > 0 && sz[i] <= safe.Size()[i]) at[i] = std::clamp(at[i], safe.min[i], safe.max[i] - sz[i]);
  return {at, at + sz};
}

}  // namespace vx::engine
