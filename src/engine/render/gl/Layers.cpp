// What is drawn again and what is kept: the signature that tells an unchanged scene, and the 2D
// layer kept as a picture of its own.
#include "engine/render/gl/Renderer.h"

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
  for (const Item& it : items_) {
    const SurfaceMaterial& m = it.model->material;
    put(it.part), put(it.part->vao), put(it.part->count), put(it.world);
    put(m.color), put(m.finish), put(m.emissive), put(m.pattern);
  }
}

void Renderer::DrawLayer(int width, int height, bool changed) {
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
  if (layerCover_.empty()) return;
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
    glScissor(r.x, r.y, r.z, r.w);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

}  // namespace vx::engine
