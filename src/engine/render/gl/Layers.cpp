// What is drawn again and what is kept: the signature that tells an unchanged scene, and the 2D
// layer kept as a picture of its own.
#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vx::engine {

namespace {

// The 2D layer is blended back in squares of this many pixels that it draws on, not over the screen.
constexpr int kLayerTile = 16;

}  // namespace

void Renderer::SceneSignature(int width, int height, GLuint framebuffer, bool shadows) {
  signature_.clear();
  auto put = [&](const auto& v) {
    static_assert(std::is_trivially_copyable_v<std::decay_t<decltype(v)>>);
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    signature_.insert(signature_.end(), b, b + sizeof v);
  };
  put(width), put(height), put(framebuffer), put(shadows), put(skyPreset_);
  put(view_.view), put(view_.proj), put(view_.eye);
  const LightLook& l = *light_;
  put(l.direction), put(l.color), put(l.intensity), put(l.hasAmbient), put(l.ambient);
  signatureHead_ = signature_.size();
  for (const Item& it : items_) {
    const SurfaceMaterial& m = it.model->material;
    put(it.part), put(it.part->vao), put(it.part->count), put(it.world);
    put(m.color), put(m.finish), put(m.emissive), put(m.pattern);
  }
}

void Renderer::PlanRegion(int sw, int sh, bool whole, const glm::mat4& viewProj, const glm::mat4& lightMat,
                          float penumbra) {
  glm::ivec2 size(sw, sh);
  size_t n = items_.size();
  size_t each = n ? (signature_.size() - signatureHead_) / n : 0;
  // Compared with the frame drawn before: its signature is the one kept.
  const std::vector<uint8_t>& before = drawnSignature_;
  itemSame_.assign(n, 1);
  itemBoxes_.resize(n);
  shadowBoxes_.resize(n);
  damage::Bounds receivers;
  std::vector<damage::Bounds>& placed = itemPlaced_;
  placed.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Part& p = *items_[i].part;
    // A sphere's matrix places the unit sphere; any other part's, the part's own vertices.
    damage::Bounds local = p.sphere ? damage::Bounds{glm::vec3(-1), glm::vec3(1)}
                                    : damage::Bounds{glm::vec3(p.boundsMin, p.depthMin), glm::vec3(p.boundsMax, p.depthMax)};
    placed[i] = damage::Placed(local, items_[i].world);
    receivers.Add(placed[i].lo), receivers.Add(placed[i].hi);
  }
  glm::vec3 toward = glm::normalize(light_->direction);
  damage::Bounds none;
  for (size_t i = 0; i < n; ++i) {
    if (!whole)
      itemSame_[i] = std::memcmp(before.data() + signatureHead_ + i * each, signature_.data() + signatureHead_ + i * each,
                                 each) == 0;
    itemBoxes_[i] = damage::Covered(placed[i], viewProj, toward, light_->shadows ? receivers : none, penumbra, size);
    shadowBoxes_[i] = damage::Covered(placed[i], lightMat, toward, none, 0, {shadowSize_, shadowSize_});
  }
  shadowRegion_ = shadowDamage_.Plan({shadowSize_, shadowSize_}, whole, itemSame_, shadowBoxes_, {});
  damage::Box sky;
  if (skyRows1_ > skyRows0_) {
    // The rows DrawSky scales up again, and the two past them its filter reaches.
    float up = float(sh) / float(skyH_);
    sky = damage::Box{0, int(std::floor(float(skyRows0_) * up)) - 2, sw, int(std::ceil(float(skyRows1_) * up)) + 2};
  }
  region_ = damage_.Plan(size, whole, itemSame_, itemBoxes_, sky);
}

void Renderer::DrawLayer(int width, int height, bool changed, const damage::Box& clip) {
  if (changed) {
    if (!layerFbo_) {
      glGenFramebuffers(1, &layerFbo_);
      glGenTextures(1, &layerTex_);
    }
    if (layerW_ != width || layerH_ != height) {
      layerW_ = width, layerH_ = height;
      ColourTarget(layerFbo_, layerTex_, width, height, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, layerFbo_);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ui_.End();
    ui_.Keep();
    ui_.Cover(kLayerTile, layerCover_);
    glBindFramebuffer(GL_FRAMEBUFFER, target_);
    glViewport(0, 0, width, height);
  }
  if (layerCover_.empty() || clip.Empty()) return;
  // Premultiplied colour blends associatively: the layer laid over the scene gives what its pieces
  // drawn one by one over it would.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  copyProgram_.Use();
  copyProgram_.Set(gl::U::Image, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, layerTex_);
  glBindVertexArray(emptyVao_);
  glEnable(GL_SCISSOR_TEST);
  for (const glm::ivec4& r : layerCover_) {
    damage::Box b = damage::Box{std::max(r.x, clip.x0), std::max(r.y, clip.y0), std::min(r.x + r.z, clip.x1),
                                std::min(r.y + r.w, clip.y1)};
    if (b.Empty()) continue;
    glScissor(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

}  // namespace vx::engine
