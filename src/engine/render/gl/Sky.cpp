// The sky: painted from its preset at half resolution, a band of rows at a time, and copied under
// the scene.
#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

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

void Renderer::DrawSky(const view::Sky& sky, int width, int height) {
  const SkyPreset& s = kSkyPresets[size_t(skyPreset_)];
  float rotation = sky.rotation, exposure = sky.exposure;
  float aspect = float(width) / float(std::max(height, 1));
  float tanY = std::tan(glm::radians(72.0f) * 0.5f);
  int rows0 = skyRows0_, rows1 = skyRows1_;
  if (rows1 > rows0) {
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
    if (skyFullFbo_) {
      // Scaled up only where repainted, and a little past: the filter reaches into the next band.
      float up = float(height) / float(skyH_);
      int y0 = std::max(0, int(std::floor(float(rows0) * up)) - 2);
      int y1 = std::min(height, int(std::ceil(float(rows1) * up)) + 2);
      glBindFramebuffer(GL_FRAMEBUFFER, skyFullFbo_);
      glViewport(0, 0, width, height);
      glScissor(0, y0, width, y1 - y0);
      DrawCopy(skyTex_, true);
    }
    glDisable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glViewport(0, 0, width, height);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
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
