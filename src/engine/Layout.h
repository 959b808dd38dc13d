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

}  // namespace ui

/// Drawable pixels per reference pixel on a screen of `screen` pixels.
inline float ScreenScale(glm::vec2 screen) { return std::min(screen.x / 1080.0f, screen.y / 1920.0f); }

/// The same for a place laid out for a screen wider than tall: the reference screen turned on its
/// side (1920 x 1080), so a phone held either way shows text at the same size. Scaled by the short
/// side alone, text on a landscape phone came out at little more than half its portrait size.
inline float WideScale(glm::vec2 screen) { return std::min(screen.x / 1920.0f, screen.y / 1080.0f); }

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
  glm::vec2 wideOffset{0.0f};
  glm::vec2 wideSize{0.0f};
  float wideTextSize = 0;

  bool Wide(glm::vec2 screen) const { return hasWide && screen.x > screen.y; }
  /// The anchor and offset in effect on a screen of `screen` pixels.
  ScreenPlace On(glm::vec2 screen) const {
    if (Wide(screen)) return {wideAnchor, wideOffset};
    return {anchor, offset};
  }
  /// Drawable pixels per reference pixel of this place on that screen.
  float Scale(glm::vec2 screen) const { return Wide(screen) ? WideScale(screen) : ScreenScale(screen); }
  /// The element's size (reference pixels) in effect on that screen.
  glm::vec2 SizeOn(glm::vec2 size, glm::vec2 screen) const {
    return Wide(screen) && wideSize.x > 0 && wideSize.y > 0 ? wideSize : size;
  }
  /// The element's text height (reference pixels) in effect on that screen.
  float TextSizeOn(float size, glm::vec2 screen) const { return Wide(screen) && wideTextSize > 0 ? wideTextSize : size; }
};

/// The anchor's column and row as fractions (0, 0.5, 1): the same point of the screen and of the element.
inline glm::vec2 AnchorFraction(ScreenPlace::Anchor anchor) {
  int col = int(anchor) % 3, row = int(anchor) / 3;
  return {float(col) * 0.5f, float(row) * 0.5f};
}

/// The screen point an element at `place` is anchored to (a text is drawn from it).
inline glm::vec2 AnchorPoint(const ScreenPlace& place, glm::vec2 screen) {
  ScreenPlace p = place.On(screen);
  return screen * AnchorFraction(p.anchor) + p.offset * place.Scale(screen);
}

/// The rectangle an element of `size` reference pixels takes at `place` (a button's face and hit area).
inline ui::Rect Place(const ScreenPlace& place, glm::vec2 size, glm::vec2 screen) {
  glm::vec2 sz = place.SizeOn(size, screen) * place.Scale(screen);
  glm::vec2 at = AnchorPoint(place, screen) - sz * AnchorFraction(place.On(screen).anchor);
  return {at, at + sz};
}

}  // namespace vx::engine
