#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/Paths.h"
#include "engine/render/gl/Shaders.h"
#include "engine/view/Sky.h"

namespace vx::engine {

namespace {

constexpr GLenum kBgra = 0x80E1;  // GL_EXT_texture_format_BGRA8888
constexpr float kPi = 3.14159265358979f;

// Gamma 2 (close to sRGB's curve): decoding is a square, encoding a square root, which a software
// rasteriser runs far faster than pow.
glm::vec3 Linear(glm::vec3 srgb) { return srgb * srgb; }
glm::vec3 Hex(uint32_t h) { return Linear(glm::vec3((h >> 16) & 255, (h >> 8) & 255, h & 255) / 255.0f); }

uint64_t Key(Id id) { return (uint64_t(id.index) << 32) | id.gen; }

glm::mat4 PoseMatrix(glm::vec2 p, float angle) {
  return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(p, 0)), angle, glm::vec3(0, 0, 1));
}

float LerpAngle(float a, float b, float t) {
  float d = std::remainder(b - a, 2 * kPi);
  return a + d * t;
}

// Tileable value-noise octaves in two channels, for clouds and aurora.
GLuint MakeNoise() {
  constexpr int N = 256;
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
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, N, N, 0, GL_RG, GL_UNSIGNED_BYTE, px.data());
  gl::Sampling(GL_LINEAR, GL_REPEAT);
  return t;
}

void Upload(const mesh::Builder& b, GLuint& vao, GLuint& vbo, GLuint& ibo, GLsizei& count) {
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ibo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.vertices.size() * sizeof(mesh::Vertex)), b.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(b.indices.size() * sizeof(uint32_t)), b.indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(mesh::Vertex), (void*)offsetof(mesh::Vertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(mesh::Vertex), (void*)offsetof(mesh::Vertex, normal));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(mesh::Vertex), (void*)offsetof(mesh::Vertex, occlusion));
  glBindVertexArray(0);
  count = GLsizei(b.indices.size());
}


void SetMaterial(const gl::Shader& p, const SurfaceMaterial& m) {
  p.Set(gl::U::Color, Linear(m.color));
  p.Set(gl::U::Gloss, m.finish == SurfaceMaterial::Finish::Glossy ? 1.0f : 0.0f);
  p.Set(gl::U::Emissive, m.emissive);
  p.Set(gl::U::Pattern, int(m.pattern));
}

}  // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() {
  for (auto& [k, m] : models_)
    for (Part& p : m.parts) FreePart(p);
  FreePart(sphere_);
  FreePart(sphereLow_);
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (tracedVao_) glDeleteVertexArrays(1, &tracedVao_);
  GLuint fbos[] = {msaaFbo_, resolveFbo_, shadowFbo_};
  glDeleteFramebuffers(3, fbos);
  GLuint rbs[] = {msaaColor_, msaaDepth_, resolveColor_};
  glDeleteRenderbuffers(3, rbs);
  GLuint tex[] = {shadowTex_, noiseTex_, sceneTex_};
  glDeleteTextures(3, tex);
  if (skyFbo_) glDeleteFramebuffers(1, &skyFbo_);
  if (skyFullFbo_) glDeleteFramebuffers(1, &skyFullFbo_);
  if (skyFullTex_) glDeleteTextures(1, &skyFullTex_);
  if (skyTex_) glDeleteTextures(1, &skyTex_);
  GLuint vaos[] = {emptyVao_, particleVao_};
  glDeleteVertexArrays(2, vaos);
  glDeleteBuffers(1, &particleVbo_);
}

void Renderer::FreePart(Part& p) {
  if (p.vao) glDeleteVertexArrays(1, &p.vao);
  if (p.vbo) glDeleteBuffers(1, &p.vbo);
  if (p.ibo) glDeleteBuffers(1, &p.ibo);
  p.vao = p.vbo = p.ibo = 0;
}

bool Renderer::Init(std::string& error, int samples) {
  if (!ui_.Init(FontDir(), error)) return false;
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string r = name ? name : "";
  software_ = r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
              r.find("SwiftShader") != std::string::npos;
  // A software rasteriser shades every sample: 4x costs four times the frame. There the pixels of a
  // phone-sized screen are small enough to go without; a GPU gets 4x.
  if (samples < 0) samples = software_ ? 0 : 4;
  if (software_) shadowSize_ = 512;
  auto vertex = [](bool instanced, const char* body) {
    return std::string(instanced ? "#define INSTANCED\n" : "") + shaders::kModelMatrix + body;
  };
  std::string shadowing = std::string(shaders::kLightTerms) + (software_ ? "#define TWO_TAPS\n" : "") + shaders::kShadowTerms;
  std::string lighting = shadowing + shaders::kShade;
  std::string meshLit = lighting + shaders::kMeshFrag;
  if (software_) {
    std::string lit = std::string("#define VERTEX_LIT\n") + shaders::kModelMatrix + shaders::kLightTerms + shaders::kLitVert;
    std::string fragment = shadowing + shaders::kVertexLitFrag;
    if (!litVertex_.Link("vertex-lit", lit.c_str(), fragment.c_str(), error)) return false;
  }
  if (!litProgram_.Link("lit", vertex(false, shaders::kLitVert).c_str(), meshLit.c_str(), error)) return false;
  if (!depthProgram_.Link("depth", vertex(false, shaders::kDepthVert).c_str(), shaders::kDepthFrag, error)) return false;
  // Balls share one sphere: drawn instanced, a hundred of them cost two draws.
  if (!litInstanced_.Link("lit instanced", vertex(true, shaders::kLitVert).c_str(), meshLit.c_str(), error))
    return false;
  std::string tracedLit = lighting + shaders::kTracedFrag;
  std::string traced = std::string(shaders::kQuadCorner) + shaders::kTracedVert;
  if (!litTraced_.Link("traced spheres", traced.c_str(), tracedLit.c_str(), error)) return false;
  if (!depthTraced_.Link("traced sphere outlines", traced.c_str(), shaders::kTracedDepthFrag, error))
    return false;
  if (!depthInstanced_.Link("depth instanced", vertex(true, shaders::kDepthVert).c_str(), shaders::kDepthFrag, error))
    return false;
  if (!skyProgram_.Link("sky", shaders::kSkyVert, shaders::kSkyFrag, error)) return false;
  if (!particleProgram_.Link("particles", shaders::kParticleVert, shaders::kParticleFrag, error)) return false;
  std::string copy = std::string(shaders::kQuadCorner) + shaders::kCopyVert;
  if (!copyProgram_.Link("copy", copy.c_str(), shaders::kCopyFrag, error)) return false;
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  bgra_ = software_ && ext && std::strstr(ext, "GL_EXT_texture_format_BGRA8888");
  samples_ = std::clamp(samples, 0, int(maxSamples));
  noiseTex_ = MakeNoise();
  glGenVertexArrays(1, &emptyVao_);

  mesh::Builder sb;
  sb.Sphere(glm::vec3(0), 1.0f, 24, 14);
  Upload(sb, sphere_.vao, sphere_.vbo, sphere_.ibo, sphere_.count);
  mesh::Builder low;
  low.Sphere(glm::vec3(0), 1.0f, 12, 8);
  Upload(low, sphereLow_.vao, sphereLow_.vbo, sphereLow_.ibo, sphereLow_.count);
  glGenBuffers(1, &instanceVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  instanceCapacity_ = 1024;
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * sizeof(glm::mat4)), nullptr, GL_DYNAMIC_DRAW);
  glGenVertexArrays(1, &tracedVao_);
  for (GLuint vao : {sphere_.vao, sphereLow_.vao, tracedVao_}) {
    glBindVertexArray(vao);
    for (int c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(GLuint(3 + c));
      glVertexAttribDivisor(GLuint(3 + c), 1);
    }
  }
  glBindVertexArray(0);
  // Without samples a mesh's outline is as jagged as a traced one, and costs far more to shade.
  traced_ = samples_ == 0;
  instances_.reserve(instanceCapacity_);

  glGenTextures(1, &shadowTex_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               nullptr);
  gl::Sampling(GL_LINEAR, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the shadow map framebuffer is incomplete";
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  glGenVertexArrays(1, &particleVao_);
  glGenBuffers(1, &particleVbo_);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
  particleCapacity_ = 6 * 2048;
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleCapacity_ * sizeof(fx::Pool::Vertex)), nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(fx::Pool::Vertex), (void*)offsetof(fx::Pool::Vertex, pos));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(fx::Pool::Vertex), (void*)offsetof(fx::Pool::Vertex, color));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(fx::Pool::Vertex), (void*)offsetof(fx::Pool::Vertex, uv));
  glBindVertexArray(0);
  // Room for a few bursts at once; a bigger show grows it once, at its burst.
  particleVerts_.reserve(6 * 2048);
  items_.reserve(1024);
  models_.reserve(1024);
  effectPlays_.reserve(64);
  return true;
}

void Renderer::ResizeTargets(int w, int h) {
  if (w == width_ && h == height_ && msaaFbo_) return;
  width_ = w, height_ = h;
  if (!msaaFbo_) {
    glGenFramebuffers(1, &msaaFbo_);
    glGenRenderbuffers(1, &msaaColor_);
    glGenRenderbuffers(1, &msaaDepth_);
    glGenFramebuffers(1, &resolveFbo_);
    glGenRenderbuffers(1, &resolveColor_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
  if (samples_ == 0 && bgra_) {
    // A software rasteriser's own pixel order: every pass into the scene stores without a swizzle.
    if (!sceneTex_) glGenTextures(1, &sceneTex_);
    glBindTexture(GL_TEXTURE_2D, sceneTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, kBgra, w, h, 0, kBgra, GL_UNSIGNED_BYTE, nullptr);
    // Scaled up by a whole factor, nearest: unfiltered reads cost a software rasteriser far less.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTex_, 0);
    if (!skyFullFbo_) {
      glGenFramebuffers(1, &skyFullFbo_);
      glGenTextures(1, &skyFullTex_);
    }
    glBindTexture(GL_TEXTURE_2D, skyFullTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, kBgra, w, h, 0, kBgra, GL_UNSIGNED_BYTE, nullptr);
    gl::Sampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, skyFullFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, skyFullTex_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  } else {
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
  }
  // The resolve target is only for samples; without them it stays empty.
  glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, samples_ > 0 ? w : 1, samples_ > 0 ? h : 1);
  if (!skyFbo_) {
    glGenFramebuffers(1, &skyFbo_);
    glGenTextures(1, &skyTex_);
  }
  skyW_ = std::max(1, (w + 1) / 2), skyH_ = std::max(1, (h + 1) / 2);
  glBindTexture(GL_TEXTURE_2D, skyTex_);
  if (bgra_) glTexImage2D(GL_TEXTURE_2D, 0, kBgra, skyW_, skyH_, 0, kBgra, GL_UNSIGNED_BYTE, nullptr);
  else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, skyW_, skyH_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl::Sampling(GL_LINEAR, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_FRAMEBUFFER, skyFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, skyTex_, 0);
  skyDrawnPreset_ = -1;
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::BuildModel(const view::Scene& scene, const view::ModelEntry& entry, CachedModel& out) {
  const ModelLook& m = *entry.look;
  for (Part& p : out.parts) FreePart(p);
  out.parts.clear();
  out.shapesRevision = entry.shapesRevision;
  auto finish = [&](Part p) {
    if (!builder_.vertices.empty()) {
      glm::vec2 lo(1e9f), hi(-1e9f);
      for (auto& v : builder_.vertices) {
        lo = glm::min(lo, glm::vec2(v.position)), hi = glm::max(hi, glm::vec2(v.position));
        p.reach = std::max(p.reach, glm::length(glm::vec2(v.position)));
      }
      p.boundsMin = lo, p.boundsMax = hi;
      Upload(builder_, p.vao, p.vbo, p.ibo, p.count);
      out.parts.push_back(p);
    }
    builder_.vertices.clear();
    builder_.indices.clear();
  };
  auto sphere = [&](Part p, glm::vec3 c, float r) {
    p.sphere = true;
    p.local = glm::scale(glm::translate(glm::mat4(1.0f), c), glm::vec3(r));
    p.boundsMin = glm::vec2(c) - r, p.boundsMax = glm::vec2(c) + r;
    p.reach = glm::length(glm::vec2(c)) + r;
    out.parts.push_back(p);
  };

  if (m.mesh != ModelLook::Mesh::Shapes) {
    // A primitive follows its object, smoothed by the nearest body above it.
    Part p;
    p.body = entry.body;
    builder_.vertices.clear();
    builder_.indices.clear();
    if (m.mesh == ModelLook::Mesh::Sphere) return sphere(p, m.offset, m.radius);
    if (m.mesh == ModelLook::Mesh::Box) builder_.Box(m.offset, m.size, m.bevel);
    else builder_.Disc(glm::vec2(m.offset), m.radius, m.size.z, m.bevel, m.offset.z);
    return finish(p);
  }

  // One part a body: shapes on one body move as one.
  const std::vector<Id>& shapes = entry.shapes;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const view::Shape* first = scene.FindShape(shapes[i]);
    const view::Body* body = first ? scene.FindBody(first->body) : nullptr;
    if (!body) continue;
    bool done = false;
    for (size_t k = 0; k < i && !done; ++k) {
      const view::Shape* earlier = scene.FindShape(shapes[k]);
      done = earlier && earlier->body == first->body && scene.FindBody(earlier->body);
    }
    if (done) continue;
    Part p;
    p.body = first->body;
    p.onBody = true;
    builder_.vertices.clear();
    builder_.indices.clear();
    bool dynamic = body->kind == view::BodyKind::Dynamic;
    for (size_t k = i; k < shapes.size(); ++k) {
      const view::Shape* shape = scene.FindShape(shapes[k]);
      if (!shape || shape->body != first->body) continue;
      for (const view::Outline& o : shape->outlines) {
        switch (o.kind) {
          case view::Outline::Kind::Circle: {
            bool asSphere = m.circles == ModelLook::Circles::Sphere || (m.circles == ModelLook::Circles::Auto && dynamic);
            if (asSphere) sphere(p, glm::vec3(o.center, 0), o.radius);
            else builder_.Disc(o.center, o.radius, m.depth, m.bevel);
            break;
          }
          case view::Outline::Kind::Polygon:
            builder_.Prism(o.points, m.depth, m.bevel);
            break;
          case view::Outline::Kind::Chain:
            builder_.Chain(o.points, o.loop, m.thickness, m.depth, m.bevel);
            break;
        }
      }
    }
    finish(p);
  }
}

glm::mat4 Renderer::PartMatrix(const view::ModelEntry& m, const Part& p, const view::Body* body, double alpha) {
  glm::mat4 smooth(1.0f), current(1.0f);
  if (body) {
    current = PoseMatrix(body->current.position, body->current.angle);
    smooth = current;
    // Between the last two physics states, so motion is smooth at any refresh rate.
    if (body->smooth) {
      float t = float(std::clamp(alpha, 0.0, 1.0));
      smooth = PoseMatrix(glm::mix(body->previous.position, body->current.position, t),
                          LerpAngle(body->previous.angle, body->current.angle, t));
    }
  }
  if (p.onBody) return smooth * p.local;
  glm::mat4 world = m.world * p.local;
  return body ? smooth * glm::inverse(current) * world : world;
}

View Renderer::Frame(int width, int height, const CameraLook* cam) {
  CameraLook defaults;
  const CameraLook& c = cam ? *cam : defaults;
  glm::vec2 lo(1e9f), hi(-1e9f);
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
  glm::vec2 half = (hi - lo) * 0.5f * (1.0f + c.margin);
  glm::vec2 center = (hi + lo) * 0.5f;
  float halfH = std::max(half.y, half.x / aspect);
  if (c.fixed) halfH = c.height * 0.5f;
  float halfW = halfH * aspect;
  center.x -= c.shift.x * 2 * halfW;
  center.y -= c.shift.y * 2 * halfH;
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

void Renderer::Update(const view::Scene& scene, float dt) {
  time_ += dt;
  const view::Sky& sky = scene.SkyState();
  if (sky.generation != skyGen_) {
    // A new scene: forget models and effects of the old one (their components are gone).
    auto live = [&](uint64_t key, auto& list) {
      for (const auto& e : list)
        if (Key(e.component) == key) return true;
      return false;
    };
    for (auto it = models_.begin(); it != models_.end();) {
      if (!live(it->first, scene.Models())) {
        for (Part& p : it->second.parts) FreePart(p);
        it = models_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = effectPlays_.begin(); it != effectPlays_.end();)
      it = live(it->first, scene.Effects()) ? std::next(it) : effectPlays_.erase(it);
    skyGen_ = sky.generation;
    skyPreset_ = std::clamp(sky.preset, 0, int(kSkyPresets.size()) - 1);
  }
  for (const view::EffectEntry& e : scene.Effects()) {
    if (!e.visible) continue;
    const vx::ParticleEffect& fx = *e.effect;
    auto [it, fresh] = effectPlays_.try_emplace(Key(e.component), 0u);
    if (fresh) it->second = fx.Plays();
    if (fx.Plays() == it->second) continue;
    it->second = fx.Plays();
    fx::Kind kind = e.look->preset == EffectLook::Preset::Confetti ? fx::Kind::Confetti
                    : e.look->preset == EffectLook::Preset::Sparkles ? fx::Kind::Sparkle
                                                                      : fx::Kind::Streamer;
    particles_.Burst(kind, e.position, e.look->count, e.look->duration, fx.Plays() * 7919u + e.component.index);
  }
  particles_.Update(dt);
}

void Renderer::DrawItems(const gl::Shader& program, bool shadowPass, const glm::mat4& viewProj, const glm::mat4& lightMat) {
  // Balls first: they sit in front of the plate, so the depth test spares shading what they hide.
  DrawSpheres(shadowPass, viewProj, lightMat);
  if (software_ && !shadowPass) glFlush();
  auto cornerLit = [&](const ModelLook& m) {
    return !shadowPass && litVertex_ && m.material.finish == SurfaceMaterial::Finish::Matte &&
           m.material.pattern == SurfaceMaterial::Pattern::None;
  };
  // Those lit at their corners go first, in one run; then the rest lit per pixel.
  for (bool corners : {true, false}) {
    if (corners && (shadowPass || !litVertex_)) continue;
    const gl::Shader& prog = corners ? litVertex_ : program;
    prog.Use();
    prog.Set(gl::U::ViewProj, viewProj);
    if (!shadowPass) prog.Set(gl::U::Light, lightMat);
    const ModelLook* last = nullptr;
    GLuint boundVao = 0;
    for (const Item& it : items_) {
      const Part& p = *it.part;
      if (p.sphere || cornerLit(*it.model) != corners) continue;  // balls are drawn above, all at once
      if (!shadowPass && it.model != last) {
        const SurfaceMaterial& m = it.model->material;
        SetMaterial(prog, m);
        last = it.model;
      }
      if (p.vao != boundVao) glBindVertexArray(boundVao = p.vao);
      prog.Set(gl::U::Model, it.world);
      glDrawElements(GL_TRIANGLES, p.count, GL_UNSIGNED_INT, nullptr);
    }
  }
  glBindVertexArray(0);
}

void Renderer::DrawSpheres(bool shadowPass, const glm::mat4& viewProj, const glm::mat4& lightMat) {
  const gl::Shader* program = nullptr;
  // One draw for each run of equal materials and way of drawing; groups are few (the balls of a
  // level share one look), so a pass over the items for each is cheap.
  enum Way { kMesh, kLowMesh, kTraced };
  auto way = [&](const Item& it) {
    glm::vec3 a(it.world[0]), b(it.world[1]), c(it.world[2]);
    float r = glm::length(a);
    // Tracing needs a round sphere: a scaled-out-of-shape one keeps its mesh.
    if (traced_ && std::abs(glm::length(b) - r) <= 1e-3f * r && std::abs(glm::length(c) - r) <= 1e-3f * r)
      return kTraced;
    // Facets show only on a big ball: a small one on screen gets the coarse sphere.
    return r * pixelsPerMetre_ < 28.0f ? kLowMesh : kMesh;
  };
  for (size_t first = 0; first < items_.size(); ++first) {
    const Item& lead = items_[first];
    if (!lead.part->sphere) continue;
    Way w = way(lead);
    auto same = [&](const Item& it) {
      const SurfaceMaterial &a = it.model->material, &b = lead.model->material;
      return it.part->sphere && way(it) == w &&
             (shadowPass || (a.color == b.color && a.finish == b.finish && a.emissive == b.emissive &&
                             a.pattern == b.pattern));
    };
    bool seenBefore = false;
    for (size_t k = 0; k < first && !seenBefore; ++k) seenBefore = same(items_[k]);
    if (seenBefore) continue;
    instances_.clear();
    for (size_t k = first; k < items_.size(); ++k)
      if (same(items_[k])) instances_.push_back(items_[k].world);
    const gl::Shader* want =
        w == kTraced ? (shadowPass ? &depthTraced_ : &litTraced_) : (shadowPass ? &depthInstanced_ : &litInstanced_);
    if (want != program) {
      (program = want)->Use();
      program->Set(gl::U::ViewProj, viewProj);
      if (!shadowPass) program->Set(gl::U::Light, lightMat);
      if (w == kTraced) {
        // The shadow map's discs face the light; the scene's quads face the eye.
        program->Set(gl::U::Facing, shadowPass ? -glm::normalize(light_->direction) : glm::vec3(0));
        program->Set(gl::U::Eye, view_.eye);
      }
    }
    if (!shadowPass) SetMaterial(*program, lead.model->material);
    glBindVertexArray(w == kTraced ? tracedVao_ : w == kLowMesh ? sphereLow_.vao : sphere_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    if (instances_.size() > instanceCapacity_) {
      instanceCapacity_ = instances_.size() * 2;
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * sizeof(glm::mat4)), nullptr, GL_DYNAMIC_DRAW);
    }
    // Orphan the storage so the previous pass's instances are not overwritten under the rasteriser.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * sizeof(glm::mat4)), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances_.size() * sizeof(glm::mat4)), instances_.data());
    for (int c = 0; c < 4; ++c)
      glVertexAttribPointer(GLuint(3 + c), 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4), reinterpret_cast<void*>(sizeof(glm::vec4) * size_t(c)));
    if (w == kTraced) {
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(instances_.size()));
    } else {
      const Part& mesh = w == kLowMesh ? sphereLow_ : sphere_;
      glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr, GLsizei(instances_.size()));
    }
  }
  glBindVertexArray(0);
}

void Renderer::DrawSky(const view::Sky& sky, int width, int height) {
  const SkyPreset& s = kSkyPresets[size_t(skyPreset_)];
  float rotation = sky.rotation, exposure = sky.exposure;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glBindVertexArray(emptyVao_);
  // Redrawn when it has turned by half one of its pixels or a few times a second (the stars
  // twinkle), else reused: a repaint is the dearest pass of a software-rendered frame. A repaint is
  // spread over several frames, a band of rows each, so no frame pays for all of it.
  float aspect = float(width) / float(std::max(height, 1));
  float tanY = std::tan(glm::radians(72.0f) * 0.5f);
  float degreesPerPixel = glm::degrees(2.0f * std::atan(tanY * aspect)) / float(std::max(skyW_, 1));
  float behind = std::abs(rotation - skyDrawnRotation_) / degreesPerPixel;  // in the sky's pixels
  // Far behind (frames not drawn, a jump of the rotation) or unusable: all of it at once.
  bool invalid = skyDrawnPreset_ != skyPreset_ || time_ < skyDrawnAt_ || behind > 4 || time_ - skyDrawnAt_ > 0.5f;
  bool due = behind > 0.5f || time_ - skyDrawnAt_ > 0.12f;
  int rows0 = 0, rows1 = 0;
  if (invalid || (due && skyBand_ >= kSkyBands)) {
    skyDrawnPreset_ = skyPreset_, skyDrawnRotation_ = rotation, skyDrawnAt_ = time_;
    skyBand_ = invalid ? kSkyBands : 0;
    if (invalid) rows1 = skyH_;
  }
  if (skyBand_ < kSkyBands) {
    rows0 = skyH_ * skyBand_ / kSkyBands, rows1 = skyH_ * (skyBand_ + 1) / kSkyBands;
    ++skyBand_;
  }
  if (rows1 > rows0) {
    glBindFramebuffer(GL_FRAMEBUFFER, skyFbo_);
    glViewport(0, 0, skyW_, skyH_);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, rows0, skyW_, rows1 - rows0);
    const gl::Shader& p = skyProgram_;
    p.Use();
    p.Set(gl::U::Tan, glm::vec2(tanY * aspect, tanY));
    // Degrees about the world's up axis; wrapped here only so the float keeps its precision.
    p.Set(gl::U::Yaw, glm::radians(std::fmod(rotation, 360.0f)));
    p.Set(gl::U::Exposure, exposure);
    p.Set(gl::U::Time, std::fmod(time_, 1000.0f));
    p.Set(gl::U::Top, Hex(s.top));
    p.Set(gl::U::Horizon, Hex(s.horizon));
    p.Set(gl::U::Bottom, Hex(s.bottom));
    p.Set(gl::U::SunDir, s.sunDir);
    p.Set(gl::U::Sun, Hex(s.sun));
    p.Set(gl::U::SunSize, s.sunSize);
    p.Set(gl::U::Cloud, Hex(s.cloud));
    p.Set(gl::U::Coverage, s.coverage);
    p.Set(gl::U::CloudAlpha, s.cloudAlpha);
    p.Set(gl::U::Stars, s.stars);
    p.Set(gl::U::Aurora, s.aurora);
    p.Set(gl::U::Noise, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, noiseTex_);
    glActiveTexture(GL_TEXTURE0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (skyFullFbo_) {
      // Scaled up only where repainted, and a little past: the filter reaches into the next band.
      float up = float(height) / float(skyH_);
      int y0 = std::max(0, int(std::floor(float(rows0) * up)) - 2);
      int y1 = std::min(height, int(std::ceil(float(rows1) * up)) + 2);
      glBindFramebuffer(GL_FRAMEBUFFER, skyFullFbo_);
      glViewport(0, 0, width, height);
      glScissor(0, y0, width, y1 - y0);
      DrawCopy(skyTex_);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glViewport(0, 0, width, height);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

void Renderer::DrawCopy(GLuint texture) {
  // A plain opaque copy, no depth test, no blending: a software rasteriser's fastest pass.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  copyProgram_.Use();
  copyProgram_.Set(gl::U::Image, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
}

void Renderer::DrawParticles(const View& v) {
  if (particles_.Live() == 0) return;
  glm::vec3 right(v.view[0][0], v.view[1][0], v.view[2][0]), up(v.view[0][1], v.view[1][1], v.view[2][1]);
  particles_.Emit(particleVerts_, right, up);
  particleProgram_.Use();
  particleProgram_.Set(gl::U::ViewProj, v.proj * v.view);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
  if (particleVerts_.size() > particleCapacity_) {
    particleCapacity_ = fx::Pool::kCapacity * 6;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleCapacity_ * sizeof(fx::Pool::Vertex)), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(particleVerts_.size() * sizeof(fx::Pool::Vertex)), particleVerts_.data());
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(particleVerts_.size()));
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void Renderer::DrawScreenElements(const view::Scene& scene) {
  float s = ui_.Scale();
  glm::vec2 screen = ui_.Size();
  for (const view::ScreenEntry& e : scene.Screen()) {
    if (!e.visible) continue;
    if (const TextLook* t = e.textLook) {
      ui::TextStyle style{t->size * s, glm::vec4(t->color, 1), t->bold, true, 0.05f};
      ui_.Text(e.text->Get(), AnchorPoint(t->place, screen), t->place.anchor, style);
    } else if (const PanelLook* pn = e.panel) {
      if (pn->fill) ui_.Dim(glm::vec4(pn->color, pn->alpha));
      else ui_.Panel(Place(pn->place, pn->size, screen), pn->radius * s, glm::vec4(pn->color, pn->alpha), 24 * s * pn->alpha);
    } else if (const ButtonLook* b = e.button) {
      ui::Rect r = Place(b->place, b->size, screen);
      float press = b->pressed ? 1.0f : 0.0f;
      glm::vec2 sink(0, 5 * s * press);
      ui::Rect face{r.min + sink, r.max + sink};
      // Greyed toward the panel behind, so a locked choice reads as not there to take.
      glm::vec3 colour = b->enabled ? b->color : glm::mix(b->color, glm::vec3(0.35f, 0.33f, 0.42f), 0.7f);
      glm::vec3 base = colour * (b->pressed ? 0.78f : 1.0f);
      // A darker lip under the face reads as a raised, pressable key.
      float corner = b->radius < 0 ? r.Size().y * 0.5f : b->radius * s;
      ui_.Panel({r.min + glm::vec2(0, 9 * s), r.max + glm::vec2(0, 9 * s)}, corner,
                glm::vec4(colour * 0.55f, 1), 26 * s * (1 - press * 0.5f));
      ui_.Panel(face, corner, glm::vec4(base, 1), 0);
      ui::TextStyle style{b->textSize * s, glm::vec4(1, 1, 1, b->enabled ? 1.0f : 0.6f), true, true, 0};
      ui_.Text(b->label, face.Center(), ScreenPlace::Center, style);
    }
  }
}

void Renderer::Draw(const view::Scene& scene, int width, int height, GLuint framebuffer, ui::OverlayStack* overlays) {
  if (width <= 0 || height <= 0) return;
  ++frame_;
  // A software rasteriser pays for every pixel: past its budget the scene (not the text) is drawn
  // smaller, by a whole factor so every scene pixel covers the same square on screen, and scaled up,
  // which a phone-sized screen hides well.
  int factor = 1;
  if (software_ && samples_ == 0 && double(width) * height > kSceneBudget)
    factor = int(std::ceil(std::sqrt(double(width) * height / kSceneBudget)));
  float scale = 1.0f / float(factor);
  int sw = std::max(1, (width + factor - 1) / factor), sh = std::max(1, (height + factor - 1) / factor);
  ResizeTargets(sw, sh);
  target_ = framebuffer, targetW_ = width, targetH_ = height;
  if (scene.SkyState().generation != skyGen_) Update(scene, 0);

  // What to draw: every shown model, placed where the physics has it.
  items_.clear();
  double alpha = scene.physicsAlpha;
  for (const view::ModelEntry& m : scene.Models()) {
    if (!m.visible) continue;
    auto [it, fresh] = models_.try_emplace(Key(m.component));
    CachedModel& cm = it->second;
    if (fresh || (m.look->mesh == ModelLook::Mesh::Shapes && cm.shapesRevision != m.shapesRevision))
      BuildModel(scene, m, cm);
    cm.seen = frame_;
    for (const Part& p : cm.parts) {
      const view::Body* body = p.body.gen ? scene.FindBody(p.body) : nullptr;
      items_.push_back({&p, m.look, body, PartMatrix(m, p, body, alpha)});
    }
  }
  const CameraLook* cam = nullptr;
  for (const view::CameraEntry& c : scene.Cameras())
    if (c.visible) {
      cam = c.look;
      break;
    }
  light_ = &defaultLight_;
  for (const view::LightEntry& l : scene.Lights())
    if (l.visible) {
      light_ = l.look;
      break;
    }
  view_ = Frame(width, height, cam);
  pixelsPerMetre_ = float(height) / (2.0f * view_.halfExtent.y);
  const SkyPreset& sky = kSkyPresets[size_t(skyPreset_)];
  glm::mat4 viewProj = view_.proj * view_.view;

  // Soft shadows: a depth map from the light over the framed area.
  glm::vec3 L = glm::normalize(light_->direction);
  glm::vec3 focus(view_.center, 0);
  float reach = std::max(view_.halfExtent.x, view_.halfExtent.y) * 1.15f;
  glm::vec3 up = std::abs(L.y) > 0.95f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  glm::mat4 lightView = glm::lookAt(focus - L * 30.0f, focus, up);
  glm::mat4 lightMat = glm::ortho(-reach, reach, -reach, reach, 1.0f, 60.0f) * lightView;
  bool shadows = light_->shadows && !items_.empty();
  if (shadows) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    DrawItems(depthProgram_, true, lightMat, lightMat);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  DrawSky(scene.SkyState(), sw, sh);
  // The sky goes first, copied without a depth test: testing depth behind the models cost a
  // software rasteriser several times more.
  if (skyFullFbo_) {
    // From the sky kept at the scene's size: a same-sized copy, made as a plain memory copy.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, skyFullFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, msaaFbo_);
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    DrawCopy(skyTex_);
  }
  // A software rasteriser starts on a pass only once it is flushed: handed over in pieces, the sky
  // and then the balls are shaded on its threads while this one is still binning the rest.
  if (software_) glFlush();
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glViewport(0, 0, sw, sh);
  glClear(GL_DEPTH_BUFFER_BIT);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glm::vec3 ambTop = light_->hasAmbient ? Linear(light_->ambient) : Hex(sky.ambientTop) * 0.55f;
  glm::vec3 ambBottom = light_->hasAmbient ? Linear(light_->ambient) * 0.7f : Hex(sky.ambientBottom) * 0.45f;
  for (const gl::Shader* q : {&litInstanced_, &litProgram_, &litTraced_, &litVertex_}) {
    if (!*q) continue;
    q->Use();
    q->Set(gl::U::ToLight, -L);
    q->Set(gl::U::LightColor, Linear(light_->color) * light_->intensity * 0.95f);
    q->Set(gl::U::AmbTop, ambTop);
    q->Set(gl::U::AmbBottom, ambBottom);
    q->Set(gl::U::Eye, view_.eye);
    q->Set(gl::U::ShadowOn, shadows ? 1.0f : 0.0f);
    q->Set(gl::U::Texel, glm::vec2(1.0f / float(shadowSize_), 1.0f / float(shadowSize_)));
    q->Set(gl::U::Shadow, 2);
  }
  const gl::Shader& p = litProgram_;
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glActiveTexture(GL_TEXTURE0);
  DrawItems(p, false, viewProj, lightMat);

  DrawParticles(view_);

  // Resolve the samples (or scale the smaller scene up) onto the target; text and panels go on top
  // at its full resolution.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
  if (samples_ > 0) {
    // Samples resolve only into an identical format; the window's may differ, so resolve first.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
  }
  if (scale < 1 && sceneTex_ && samples_ == 0) {
    // Scaling up is one textured quad: a software rasteriser runs it faster than a scaled blit.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    DrawCopy(sceneTex_);
  } else {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, scale < 1 ? GL_LINEAR : GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  ui_.Begin(glm::vec2(width, height));
  DrawScreenElements(scene);
  if (overlays) overlays->Draw(ui_);
  ui_.End();
  glDisable(GL_BLEND);

  // Models whose component is gone (a collected ball) free their buffers.
  for (auto it = models_.begin(); it != models_.end();) {
    if (it->second.seen != frame_) {
      for (Part& part : it->second.parts) FreePart(part);
      it = models_.erase(it);
    } else {
      ++it;
    }
  }
}

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
  if (!msaaFbo_) return false;
  // The target keeps the frame until it is presented.
  w = targetW_, h = targetH_;
  rgba.assign(size_t(w) * size_t(h) * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL rows run bottom-up; pictures run top-down.
  std::vector<uint8_t> row(size_t(w) * 4);
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* a = rgba.data() + size_t(y) * size_t(w) * 4;
    uint8_t* b = rgba.data() + size_t(h - 1 - y) * size_t(w) * 4;
    std::copy(a, a + row.size(), row.data());
    std::copy(b, b + row.size(), a);
    std::copy(row.data(), row.data() + row.size(), b);
  }
  return true;
}

}  // namespace vx::engine
