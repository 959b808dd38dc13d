#pragma once
// Which part of a frame changed since the frame drawn before: where a moving model was, where it is
// now and where its shadow can fall. A software rasteriser then redraws and presents that part only;
// no GL here, so the rule is tested without a context.
#include <array>
#include <vector>

#include <glm/glm.hpp>

namespace vx::engine::damage {

/// Pixels [x0, x1) x [y0, y1), rows counted from the bottom as GL counts them.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  long Area() const { return Empty() ? 0 : long(x1 - x0) * long(y1 - y0); }
  Box& operator|=(const Box& o);
  Box Clipped(glm::ivec2 size) const;
  /// Scaled by a whole `factor`, clipped to `size`.
  Box Times(int factor, glm::ivec2 size) const;
  bool operator==(const Box&) const = default;
};

/// What a frame redraws: one box, or two apart where one round both would take in much that did
/// not change (the models that moved, and a band of the sky repainted far above them).
struct Region {
  std::array<Box, 2> boxes{};
  int count = 0;
  Region() = default;
  explicit Region(const Box& b) {
    if (!b.Empty()) boxes[0] = b, count = 1;
  }
  const Box* begin() const { return boxes.data(); }
  const Box* end() const { return boxes.data() + count; }
  bool Empty() const { return count == 0; }
  long Area() const;
  Box Bounds() const;
  /// Each box scaled by a whole `factor`, clipped to `size`.
  Region Times(int factor, glm::ivec2 size) const;
  bool operator==(const Region&) const = default;
};

/// `a` and `b` as one box, or as two that do not overlap where that covers fewer pixels.
Region Joined(const Box& a, const Box& b);

struct Bounds {
  glm::vec3 lo{1e30f}, hi{-1e30f};
  void Add(glm::vec3 p) { lo = glm::min(lo, p), hi = glm::max(hi, p); }
};

/// `local` (a box in a model's own frame) placed by `world`.
Bounds Placed(const Bounds& local, const glm::mat4& world);

/// The pixels of a `size` frame seen through `viewProj` that a model filling `b` can change: itself,
/// and its shadow cast along `lightDir` onto whatever lies within `receivers`, widened by `penumbra`
/// (world units) for the soft edge. A model reaching behind the eye covers the whole frame.
Box Covered(const Bounds& b, const glm::mat4& viewProj, glm::vec3 lightDir, const Bounds& receivers, float penumbra,
            glm::ivec2 size);

/// The redraw rule over frames: what each model covers, kept from the frame drawn before.
class Tracker {
 public:
  /// The next frame is drawn whole: the first one, a lost or resized window, a new renderer.
  void Invalidate() { valid_ = false; }
  /// What a frame of `size` redraws, given each model's box now and whether it looks as it did in
  /// the frame drawn before (`same`, in the same order), and `also` (a repainted band of the sky).
  /// `whole` when something every pixel depends on changed (the view, the light, the text layer,
  /// live particles). Whole when the list of models changed, or when the part is most of the frame.
  /// Called once for each frame drawn.
  Region Plan(glm::ivec2 size, bool whole, const std::vector<char>& same, const std::vector<Box>& boxes, Box also);

 private:
  std::vector<Box> last_;
  glm::ivec2 size_{0};
  bool valid_ = false;
};

}  // namespace vx::engine::damage
