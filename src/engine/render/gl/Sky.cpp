// The sky: painted from its preset at half resolution, a band of rows at a time, and copied under
// the scene.
#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/gl/Shaders.h"
#include "engine/view/Sky.h"

namespace vx::engine {

using gl::Hex;

std::vector<uint8_t> Renderer::NoisePixels() {
  constexpr int N = kNoiseSize;
  std::vector<uint8_t> px(size_t(N) * N * 2);
  auto lattice = [](int x, int y, int period, uint32_t seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
  };
  auto smooth = [&](float x, float y, int period, uint32_t seed) {
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    float fx = x - float(xi), fy = y - float(yi);
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    float a = lattice(xi, yi, period, seed), b = lattice(xi + 1, yi, period, seed);
    float c = lattice(xi, yi + 1, period, seed), d = lattice(xi + 1, yi + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
  };
  for (int ch = 0; ch < 2; ++ch)
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        float v = 0, amp = 0.5f, total = 0;
        for (int o = 0; o < 5; ++o) {
          int period = 4 << o;
          float s = float(period) / N;
          v += smooth(float(x) * s, float(y) * s, period, uint32_t(ch * 17 + o)) * amp;
          total += amp;
          amp *= 0.5f;
        }
        px[(size_t(y) * N + size_t(x)) * 2 + size_t(ch)] = uint8_t(std::clamp(v / total, 0.0f, 1.0f) * 255);
      }
  return px;
}

GLuint Renderer::MakeNoise() {
  constexpr int N = kNoiseSize;
  std::vector<uint8_t> px = noisePixels_.empty() ? NoisePixels() : std::move(noisePixels_);
  noisePixels_ = {};
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, N, N, 0, GL_RG, GL_UNSIGNED_BYTE, px.data());
  gl::Sampling(GL_LINEAR, GL_REPEAT);
  return t;
}

bool Renderer::PlanSky(const view::Sky& sky, int width, int height, bool drawnAnyway) {
  const SkyPreset& s = kSkyPresets[size_t(skyPreset_)];
  // Redrawn when it has turned by half one of its pixels or, where the stars twinkle or the aurora
  // drifts, a few times a second; else reused: a repaint is the dearest pass of a software-rendered
  // frame. A repaint for a turn is spread over several frames, a band of rows each, so no frame pays
  // for all of it. Where nothing else moves, a repaint for the stars alone goes at once, so the
  // screen draws one frame for it rather than one for each band, and only twice a second: the
  // twinkle is slow and faint, and each of those frames is drawn in full.
  float aspect = float(width) / float(std::max(height, 1));
  float tanY = std::tan(glm::radians(72.0f) * 0.5f);
  float degreesPerPixel = glm::degrees(2.0f * std::atan(tanY * aspect)) / float(std::max(skyW_, 1));
  float behind = std::abs(sky.rotation - skyDrawnRotation_) / degreesPerPixel;  // in the sky's pixels
  bool animated = s.stars > 0 || s.aurora > 0;
  float age = time_ - skyDrawnAt_;
  // Far behind (frames not drawn, a jump of the rotation) or unusable: all of it at once.
  bool invalid = skyDrawnPreset_ != skyPreset_ || time_ < skyDrawnAt_ || behind > 4 || (animated && age > 0.6f);
  bool turned = behind > 0.5f;
  bool due = turned || (animated && age > (drawnAnyway ? 0.12f : 0.5f));
  skyRows0_ = skyRows1_ = 0;
  if (invalid || (due && skyBand_ >= kSkyBands)) {
    skyDrawnPreset_ = skyPreset_, skyDrawnRotation_ = sky.rotation, skyDrawnAt_ = time_;
    bool whole = invalid || (!turned && !drawnAnyway);
    // Only the stars and the aurora change with time, and neither shows below the horizon: a repaint
    // for them alone leaves the rows under it as they are.
    skyFrom_ = invalid || turned ? 0 : TimelessRows(tanY * aspect, tanY);
    skyBand_ = whole ? kSkyBands : 0;
    if (whole) skyRows0_ = skyFrom_, skyRows1_ = skyH_;
  }
  if (skyBand_ < kSkyBands) {
    int span = skyH_ - skyFrom_;
    skyRows0_ = skyFrom_ + span * skyBand_ / kSkyBands, skyRows1_ = skyFrom_ + span * (skyBand_ + 1) / kSkyBands;
    ++skyBand_;
  }
  return skyRows1_ > skyRows0_;
}

std::string Renderer::SkySource(unsigned parts) {
  std::string s;
  for (unsigned bit = 0; bit < 4; ++bit)
    if (parts & (1u << bit)) s += std::string("#define ") + kSkyParts[bit] + "\n";
  return s + shaders::kSkyFrag;
}

unsigned Renderer::SkyParts(const SkyPreset& s) {
  return (s.stars > 0 ? 1u : 0u) | (s.aurora > 0 ? 2u : 0u) | (s.sunSize > 0 ? 4u : 0u) | (s.cloudAlpha > 0 ? 8u : 0u);
}

const gl::Shader& Renderer::SkyProgram(unsigned parts) {
  // A software rasteriser runs a branch whether it is taken or not: a sky without stars or aurora
  // still paid for them at every pixel. Each set of parts gets a program of its own, shared by the
  // presets that have those parts and built the first time one of them shows or is warmed up.
  gl::Shader& p = skyPrograms_[parts];
  if (!p && !skyFailed_[parts]) {
    std::string error;
    skyFailed_[parts] = !p.Link("sky", shaders::kSkyVert, SkySource(parts).c_str(), error);
  }
  return p ? p : skyProgram_;
}

unsigned Renderer::SkyFor(unsigned parts) const {
  if (skyDrawn_[parts]) return parts;
  for (unsigned more = 0; more <= kEveryPart; ++more)
    if ((more & parts) == parts && skyDrawn_[more] && skyPrograms_[more].Linked()) return more;
  return parts;
}

int Renderer::TimelessRows(float tanX, float tanY) const {
  // The sky's shader: a row's ray (x tanX, y tanY, -1), pitched up by 0.22 rad; the stars fade in
  // from an elevation of -0.05 rad and the aurora lies far above. A row's ray climbs highest at the
  // screen's sides (the longest ray, the smallest drop), so a row is timeless when even there it looks
  // below that elevation. Two rows spare for the filter of the scaled-up copy.
  const float cp = std::cos(0.22f), sp = std::sin(0.22f), lowest = std::sin(-0.05f);
  int row = 0;
  for (; row < skyH_; ++row) {
    float y = (float(row) + 0.5f) / float(skyH_) * 2.0f - 1.0f;
    float climb = (y * tanY * cp - sp) / std::sqrt(1.0f + tanX * tanX + y * y * tanY * tanY);
    if (climb > lowest) break;
  }
  return std::max(0, row - 2);
}

void Renderer::PaintSky(const gl::Shader& p, int rows0, int rows1) {
  p.Use();
  p.Set(gl::U::Noise, 1);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glBindVertexArray(emptyVao_);
  glBindFramebuffer(GL_FRAMEBUFFER, skyFbo_);
  glViewport(0, 0, skyW_, skyH_);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, rows0, skyW_, rows1 - rows0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, noiseTex_);
  glActiveTexture(GL_TEXTURE0);
  // Blended as a plain copy (the sky is opaque, so the picture is the same): a software
  // rasteriser compiles an unblended pass twice, once for whole blocks and once for edges, and
  // this one is the dearest compile of the first frame.
  if (software_) glEnable(GL_BLEND), glBlendFunc(GL_ONE, GL_ZERO);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_BLEND);
}

void Renderer::DrawSky(const view::Sky& sky, int width, int height, SkyStep step) {
  const SkyPreset& s = kSkyPresets[size_t(skyPreset_)];
  float rotation = sky.rotation, exposure = sky.exposure;
  float aspect = float(width) / float(std::max(height, 1));
  float tanY = std::tan(glm::radians(72.0f) * 0.5f);
  int rows0 = skyRows0_, rows1 = skyRows1_;
  if (rows1 > rows0 && step != SkyStep::ScaleUp) {
    unsigned parts = SkyFor(SkyParts(s));
    const gl::Shader& p = SkyProgram(parts);
    skyDrawn_[parts] = true;
    p.Use();
    p.Set(gl::U::Tan, glm::vec2(tanY * aspect, tanY));
    // Degrees about the world's up axis; wrapped here only so the float keeps its precision.
    float yaw = glm::radians(std::fmod(rotation, 360.0f));
    p.Set(gl::U::Yaw, glm::vec2(std::cos(yaw), std::sin(yaw)));
    p.Set(gl::U::Exposure, exposure);
    p.Set(gl::U::Time, std::fmod(time_, 1000.0f));
    p.Set(gl::U::Top, Hex(s.top));
    p.Set(gl::U::Horizon, Hex(s.horizon));
    p.Set(gl::U::Bottom, Hex(s.bottom));
    p.Set(gl::U::SunDir, glm::length(s.sunDir) > 0 ? glm::normalize(s.sunDir) : s.sunDir);
    p.Set(gl::U::Sun, Hex(s.sun));
    p.Set(gl::U::SunSize, glm::vec3(s.sunSize, std::cos(s.sunSize), std::cos(s.sunSize * 0.85f)));
    p.Set(gl::U::Cloud, Hex(s.cloud));
    p.Set(gl::U::Coverage, s.coverage);
    p.Set(gl::U::CloudAlpha, s.cloudAlpha);
    p.Set(gl::U::Stars, s.stars);
    p.Set(gl::U::Aurora, s.aurora);
    PaintSky(p, rows0, rows1);
    // Started on at once: painted on the rasteriser's threads while this one goes on.
    if (step == SkyStep::Paint && software_) glFlush();
  }
  if (rows1 > rows0 && step != SkyStep::Paint && skyFullFbo_) {
    // Scaled up only where repainted, and a little past: the filter reaches into the next band.
    float up = float(height) / float(skyH_);
    int y0 = std::max(0, int(std::floor(float(rows0) * up)) - 2);
    int y1 = std::min(height, int(std::ceil(float(rows1) * up)) + 2);
    if (readBack_) {
      ScaleSkyUp(width, height, y0, y1);
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, skyFullFbo_);
      glViewport(0, 0, width, height);
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, y0, width, y1 - y0);
      DrawCopy(skyTex_, true);
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glViewport(0, 0, width, height);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

namespace {

// Where a target pixel's centre samples a picture `from` texels long, filtered linearly as the
// rasteriser does for 8-bit colour: the position to the nearest 1/256 of a texel (a half, which
// its own arithmetic puts a hair below, rounded down), the half-texel taken off; so the lower texel
// (clamped to the edge) and the upper one's weight out of 256.
struct Tap {
  int lo, hi;
  uint16_t weight;
};
Tap TapAt(int i, int to, int from) {
  float u = (float(i) + 0.5f) / float(to);
  int s = int(std::ceil(u * float(from) * 256.0f - 0.5f)) - 128;
  int lo = s >> 8;
  return {std::clamp(lo, 0, from - 1), std::clamp(lo + 1, 0, from - 1), uint16_t(s & 255)};
}

// out = a + (b - a) * w / 256 per byte, rounded half up, the weight of each byte in `w` (four a
// pixel) or one for all (`w` null, `all`).
void Lerp(const uint32_t* a, const uint32_t* b, const uint16_t* w, uint16_t all, uint32_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(255), same = _mm_set1_epi16(int16_t(all));
  const __m128i round = _mm_set1_epi16(128);
  // In 16 bits, wrapping: the low byte of the sum comes out right whatever the sign of b - a.
  auto half = [&](__m128i x, __m128i y, __m128i weight) {
    __m128i d = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(y, x), weight), round);
    return _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(d, 8)), low);
  };
  for (; i + 4 <= n; i += 4) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i w0 = w ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * i)) : same;
    __m128i w1 = w ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * i + 8)) : same;
    __m128i lo = half(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), w0);
    __m128i hi = half(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), w1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    uint32_t r = 0;
    int weight = w ? w[4 * i] : all;
    for (int shift = 0; shift < 32; shift += 8) {
      int x = int((a[i] >> shift) & 255), y = int((b[i] >> shift) & 255);
      r |= uint32_t((x + (((y - x) * weight + 128) >> 8)) & 255) << shift;
    }
    out[i] = r;
  }
}

}  // namespace

std::pair<int, int> Renderer::SkyRowsFor(int height, int sh, int y0, int y1) {
  return {TapAt(y0, height, sh).lo, TapAt(y1 - 1, height, sh).hi};
}

void Renderer::ScaleUpLinear(const uint32_t* src, int first, int sw, int sh, int width, int height, int y0, int y1,
                             uint32_t* dst, ScaleWork& work) {
  // Across, then down, as the rasteriser's filter goes. A row of the picture scaled across serves
  // the two or three target rows around it: kept until the rows below no longer need it. The
  // columns' taps are worked out once for a size.
  if (work.width != width || work.from != sw) {
    work.width = width, work.from = sw;
    work.lo.resize(size_t(width)), work.hi.resize(size_t(width)), work.weights.resize(size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
      Tap t = TapAt(x, width, sw);
      work.lo[size_t(x)] = t.lo, work.hi[size_t(x)] = t.hi;
      for (size_t c = 0; c < 4; ++c) work.weights[size_t(x) * 4 + c] = t.weight;
    }
  }
  work.rows.resize(size_t(width) * 4);
  uint32_t* across[2] = {work.rows.data(), work.rows.data() + width};
  uint32_t *a = work.rows.data() + 2 * size_t(width), *b = a + width;
  int made[2] = {-1, -1};
  auto scaled = [&](int row, int slot) {
    if (made[slot] == row) return across[slot];
    if (made[1 - slot] == row) std::swap(across[0], across[1]), std::swap(made[0], made[1]);
    if (made[slot] == row) return across[slot];
    const uint32_t* in = src + size_t(row - first) * size_t(sw);
    for (size_t x = 0; x < size_t(width); ++x) a[x] = in[work.lo[x]], b[x] = in[work.hi[x]];
    Lerp(a, b, work.weights.data(), 0, across[slot], width);
    made[slot] = row;
    return across[slot];
  };
  for (int y = y0; y < y1; ++y) {
    Tap t = TapAt(y, height, sh);
    const uint32_t* lo = scaled(t.lo, 0);
    const uint32_t* hi = scaled(t.hi, 1);
    Lerp(lo, hi, nullptr, t.weight, dst + size_t(y - y0) * size_t(width), width);
  }
}

void Renderer::ScaleSkyUp(int width, int height, int y0, int y1) {
  // The scale-up in our memory rather than as a draw: no program for the rasteriser to compile at
  // start-up, and a filter over the repainted rows is a few milliseconds of this thread.
  auto [s0, s1] = SkyRowsFor(height, skyH_, y0, y1);
  skyHalf_.resize(size_t(skyW_) * size_t(s1 - s0 + 1));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, skyFbo_);
  glReadPixels(0, s0, skyW_, s1 - s0 + 1, gl::kBgra, GL_UNSIGNED_BYTE, skyHalf_.data());
  glBindTexture(GL_TEXTURE_2D, skyFullTex_);
  // In bands of a few hundred kilobytes, so a whole sky's scale-up holds no picture-sized buffer.
  int band = std::clamp(kCopyBandBytes / 4 / std::max(width, 1), 1, std::max(1, y1 - y0));
  skyRows_.resize(size_t(width) * size_t(band));
  for (int y = y0; y < y1; y += band) {
    int n = std::min(band, y1 - y);
    ScaleUpLinear(skyHalf_.data(), s0, skyW_, skyH_, width, height, y, y + n, skyRows_.data(), skyWork_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, n, gl::kBgra, GL_UNSIGNED_BYTE, skyRows_.data());
  }
}

void Renderer::DrawCopy(GLuint texture, bool compiledOnce) {
  // A plain opaque copy, no depth test, no blending: a software rasteriser's fastest pass. Blended
  // as a copy instead, it is compiled once rather than for whole blocks and edges apart: for a
  // copy made on the first frame and seldom after, as the sky's is.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  if (compiledOnce) glEnable(GL_BLEND), glBlendFunc(GL_ONE, GL_ZERO);
  copyProgram_.Use();
  copyProgram_.Set(gl::U::Image, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  glDisable(GL_BLEND);
}

}  // namespace vx::engine
