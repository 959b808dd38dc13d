// Camera framing: the part of the play plane a scene's camera shows, from its keys or, when it names
// no fixed view, from the models in play.
#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace vx::engine {

float Renderer::Aside(const view::Scene& scene, int width, int height) {
  ui::Screen screen(glm::vec2(float(width), float(height)), scene.safe);
  float target = 0;
  for (const view::ScreenEntry& e : scene.Screen()) {
    const ButtonLook* b = e.button;
    if (!e.visible || !b || !b->wideAside || !b->place.Wide(screen)) continue;
    ui::Rect r = Place(b->place, b->size, screen);
    if (r.Center().x < screen.size.x * 0.5f) target = std::max(target, r.max.x + 24 * b->place.Scale(screen));
  }
  // It comes with its element at once (a level's first frame) and goes smoothly, so the puzzle
  // glides back to its own framing after a card's tap rather than jumping. On the view's clock,
  // which stands still while paused: a card that steps aside for the pause panel moves nothing.
  float dt = time_ - asideTime_;
  asideTime_ = time_;
  if (target > 0 || scene.SkyState().generation != asideScene_) {
    aside_ = target, asideMix_ = target > 0 ? 1.0f : 0.0f;
  } else if (asideMix_ > 0) {
    asideMix_ = asideMix_ * std::exp(-std::max(dt, 0.0f) / 0.07f);
    if (asideMix_ < 0.01f) asideMix_ = 0, aside_ = 0;
  }
  asideScene_ = scene.SkyState().generation;
  return aside_;
}

View Renderer::Frame(int width, int height, const CameraLook* cam, const ui::Insets& safe, float aside, float mix) {
  CameraLook defaults;
  const CameraLook& c = cam ? *cam : defaults;
  bool wide = c.hasWide && width > height;
  float margin = wide ? c.wideMargin : c.margin;
  glm::vec2 shift = wide ? c.wideShift : c.shift, inset = wide ? c.wideInset : c.inset;
  glm::vec2 lo(1e9f), hi(-1e9f), olo(1e9f), ohi(-1e9f);
  if (c.fixed) {
    lo = c.center - glm::vec2(c.height * 0.5f), hi = c.center + glm::vec2(c.height * 0.5f);
  } else {
    // The turning circles of kinematic bodies first; then what is small enough beside them.
    glm::vec2 klo(1e9f), khi(-1e9f);
    bool kinematic = false;
    for (const Item& it : items_) {
      if (it.model->framing == ModelLook::Framing::Never || !it.part->onBody || !it.body) continue;
      if (it.body->kind != view::BodyKind::Kinematic) continue;
      glm::vec2 pivot = it.body->current.position;
      float r = it.part->reach;
      klo = glm::min(klo, pivot - r), khi = glm::max(khi, pivot + r);
      kinematic = true;
    }
    float limit = kinematic ? 2.0f * std::max(khi.x - klo.x, khi.y - klo.y) : 1e9f;
    if (kinematic) lo = klo, hi = khi;
    for (const Item& it : items_) {
      const Part& p = *it.part;
      bool isKinematic = p.onBody && it.body && it.body->kind == view::BodyKind::Kinematic;
      bool isDynamic = p.onBody && it.body && it.body->kind == view::BodyKind::Dynamic;
      if (it.model->framing == ModelLook::Framing::Never && !isKinematic && !isDynamic && aside > 0) {
        // Left out of the framing (a red trough round the turning circle), yet kept clear of a
        // column where there is room.
        glm::vec2 w0(it.world * glm::vec4(p.boundsMin, 0, 1)), w1(it.world * glm::vec4(p.boundsMax, 0, 1));
        olo = glm::min(olo, glm::min(w0, w1)), ohi = glm::max(ohi, glm::max(w0, w1));
      }
      if (isKinematic || it.model->framing == ModelLook::Framing::Never) continue;
      if (it.model->framing == ModelLook::Framing::Auto && isDynamic) continue;
      if (!p.onBody && p.body.gen) continue;  // primitives on a moving body turn with it
      glm::vec2 corners[4] = {p.boundsMin, {p.boundsMax.x, p.boundsMin.y}, p.boundsMax, {p.boundsMin.x, p.boundsMax.y}};
      glm::vec2 blo(1e9f), bhi(-1e9f);
      for (auto& q : corners) {
        glm::vec2 w(it.world * glm::vec4(q, 0, 1));
        blo = glm::min(blo, w), bhi = glm::max(bhi, w);
      }
      if (it.model->framing == ModelLook::Framing::Auto && bhi.x - blo.x > limit) continue;
      lo = glm::min(lo, blo), hi = glm::max(hi, bhi);
    }
    if (lo.x > hi.x) lo = glm::vec2(-6), hi = glm::vec2(6);
  }
  float aspect = float(width) / float(std::max(height, 1));
  glm::vec2 half = (hi - lo) * 0.5f * (1.0f + margin);
  glm::vec2 center = (hi + lo) * 0.5f;
  float halfH = std::max(half.y, half.x / aspect);
  if (c.fixed) halfH = c.height * 0.5f;
  float halfW = halfH * aspect;
  center.x -= shift.x * 2 * halfW;
  center.y -= shift.y * 2 * halfH;
  // The columns at the sides first (their elements stand inside the safe area, so a notch widens
  // them): a framing narrowed for them may then still widen for the bands.
  bool sided = false;
  float left = 0, right = 0;
  if (!c.fixed && wide && c.wideSides > 0) {
    float scale = WideScale(glm::vec2(float(width), float(std::max(height, 1))));
    left = (c.wideSides * scale + safe.left) / float(std::max(width, 1));
    right = (c.wideSides * scale + safe.right) / float(std::max(width, 1));
    if (float both = left + right; both > 0.9f) left *= 0.9f / both, right *= 0.9f / both;
    if (half.x > halfW * (1 - left - right)) {
      halfW = half.x / (1 - left - right);
      halfH = halfW / aspect;
      center.y = (hi.y + lo.y) * 0.5f - shift.y * 2 * halfH;
      sided = true;
    }
  }
  if (!c.fixed && (inset.x > 0 || inset.y > 0)) {
    // Screen elements are laid out in reference pixels scaled to fit the screen: the bands they
    // take, as fractions of the screen's height. A band's elements stand inside the safe area, so a
    // notch or a bar at that edge widens it.
    glm::vec2 screen(float(width), float(std::max(height, 1)));
    float scale = wide ? WideScale(screen) : ScreenScale(screen);
    float top = (inset.x * scale + (inset.x > 0 ? safe.top : 0)) / screen.y;
    float bottom = (inset.y * scale + (inset.y > 0 ? safe.bottom : 0)) / screen.y;
    // Insets as large as the screen itself (a bad report) still leave the puzzle a tenth of it.
    if (float both = top + bottom; both > 0.9f) top *= 0.9f / both, bottom *= 0.9f / both;
    float areaLo = (hi.y + lo.y) * 0.5f - half.y, areaHi = (hi.y + lo.y) * 0.5f + half.y;
    // Only a framing that reaches into a band changes (a tall portrait screen mostly has room to
    // spare): then the view widens until the area fits between the bands, and centres it there.
    if (areaHi > center.y + halfH * (1 - 2 * top) || areaLo < center.y - halfH * (1 - 2 * bottom)) {
      halfH = std::max(halfH, half.y / (1 - top - bottom));
      halfW = halfH * aspect;
      center.y = (areaHi + areaLo) * 0.5f + halfH * (top - bottom);
    }
  }
  // Centred between the columns, which differ where only one edge has a notch.
  if (sided) center.x = (hi.x + lo.x) * 0.5f + halfW * (right - left);
  if (!c.fixed && aside > 0 && width > height) {
    // A card standing at the left edge: the puzzle moves right until its framed area clears it,
    // shrinking only where the rest of the screen is too narrow for it, and on until what stands
    // beside it clears the card too, as far as its far side stays on the screen. Only while the
    // card shows: the puzzle keeps its size for the rest of the level.
    float a = std::min(aside / float(width), 0.5f);
    glm::vec2 ownCenter = center;
    float ownW = halfW;
    float areaLo = (hi.x + lo.x) * 0.5f - half.x, areaHi = (hi.x + lo.x) * 0.5f + half.x;
    float midY = (hi.y + lo.y) * 0.5f;
    auto widen = [&](float need) {
      if (need <= halfW) return;
      center.y = midY + (center.y - midY) * need / halfW;
      halfW = need, halfH = need / aspect;
    };
    widen((areaHi - areaLo) / (2 * (1 - a)));
    if (olo.x < ohi.x) {
      // A boundary wall under the card is one a player cannot see coming: where the screen is too
      // narrow for all that stands beside the card (4:3, 5:4), the puzzle shrinks a little more, by
      // up to a fifth; a far wider surround keeps its far side on the screen instead.
      float need = (std::max(ohi.x, areaHi) - std::min(olo.x, areaLo)) / (2 * (1 - a));
      if (need <= ownW * 1.25f) widen(need);
    }
    center.x = std::min(center.x, areaLo - halfW * (2 * a - 1));
    if (olo.x < ohi.x) {
      float clear = olo.x - halfW * (2 * a - 1), keep = std::max(ohi.x, areaHi) - halfW;
      if (clear < center.x) center.x = std::max(clear, std::min(center.x, keep));
    }
    // Part of the way while it glides back, moving and growing together.
    center = glm::mix(ownCenter, center, mix);
    halfW = ownW + (halfW - ownW) * mix, halfH = halfW / aspect;
  }
  float tanHalf = std::tan(glm::radians(c.fov) * 0.5f);
  float dist = halfH / tanHalf;
  View v;
  v.eye = glm::vec3(center, dist);
  v.center = center;
  v.halfExtent = glm::vec2(halfW, halfH);
  v.view = glm::lookAt(v.eye, glm::vec3(center, 0), glm::vec3(0, 1, 0));
  v.proj = glm::perspective(glm::radians(c.fov), aspect, std::max(0.1f, dist * 0.05f), dist + 80.0f);
  return v;
}

}  // namespace vx::engine
