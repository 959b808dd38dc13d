// What is drawn again and what is kept: the signature that tells an unchanged scene, and the 2D
// layer kept as a picture of its own.
#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // One that casts no shadow changes neither the shadow map nor what lies beyond it.
    bool casts = light_->shadows && items_[i].model->casts;
    itemBoxes_[i] = damage::Covered(placed[i], viewProj, toward, casts ? receivers : none, penumbra, size);
    shadowBoxes_[i] = casts ? damage::Covered(placed[i], lightMat, toward, none, 0, {shadowSize_, shadowSize_}) : damage::Box{};
  }
  shadowRegion_ = shadowDamage_.Plan({shadowSize_, shadowSize_}, whole, itemSame_, shadowBoxes_, {}).Bounds();
  damage::Box sky;
  if (skyRows1_ > skyRows0_) {
    // The rows DrawSky scales up again, and the two past them its filter reaches.
    float up = float(sh) / float(skyH_);
    sky = damage::Box{0, int(std::floor(float(skyRows0_) * up)) - 2, sw, int(std::ceil(float(skyRows1_) * up)) + 2};
  }
  region_ = damage_.Plan(size, whole, itemSame_, itemBoxes_, sky);
}

void Renderer::RenderLayer(int width, int height) {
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

void Renderer::DrawLayer(const damage::Box& clip) {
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

void Renderer::LayerOver(const damage::Box& band, uint32_t* rows, int stride) {
  // `rows` run top-down from the band's top row. The layer's pixels come back bottom-up.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, layerFbo_);
  for (const glm::ivec4& c : layerCover_) {
    damage::Box b{std::max(c.x, band.x0), std::max(c.y, band.y0), std::min(c.x + c.z, band.x1), std::min(c.y + c.w, band.y1)};
    if (b.Empty()) continue;
    int w = b.x1 - b.x0, h = b.y1 - b.y0;
    layerBand_.resize(size_t(w) * size_t(h));
    glReadPixels(b.x0, b.y0, w, h, gl::kBgra, GL_UNSIGNED_BYTE, layerBand_.data());
    for (int j = 0; j < h; ++j)
      BlendOver(layerBand_.data() + size_t(j) * size_t(w), rows + size_t(band.y1 - 1 - (b.y0 + j)) * size_t(stride) + (b.x0 - band.x0), w);
  }
}

void Renderer::BlendOver(const uint32_t* src, uint32_t* dst, int n) {
  // dst = src + dst * (255 - src alpha) / 255 per byte, with t / 255 taken as (t + (t >> 8) + 128) >> 8,
  // as a software rasteriser's blend of 8-bit colour does (it is not always t / 255 rounded).
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), full = _mm_set1_epi16(255);
  auto scale = [&](__m128i d, __m128i s) {  // two pixels, 16 bits a channel
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    __m128i t = _mm_mullo_epi16(d, _mm_sub_epi16(full, a));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
  };
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i lo = scale(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
    __m128i hi = scale(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, _mm_packus_epi16(lo, hi)));
  }
#endif
  for (; i < n; ++i) {
    uint32_t s = src[i], d = dst[i], inv = 255 - (s >> 24), out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t t = ((d >> shift) & 255) * inv;
      out |= std::min(255u, ((s >> shift) & 255) + ((t + (t >> 8) + 128) >> 8)) << shift;
    }
    dst[i] = out;
  }
}

}  // namespace vx::engine
