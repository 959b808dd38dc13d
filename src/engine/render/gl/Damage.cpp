#include "engine/render/gl/Damage.h"

#include <algorithm>
#include <cmath>

namespace vx::engine::damage {

Box& Box::operator|=(const Box& o) {
  if (o.Empty()) return *this;
  if (Empty()) return *this = o;
  x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0), x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
  return *this;
}

Box Box::Clipped(glm::ivec2 size) const {
  Box b{std::max(x0, 0), std::max(y0, 0), std::min(x1, size.x), std::min(y1, size.y)};
  return b.Empty() ? Box{} : b;
}

Box Box::Times(int factor, glm::ivec2 size) const {
  return Box{x0 * factor, y0 * factor, x1 * factor, y1 * factor}.Clipped(size);
}

long Region::Area() const {
  long a = 0;
  for (const Box& b : *this) a += b.Area();
  return a;
}

Box Region::Bounds() const {
  Box out;
  for (const Box& b : *this) out |= b;
  return out;
}

Region Region::Times(int factor, glm::ivec2 size) const {
  Region out;
  for (const Box& b : *this)
    if (Box t = b.Times(factor, size); !t.Empty()) out.boxes[size_t(out.count++)] = t;
  return out;
}

Region Joined(const Box& a, const Box& b) {
  Box both = a;
  both |= b;
  if (a.Empty() || b.Empty()) return Region(both);
  // Where one spans the other's columns, the other loses the rows they share: a band of the sky
  // (whole rows) over part of a moved model leaves the model's box only the rows outside it.
  auto trimmed = [](const Box& wide, Box narrow) {
    if (narrow.y0 >= wide.y0 && narrow.y0 < wide.y1) narrow.y0 = wide.y1;
    if (narrow.y1 > wide.y0 && narrow.y1 <= wide.y1) narrow.y1 = wide.y0;
    return narrow;
  };
  Box p = a, q = b;
  bool overlap = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
  if (overlap) {
    if (a.x0 <= b.x0 && a.x1 >= b.x1) q = trimmed(a, b);
    else if (b.x0 <= a.x0 && b.x1 >= a.x1) p = trimmed(b, a);
    else return Region(both);
    if (p.Empty() || q.Empty()) return Region(both);
    // Still overlapping: the narrow one reached past both sides of the wide one's rows.
    if (p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1) return Region(both);
  }
  // Each box drawn is a pass of its own: two only where they leave out pixels.
  if (both.Area() <= p.Area() + q.Area()) return Region(both);
  Region out;
  out.boxes = {p, q};
  out.count = 2;
  return out;
}

Bounds Placed(const Bounds& local, const glm::mat4& world) {
  Bounds out;
  for (int i = 0; i < 8; ++i) {
    glm::vec3 c(i & 1 ? local.hi.x : local.lo.x, i & 2 ? local.hi.y : local.lo.y, i & 4 ? local.hi.z : local.lo.z);
    out.Add(glm::vec3(world * glm::vec4(c, 1)));
  }
  return out;
}

Box Covered(const Bounds& b, const glm::mat4& viewProj, glm::vec3 lightDir, const Bounds& receivers, float penumbra,
            glm::ivec2 size) {
  const Box whole{0, 0, size.x, size.y};
  glm::vec2 lo(1e30f), hi(-1e30f);
  auto project = [&](const Bounds& box) {
    for (int i = 0; i < 8; ++i) {
      glm::vec3 c(i & 1 ? box.hi.x : box.lo.x, i & 2 ? box.hi.y : box.lo.y, i & 4 ? box.hi.z : box.lo.z);
      glm::vec4 clip = viewProj * glm::vec4(c, 1);
      if (!(clip.w > 1e-4f)) return false;
      glm::vec2 px = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(size);
      lo = glm::min(lo, px), hi = glm::max(hi, px);
    }
    return true;
  };
  Bounds self{b.lo - penumbra, b.hi + penumbra};
  if (!project(self)) return whole;
  // The shadow sweeps the box along the light until it has passed every receiver. The sweep is the
  // hull of its two ends, and a projection keeps hulls: the two ends' rectangles bound all of it.
  glm::vec3 L = glm::normalize(lightDir);
  float reach = 1e30f;
  for (int a = 0; a < 3; ++a) {
    if (std::abs(L[a]) < 1e-6f) continue;
    float t = L[a] > 0 ? (receivers.hi[a] - b.lo[a]) / L[a] : (receivers.lo[a] - b.hi[a]) / L[a];
    reach = std::min(reach, t);
  }
  if (receivers.lo.x <= receivers.hi.x && reach > 0 && reach < 1e29f) {
    Bounds far{self.lo + L * reach, self.hi + L * reach};
    if (!project(far)) return whole;
  }
  if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) || !std::isfinite(hi.y)) return whole;
  // Whole pixels around it, and one more for the rasteriser's edge rules.
  auto clampInt = [](float v) { return int(std::clamp(v, -1e6f, 1e6f)); };
  return Box{clampInt(std::floor(lo.x)) - 1, clampInt(std::floor(lo.y)) - 1, clampInt(std::ceil(hi.x)) + 1,
             clampInt(std::ceil(hi.y)) + 1}
      .Clipped(size);
}

Region Tracker::Plan(glm::ivec2 size, bool whole, const std::vector<char>& same, const std::vector<Box>& boxes,
                     Box also) {
  const Box all{0, 0, size.x, size.y};
  bool full = !valid_ || whole || size != size_ || boxes.size() != last_.size() || same.size() != boxes.size();
  Region out;
  if (!full) {
    Box moved;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (!same[i]) moved |= boxes[i], moved |= last_[i];
    out = Joined(moved.Clipped(size), also.Clipped(size));
    // Near the whole frame a part costs about what the whole does, and the whole is the simpler
    // pass. Short of two thirds the part still leaves out the copies of a third of the pixels.
    full = out.Area() * 3 > all.Area() * 2;
  }
  last_ = boxes;
  size_ = size;
  valid_ = true;
  return full ? Region(all) : out;
}

}  // namespace vx::engine::damage
