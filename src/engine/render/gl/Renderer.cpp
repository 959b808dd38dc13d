#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl/Shaders.h"
#include "engine/view/Sky.h"

namespace vx::engine {

using gl::Hex;
using gl::kBgra;
using gl::Linear;

namespace {

uint64_t Key(Id id) { return (uint64_t(id.index) << 32) | id.gen; }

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
  if (layerFbo_) glDeleteFramebuffers(1, &layerFbo_);
  if (layerTex_) glDeleteTextures(1, &layerTex_);
  if (outTex_) glDeleteTextures(1, &outTex_);
  if (farFbo_) glDeleteFramebuffers(1, &farFbo_), glDeleteRenderbuffers(1, &farDepth_);
  if (outFbo_) glDeleteFramebuffers(1, &outFbo_);
  GLuint vaos[] = {emptyVao_, particleVao_};
  glDeleteVertexArrays(2, vaos);
  glDeleteBuffers(1, &particleVbo_);
}

bool Renderer::Prepare(const std::string& fontDir, std::string& error) {
  if (!ui_.LoadFonts(fontDir, error)) return false;
  noisePixels_ = NoisePixels();
  return prepared_ = true;
}

bool Renderer::Init(const std::string& fontDir, std::string& error, int samples, Path path) {
  if (!prepared_ && !Prepare(fontDir, error)) return false;
  if (!ui_.Init(fontDir, error, onlyToCompile_)) return false;
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string r = name ? name : "";
  software_ = path == Path::Cheap ||
              (path == Path::Auto && (r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
                                      r.find("SwiftShader") != std::string::npos));
  // A software rasteriser shades every sample: 4x costs four times the frame. There the pixels of a
  // phone-sized screen are small enough to go without; a GPU gets 4x.
  if (samples < 0) samples = software_ ? 0 : 4;
  // A power of two either way, which is what a sampler's code depends on.
  if (software_) shadowSize_ = onlyToCompile_ ? 64 : 512;
  samples_ = std::clamp(samples, 0, int(maxSamples));
  // Without samples a mesh's outline is as jagged as a traced one, and costs far more to shade.
  traced_ = samples_ == 0;
  // There a bevel is two or three pixels across: two strips keep its lit crest, and each strip is a
  // long sliver the rasteriser pays for block by block.
  if (software_) builder_.bevelSteps = 2;
  auto vertex = [](bool instanced, const char* body) {
    return std::string(instanced ? "#define INSTANCED\n" : "") + shaders::kModelMatrix + body;
  };
  // What this path draws a plate and plain balls with is linked now; the rest (patterned balls,
  // particles, the other path's programs) when first drawn.
  auto link = [&](gl::Shader& program, bool now, const char* what, const std::string& vert, const std::string& frag) {
    if (now) return program.Link(what, vert.c_str(), frag.c_str(), error);
    program.LinkWhenUsed(what, vert, frag);
    return true;
  };
  std::string shadowing = std::string(shaders::kLightTerms) + (software_ ? "#define TWO_TAPS\n" : "") + shaders::kShadowTerms;
  std::string lighting = shadowing + shaders::kShade;
  std::string meshLit = lighting + shaders::kMeshFrag;
  if (software_) {
    std::string lit = std::string("#define VERTEX_LIT\n") + shaders::kModelMatrix + shaders::kLightTerms + shaders::kLitVert;
    std::string fragment = shadowing + shaders::kVertexLitFrag;
    if (!litVertex_.Link("vertex-lit", lit.c_str(), fragment.c_str(), error)) return false;
    std::string bare = std::string(shaders::kLightTerms) + "#define UNSHADOWED\n" + shaders::kVertexLitFrag;
    link(litVertexBare_, false, "vertex-lit unshadowed", lit, bare);
  }
  if (!link(litProgram_, !software_, "lit", vertex(false, shaders::kLitVert), meshLit)) return false;
  // A renderer that draws only to have its draws compiled never draws the shadow map (see WarmUp).
  if (!link(depthProgram_, !onlyToCompile_, "depth", vertex(false, shaders::kDepthVert), shaders::kDepthFrag)) return false;
  // Balls share one sphere: drawn instanced, a hundred of them cost two draws.
  if (!link(litInstanced_, !traced_, "lit instanced", vertex(true, shaders::kLitVert), meshLit)) return false;
  std::string traced = std::string(shaders::kQuadCorner) + shaders::kTracedVert;
  // A software rasteriser shades a hundred balls pixel by pixel: there they take no shadows and keep
  // their quad's depth, and balls without a pattern (nearly all) get a program without the pattern code.
  std::string tracedLit = (software_ ? "#define UNSHADOWED\n#define QUAD_DEPTH\n" : "") + lighting + shaders::kTracedFrag;
  std::string tracedLitVert = (software_ ? "#define QUAD_DEPTH\n" : "") + traced;
  link(litTraced_, false, "traced spheres", tracedLitVert, tracedLit);
  if (software_) {
    std::string plain = "#define PLAIN\n" + tracedLit;
    if (!litTracedPlain_.Link("plain traced spheres", tracedLitVert.c_str(), plain.c_str(), error)) return false;
  }
  // Outlines cast only where more balls than the mesh shadows take are drawn: linked then.
  link(depthTraced_, false, "traced sphere outlines", traced, shaders::kTracedDepthFrag);
  if (!link(depthInstanced_, !traced_ && !onlyToCompile_, "depth instanced", vertex(true, shaders::kDepthVert), shaders::kDepthFrag))
    return false;
  // Every part of the sky: drawn should a preset's own fail to build.
  link(skyProgram_, false, "sky", shaders::kSkyVert, SkySource(kEveryPart));
  link(particlePrograms_[0], false, "particles", shaders::kParticleVert, shaders::kParticleFrag);
  link(particlePrograms_[1], false, "glints", shaders::kParticleVert, shaders::kGlintFrag);
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  bgra_ = software_ && ext && std::strstr(ext, "GL_EXT_texture_format_BGRA8888");
  // Reading pixels back is a memory copy only where the rasteriser shares our memory; the name says
  // so reliably on the desktop (a browser hides it, and there it would stall a GPU).
  bool onProcessor = r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos;
  readBack_ = bgra_ && onProcessor && std::strstr(ext, "GL_EXT_read_format_bgra");
  std::string copy = std::string(shaders::kQuadCorner) + shaders::kCopyVert;
  // Nor does it copy: its text layer is not laid over its window (see WarmUp). Where the scene goes
  // out through our memory, the sky's scale-up and the layer are made there, and nothing copies.
  if (!link(copyProgram_, !onlyToCompile_ && !readBack_, "copy", copy, shaders::kCopyFrag)) return false;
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
  // Its border ring stays like this: what reads off the map reads there, and finds no caster.
  glClear(GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  glGenVertexArrays(1, &particleVao_);
  glGenBuffers(1, &particleVbo_);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
  // Its storage comes with the first burst: a software driver touches all it is given, and most screens
  // show no particles.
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
  signature_.reserve(64 << 10);
  drawnSignature_.reserve(64 << 10);
  layerCover_.reserve(256);
  return true;
}

bool Renderer::LinkAll(std::string& error) {
  for (const gl::Shader* q : {&litProgram_, &depthProgram_, &skyProgram_, &copyProgram_, &litInstanced_, &depthInstanced_,
                              &litTraced_, &depthTraced_, &litTracedPlain_, &litVertex_, &litVertexBare_, &particlePrograms_[0],
                              &particlePrograms_[1]})
    if (*q && !q->LinkNow(error)) return false;
  for (const SkyPreset& preset : kSkyPresets) {
    unsigned parts = SkyParts(preset);
    if (!skyPrograms_[parts] && !skyPrograms_[parts].Link("sky", shaders::kSkyVert, SkySource(parts).c_str(), error))
      return false;
  }
  return true;
}

void Renderer::SetLight(const gl::Shader& q) const {
  q.Set(gl::U::ToLight, -lightDir_);
  q.Set(gl::U::LightColor, Linear(light_->color) * light_->intensity * 0.95f);
  q.Set(gl::U::AmbTop, ambTop_);
  q.Set(gl::U::AmbBottom, ambBottom_);
  q.Set(gl::U::Eye, view_.eye);
  q.Set(gl::U::Texel, glm::vec2(1.0f / float(shadowSize_), 1.0f / float(shadowSize_)));
  q.Set(gl::U::Shadow, 2);
}

void Renderer::UseLit(const gl::Shader& q) const {
  bool fresh = !q.Linked();
  q.Use();
  if (fresh && q.Linked()) SetLight(q);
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
  ColourTarget(skyFbo_, skyTex_, skyW_, skyH_, GL_LINEAR);
  skyDrawnPreset_ = -1;
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::ColourTarget(GLuint fbo, GLuint texture, int w, int h, GLenum filter) {
  glBindTexture(GL_TEXTURE_2D, texture);
  if (bgra_) glTexImage2D(GL_TEXTURE_2D, 0, kBgra, w, h, 0, kBgra, GL_UNSIGNED_BYTE, nullptr);
  else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl::Sampling(filter, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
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

bool Renderer::Draw(const view::Scene& scene, int width, int height, GLuint framebuffer, ui::OverlayStack* overlays) {
  if (width <= 0 || height <= 0) return false;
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
  // A scene's first frame takes the place of the last one's picture, which stays on the screen until
  // it is done: the programs of the scene's own effects (its win's confetti) are drawn ahead there
  // rather than stall a moving frame. So is its own sky, should one with more parts stand in for it,
  // where the driver keeps compiles: a stall of a tenth of a second over the last scene's confetti
  // once, not the parts it lacks paid for all through the level on every run; where each run
  // compiles anew, that stall would come every run, and the stand-in stays. Nothing else, as that
  // frame is the wait after a press. The start-up's first frame compiles only what it draws, being
  // the start-up's matter: its scene's effects follow on its next drawn frame, before any win.
  if (scene.SkyState().generation != drawnScene_) {
    sceneWarm_ = drawnScene_ == ~0u ? SceneWarm::NextFrame : SceneWarm::Now;
    drawnScene_ = scene.SkyState().generation;
  } else if (sceneWarm_ == SceneWarm::NextFrame && warming_ == Warming::No) {
    sceneWarm_ = SceneWarm::Now;
  }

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
  float aside = Aside(scene, width, height);
  view_ = Frame(width, height, cam, scene.safe, aside, asideMix_);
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
  // The lit passes read the map in its own terms, 0..1 every way; without shadows every point gets
  // a depth of 0, which every texel passes.
  glm::mat4 toMap = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)), glm::vec3(0.5f));
  glm::mat4 shadowMat = shadows ? toMap * lightMat : glm::mat4(glm::vec4(0), glm::vec4(0), glm::vec4(0), glm::vec4(0.5f, 0.5f, 0, 1));

  // Models whose component is gone (a collected ball) free their buffers.
  auto freeUnseen = [&] {
    for (auto it = models_.begin(); it != models_.end();) {
      if (it->second.seen != frame_) {
        for (Part& part : it->second.parts) FreePart(part);
        it = models_.erase(it);
      } else {
        ++it;
      }
    }
  };
  // The 2D layer is laid out first, without drawing: whether it or the scene changed decides whether
  // the frame is drawn at all. A screen where nothing moves is then not drawn again.
  ui_.Begin(glm::vec2(width, height));
  DrawScreenElements(scene);
  if (overlays) overlays->Draw(ui_);
  bool layerChanged = !ui_.SameAsKept() || layerW_ != width || layerH_ != height;
  SceneSignature(width, height, framebuffer, shadows);
  // Particles move while they live, and the frame after the last of them is gone erases them.
  bool live = particles_.Live() > 0 || particlesShown_;
  bool moved = !drawnValid_ || live || signature_ != drawnSignature_;
  // The software path keeps the scene's picture in its own memory and redraws only the part that
  // changed; there a frame drawn for a model alone is as cheap as a still screen's, so the stars
  // twinkle at a still screen's pace.
  bool partial = readBack_ && sceneTex_ && samples_ == 0 && skyFullFbo_;
  // What every pixel depends on: the size, the view, the light, the models' count; or the text layer.
  bool whole = !drawnValid_ || live || layerChanged || signature_.size() != drawnSignature_.size() ||
               std::memcmp(signature_.data(), drawnSignature_.data(), signatureHead_) != 0;
  bool skyPaints = PlanSky(scene.SkyState(), sw, sh, partial ? whole : moved || layerChanged);
  stillFrames_ = moved || layerChanged ? 0 : stillFrames_ + 1;
  if (!moved && !skyPaints && !layerChanged) {
    // Drawn ahead one a frame, the programs build the compiler's library once for them all.
    if (stillFrames_ >= kStillBeforeWarming && !WarmAhead()) GiveCompilerBack();
    freeUnseen();
    return false;
  }
  // Three shadow-map texels: the reach of its filtered edge.
  if (partial) {
    PlanRegion(sw, sh, whole, viewProj, lightMat, 6.0f * reach / float(shadowSize_));
  } else {
    region_ = damage::Region({0, 0, sw, sh}), shadowRegion_ = {0, 0, shadowSize_, shadowSize_};
    damage_.Invalidate(), shadowDamage_.Invalidate();
  }
  shown_ = keepsTarget_ ? region_.Times(factor, {width, height}) : damage::Region({0, 0, width, height});
  std::swap(signature_, drawnSignature_);
  if (region_.Empty()) {
    // What changed is off the screen; the shadow map, not drawn, no longer matches its plan.
    drawnValid_ = true;
    shadowDamage_.Invalidate();
    freeUnseen();
    return false;
  }
  drawnValid_ = true;
  particlesShown_ = particles_.Live() > 0;
  LinkFramePrograms(shadows && warming_ == Warming::No);
  auto effectKind = [](const view::EffectEntry& e) { return e.look->preset == EffectLook::Preset::Sparkles ? 1 : 0; };
  bool warmScene = sceneWarm_ == SceneWarm::Now;
  unsigned ownSky = keepsCompiles_ ? SkyParts(sky) : SkyFor(SkyParts(sky));
  if (warmScene) {
    sceneWarm_ = SceneWarm::Done;
    for (const view::EffectEntry& e : scene.Effects()) particlePrograms_[size_t(effectKind(e))].LinkBeforeUse();
    const gl::Shader& own = SkyProgram(ownSky);
    if (own && !own.Linked()) own.LinkBeforeUse();
  }
  GiveCompilerBack();
  if (warmScene) {
    for (const view::EffectEntry& e : scene.Effects()) WarmParticles(effectKind(e));
    WarmSky(ownSky);
  }

  // Where the sky is scaled up in our memory, which waits for its paint, it is painted first: the
  // rasteriser's threads paint it while this one sets up the shadow map.
  bool skyFirst = readBack_ && skyFullFbo_ && warming_ == Warming::No;
  if (skyFirst) DrawSky(scene.SkyState(), sw, sh, SkyStep::Paint);
  if (shadows && !shadowRegion_.Empty() && warming_ == Warming::No) {
    const damage::Box& s = shadowRegion_;
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glEnable(GL_SCISSOR_TEST);
    glScissor(s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0);
    if (partial && s != damage::Box{0, 0, shadowSize_, shadowSize_}) ClearDepthPart(s, shadowFbo_);
    else glClear(GL_DEPTH_BUFFER_BIT);
    // Casters stay off the border ring.
    damage::Box inner{std::max(s.x0, 1), std::max(s.y0, 1), std::min(s.x1, shadowSize_ - 1), std::min(s.y1, shadowSize_ - 1)};
    glScissor(inner.x0, inner.y0, std::max(0, inner.x1 - inner.x0), std::max(0, inner.y1 - inner.y0));
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    DrawItems(depthProgram_, true, lightMat, lightMat);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);
  }

  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  // The sky goes first, copied without a depth test: testing depth behind the models cost a
  // software rasteriser several times more.
  if (warming_ == Warming::No) {
    DrawSky(scene.SkyState(), sw, sh, skyFirst ? SkyStep::ScaleUp : SkyStep::Both);
    if (skyFullFbo_) {
      // From the sky kept at the scene's size: a same-sized copy, made as a plain memory copy.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, skyFullFbo_);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, msaaFbo_);
      for (const damage::Box& r : region_)
        glBlitFramebuffer(r.x0, r.y0, r.x1, r.y1, r.x0, r.y0, r.x1, r.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
      DrawCopy(skyTex_);
    }
  }
  // A software rasteriser starts on a pass only once it is flushed: handed over in pieces, the sky
  // and then the balls are shaded on its threads while this one is still binning the rest.
  if (software_) glFlush();
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glViewport(0, 0, sw, sh);
  // Outside the region the scene keeps the last frame's pixels; inside, every pass draws what a
  // whole frame would, pixel for pixel.
  glEnable(GL_SCISSOR_TEST);
  for (const damage::Box& r : region_) {
    glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    if (partial && r != damage::Box{0, 0, sw, sh}) ClearDepthPart(r, msaaFbo_);
    else glClear(GL_DEPTH_BUFFER_BIT);
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  lightDir_ = L;
  ambTop_ = light_->hasAmbient ? Linear(light_->ambient) : Hex(sky.ambientTop) * 0.55f;
  ambBottom_ = light_->hasAmbient ? Linear(light_->ambient) * 0.7f : Hex(sky.ambientBottom) * 0.45f;
  for (const gl::Shader* q : {&litInstanced_, &litProgram_, &litTraced_, &litTracedPlain_, &litVertex_, &litVertexBare_}) {
    if (!q->Linked()) continue;  // one linked later in the frame gets its light then (UseLit)
    q->Use();
    SetLight(*q);
  }
  const gl::Shader& p = litProgram_;
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glActiveTexture(GL_TEXTURE0);
  if (warming_ != Warming::Layer) {
    // Each box of the region is drawn by passes of its own: what lies outside it costs a draw's
    // setup there, not its pixels.
    for (const damage::Box& r : region_) {
      glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
      DrawItems(p, false, viewProj, shadowMat);
      DrawParticles(view_);
    }
  }
  glDisable(GL_SCISSOR_TEST);

  if (warming_ == Warming::Models) layerChanged = false, layerCover_.clear();
  // Rendered before the scene goes out, which lays it over the scene on the way where it travels
  // through our memory.
  if (layerChanged) RenderLayer(width, height);
  damage::Region layerClip = warming_ == Warming::No ? shown_ : damage::Region{};

  // Resolve the samples (or scale the smaller scene up) onto the target; text and panels go on top
  // at its full resolution.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
  if (samples_ > 0) {
    // Samples resolve only into an identical format; the window's may differ, so resolve first.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
  }
  drewIntoMemory_ = false;
  if (readBack_ && sceneTex_ && samples_ == 0) {
    CopyOut(factor, width, height, framebuffer, !layerClip.Empty());
    layerClip = {};
  } else if (scale < 1 && sceneTex_ && samples_ == 0) {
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
  for (const damage::Box& clip : layerClip) DrawLayer(clip);
  glDisable(GL_BLEND);
  GiveCompilerBack();  // should a draw have linked one after all
  freeUnseen();
  return true;
}

void Renderer::WarmUp(const view::Scene& scene, int width, int height, GLuint framebuffer) {
  warming_ = Warming::Models;
  Draw(scene, width, height, framebuffer);
  Invalidate();
  warming_ = Warming::Layer;
  Draw(scene, width, height, framebuffer);
  warming_ = Warming::No;
  // Parts of the shadow map and of the scene's depth are cleared by copies later: nothing to compile.
}

void Renderer::ClearDepthPart(const damage::Box& r, GLuint fbo) {
  // A software rasteriser clears a part of a depth buffer by drawing over it, shading every pixel
  // (and compiling that draw the first time: a hitch on the second frame of a cold start, for the
  // shadow map); from a buffer cleared once that part is a plain memory copy. The cleared buffer is
  // a band of the scene's width, copied as often as the part needs: a whole scene's worth would
  // hold as much memory as the scene's own depth.
  int rows = std::clamp(kCopyBandBytes / 4 / std::max(width_, 1), 1, height_);
  if (farW_ != width_ || farH_ != rows) {
    if (!farFbo_) glGenFramebuffers(1, &farFbo_), glGenRenderbuffers(1, &farDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, farDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, rows);
    glBindFramebuffer(GL_FRAMEBUFFER, farFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, farDepth_);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    farW_ = width_, farH_ = rows;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, farFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  for (int y = r.y0; y < r.y1; y += rows)
    for (int x = r.x0; x < r.x1; x += farW_) {
      int n = std::min(rows, r.y1 - y), m = std::min(farW_, r.x1 - x);
      glBlitFramebuffer(0, 0, m, n, x, y, x + m, y + n, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

bool Renderer::WarmParticles(int kind) {
  // In the state it is drawn in, over no pixels: a draw that covers nothing still has the program's
  // code made for that state.
  if (particleDrawn_[size_t(kind)]) return false;
  particleDrawn_[size_t(kind)] = true;
  const gl::Shader& program = particlePrograms_[size_t(kind)];
  program.Use();
  if (!program.Linked()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 0, 0);
  glDepthFunc(GL_LESS);
  ParticleState(kind);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
  fx::Pool::Vertex none[3] = {};
  if (particleCapacity_ < 3) {
    // The buffer's storage proper comes with the first burst.
    particleCapacity_ = 3;
    glBufferData(GL_ARRAY_BUFFER, sizeof(none), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(none), none);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_BLEND);
  LeaveWarmed();
  return true;
}

bool Renderer::WarmSky(unsigned parts) {
  if (skyDrawn_[parts]) return false;
  skyDrawn_[parts] = true;
  PaintSky(SkyProgram(parts), 0, 0);
  LeaveWarmed();
  return true;
}

void Renderer::LeaveWarmed() {
  // As a frame that drew nothing leaves it.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, target_);
  glViewport(0, 0, targetW_, targetH_);
}

bool Renderer::WarmAhead() {
  // The scene's own sky first, should another program be drawing it; then what a win or a later
  // scene may draw.
  if (WarmSky(SkyParts(kSkyPresets[size_t(skyPreset_)]))) return true;
  for (int kind = 0; kind < 2; ++kind)
    if (WarmParticles(kind)) return true;
  for (const SkyPreset& preset : kSkyPresets)
    if (WarmSky(SkyParts(preset))) return true;
  return false;
}

bool Renderer::OwnSkyDrawn() const { return skyDrawn_[SkyParts(kSkyPresets[size_t(skyPreset_)])]; }

bool Renderer::WarmedAhead() const {
  if (!particleDrawn_[0] || !particleDrawn_[1]) return false;
  for (const SkyPreset& preset : kSkyPresets)
    if (!skyDrawn_[SkyParts(preset)]) return false;
  return true;
}

void Renderer::CopyOut(int factor, int width, int height, GLuint framebuffer, bool withLayer) {
  // A software rasteriser runs any scaled or window-bound copy as a shader over every pixel (the
  // window's rows run top-down, an offscreen target's bottom-up, so even a same-sized copy is
  // flipped). Here the scene is read back, each pixel repeated `factor` times, rows stored upside
  // down, and copied out flipped: the flips cancel and the driver copies memory.
  // Only the region travels, in bands of a few hundred kilobytes from the bottom up, each band's
  // scene rows read and scaled in small buffers: whole-frame ones would be two more window-sized
  // buffers at start-up's peak. A target that keeps its picture takes each band as it is made, so
  // the output texture is one band; one drawn whole each frame gets it all from a texture that
  // keeps the whole picture. The 2D layer is laid over each band here, where it is in our memory: the
  // rasteriser's blend of it over the target cost it ten times as much.
  // Pixels in our memory for a target (a window shown from there) take each band where it belongs:
  // no texture, no upload and no copy.
  int band = std::max(factor, (kCopyBandBytes / 4 / std::max(width, 1)) / factor * factor);  // output rows
  band = std::min(band, (height + factor - 1) / factor * factor);  // a small window's whole height
  const bool memory = memory_.pixels && memory_.width == width && memory_.height == height;
  drewIntoMemory_ = memory;
  int texH = keepsTarget_ ? std::min(band, height) : height;
  if (!memory && (outW_ != width || outH_ != texH)) {
    if (!outTex_) glGenTextures(1, &outTex_), glGenFramebuffers(1, &outFbo_);
    glBindTexture(GL_TEXTURE_2D, outTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, kBgra, width, texH, 0, kBgra, GL_UNSIGNED_BYTE, nullptr);
    gl::Sampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, outFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outTex_, 0);
    outW_ = width, outH_ = texH;
  }
  glBindTexture(GL_TEXTURE_2D, outTex_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (const damage::Box& r : region_) {
    damage::Box o = r.Times(factor, {width, height});
    int rw = r.x1 - r.x0, ow = o.x1 - o.x0, oh = o.y1 - o.y0;
    sceneBand_.resize(size_t(rw) * size_t((band + factor - 1) / factor));
    if (!memory) outBand_.resize(size_t(ow) * size_t(band));
    int top = height - o.y1;  // the box's first row in the output, whose rows run top-down
    for (int below = 0; below < oh; below += band) {
      // Output rows [r0, r1) of the region, counted from its top; the band's lowest starts a scene row.
      int r1 = oh - below, r0 = std::max(0, r1 - band);
      int from = below / factor, rows = std::min(r.y1 - r.y0 - from, (r1 - r0 + factor - 1) / factor);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
      glReadPixels(r.x0, r.y0 + from, rw, rows, kBgra, GL_UNSIGNED_BYTE, sceneBand_.data());
      uint32_t* out = memory ? memory_.pixels + size_t(top + r0) * size_t(memory_.stride) + size_t(o.x0) : outBand_.data();
      int stride = memory ? memory_.stride : ow;
      ScaleRows(sceneBand_.data(), rw, rw, rows, factor, out, stride, ow, r1 - r0);
      if (withLayer && !layerCover_.empty()) LayerOver({o.x0, height - top - r1, o.x1, height - top - r0}, out, stride);
      if (memory) continue;
      int at = keepsTarget_ ? 0 : top + r0;  // the band's first row in the texture
      glTexSubImage2D(GL_TEXTURE_2D, 0, o.x0, at, ow, r1 - r0, kBgra, GL_UNSIGNED_BYTE, outBand_.data());
      if (keepsTarget_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, outFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glBlitFramebuffer(o.x0, r1 - r0, o.x1, 0, o.x0, height - top - r1, o.x1, height - top - r0, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
      }
    }
  }
  if (keepsTarget_ || memory) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, outFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glBlitFramebuffer(0, height, width, 0, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void Renderer::ScaleRows(const uint32_t* src, int srcStride, int sw, int sh, int factor, uint32_t* dst, int dstStride,
                         int width, int height) {
  // Output row r is the picture's row height-1-r from the bottom, scene row (height-1-r)/factor.
  int done = -1;  // the scene row the previous output row came from
  for (int r = 0; r < height; ++r) {
    int from = std::min(sh - 1, (height - 1 - r) / factor);
    uint32_t* out = dst + size_t(r) * size_t(dstStride);
    if (from == done) {
      std::memcpy(out, out - dstStride, size_t(width) * 4);
      continue;
    }
    done = from;
    const uint32_t* in = src + size_t(from) * size_t(srcStride);
    int x = 0;
    if (factor == 2) {
      // The loop the whole frame's pixels go through: four in, eight out at a time where it can.
      int n = std::min(sw, width / 2), i = 0;
#if defined(__SSE2__)
      for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4), _mm_unpackhi_epi32(v, v));
      }
#endif
      for (; i < n; ++i) {
        uint64_t pair = in[i] | (uint64_t(in[i]) << 32);
        std::memcpy(out + 2 * i, &pair, 8);
      }
      x = 2 * std::min(sw, width / 2);
    } else if (factor == 1) {
      x = std::min(sw, width);
      std::memcpy(out, in, size_t(x) * 4);
    }
    for (; x < width; ++x) out[x] = in[std::min(sw - 1, x / factor)];
  }
}

void Renderer::DrawInto(uint32_t* pixels, int stride, int width, int height) {
  Memory m = pixels && DrawsIntoMemory() ? Memory{pixels, stride, width, height} : Memory{};
  if (m == memory_) return;
  memory_ = m;
  // What the new pixels hold is not the last frame.
  drawnValid_ = false;
  damage_.Invalidate();
}

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
  if (!msaaFbo_) return false;
  if (drewIntoMemory_ && memory_.pixels) {
    w = memory_.width, h = memory_.height;
    rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
      const uint32_t* row = memory_.pixels + size_t(y) * size_t(memory_.stride);
      uint8_t* out = rgba.data() + size_t(y) * size_t(w) * 4;
      // BGRA to RGBA; the window shows no alpha, as a GL target without one reads back opaque.
      for (int x = 0; x < w; ++x, out += 4) {
        uint32_t p = row[x];
        out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p), out[3] = 255;
      }
    }
    return true;
  }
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
