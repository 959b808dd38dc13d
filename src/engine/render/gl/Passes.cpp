// The passes over the scene's items (models and balls, into the shadow map and into the scene), the
// particles, and the scene's texts and buttons.
#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/view/Sky.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vx::engine {

using gl::Linear;

namespace {

void SetMaterial(const gl::Shader& p, const SurfaceMaterial& m) {
  p.Set(gl::U::Color, Linear(m.color));
  p.Set(gl::U::Gloss, m.finish == SurfaceMaterial::Finish::Glossy ? 1.0f : 0.0f);
  p.Set(gl::U::Emissive, m.emissive);
  p.Set(gl::U::Pattern, int(m.pattern));
}

}  // namespace

void Renderer::DrawItems(const gl::Shader& program, bool shadowPass, const glm::mat4& viewProj, const glm::mat4& lightMat) {
  // Balls first: they sit in front of the plate, so the depth test spares shading what they hide.
  DrawSpheres(shadowPass, viewProj, lightMat);
  if (software_ && !shadowPass) glFlush();
  // A mesh is a prism open at its back, wound counter-clockwise seen from outside. Seen from in
  // front of it (the eye, or for the shadow map the light) and not mirrored, its back-facing
  // triangles lie behind its own front ones: culled, they cost a software rasteriser nothing.
  // Otherwise (turned round, mirrored) it is drawn from both sides, as before.
  glm::vec4 viewer = shadowPass ? glm::vec4(-glm::normalize(light_->direction), 0) : glm::vec4(view_.eye, 1);
  auto facesViewer = [&](const Item& it) {
    if (glm::determinant(glm::mat3(it.world)) <= 0) return false;
    glm::vec4 local = glm::inverse(it.world) * viewer;
    return shadowPass ? local.z > 0 : local.z > it.part->depthMax;
  };
  bool culling = false;
  auto cull = [&](bool on) {
    if (on != culling) on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE), culling = on;
  };
  // Those lit at their corners go first, in a run for those drawn without the shadow read and one for
  // the rest; then the rest lit per pixel.
  enum Run { kBare, kCorners, kPixels };
  for (Run run : {kBare, kCorners, kPixels}) {
    bool corners = run != kPixels;
    if (corners && (shadowPass || !litVertex_)) continue;
    const gl::Shader& prog = run == kBare ? litVertexBare_ : corners ? litVertex_ : program;
    bool used = false;  // a program no item here needs is not used, so not linked either
    const ModelLook* last = nullptr;
    GLuint boundVao = 0;
    for (const Item& it : items_) {
      const Part& p = *it.part;
      if (p.sphere || CornerLit(*it.model, shadowPass) != corners) continue;  // balls are drawn above, all at once
      if (shadowPass && !it.model->casts) continue;
      if (corners && Unshadowed(*it.model) != (run == kBare)) continue;
      if (!used) {
        UseLit(prog);
        prog.Set(gl::U::ViewProj, viewProj);
        if (!shadowPass) prog.Set(gl::U::Light, lightMat);
        used = true;
      }
      if (!shadowPass && it.model != last) {
        const SurfaceMaterial& m = it.model->material;
        SetMaterial(prog, m);
        last = it.model;
      }
      if (p.vao != boundVao) glBindVertexArray(boundVao = p.vao);
      cull(facesViewer(it));
      prog.Set(gl::U::Model, it.world);
      glDrawElements(GL_TRIANGLES, p.count, GL_UNSIGNED_INT, nullptr);
    }
  }
  cull(false);
  glBindVertexArray(0);
}

bool Renderer::CornerLit(const ModelLook& m, bool shadowPass) const {
  return !shadowPass && litVertex_ && m.material.finish == SurfaceMaterial::Finish::Matte &&
         m.material.pattern == SurfaceMaterial::Pattern::None;
}

bool Renderer::Unshadowed(const ModelLook& m) const {
  return litVertexBare_ && m.shadowed == ModelLook::Shadowed::Full && CornerLit(m, false);
}

Renderer::Way Renderer::SphereWay(const Item& it) const {
  glm::vec3 a(it.world[0]), b(it.world[1]), c(it.world[2]);
  float r = glm::length(a);
  // Tracing needs a round sphere: a scaled-out-of-shape one keeps its mesh.
  if (traced_ && std::abs(glm::length(b) - r) <= 1e-3f * r && std::abs(glm::length(c) - r) <= 1e-3f * r)
    return Way::Traced;
  // Facets show only on a big ball: a small one on screen gets the coarse sphere.
  return r * pixelsPerMetre_ < 28.0f ? Way::LowMesh : Way::Mesh;
}

bool Renderer::MeshShadows() const {
  // A few traced balls cast their shadows from the sphere's mesh, drawn by the plate's own depth
  // program: in the map the outline is the same circle (to a fiftieth of a texel) and only points
  // inside a ball compare differently, and a first frame compiles one program fewer, the traced
  // outline's (tens of milliseconds on a software rasteriser). Many balls keep it: two triangles
  // a ball where a mesh has hundreds.
  constexpr int kMeshShadowBalls = 8;
  if (!traced_) return false;
  int balls = 0;
  for (const Item& it : items_)
    if (it.part->sphere && ++balls > kMeshShadowBalls) return false;
  return true;
}

const gl::Shader& Renderer::SphereProgram(const Item& it, Way w, bool shadowPass) const {
  bool plain = litTracedPlain_ && it.model->material.pattern == SurfaceMaterial::Pattern::None;
  return w == Way::Traced ? (shadowPass ? depthTraced_ : plain ? litTracedPlain_ : litTraced_)
                          : (shadowPass ? depthInstanced_ : litInstanced_);
}

void Renderer::LinkFramePrograms(bool shadows) {
  // Linking builds the shader compiler's library of built-in functions (about 6 MiB) again if it
  // was given back, and the rasteriser then compiles each draw's code on top of it. So what this
  // frame will draw with is linked first, and the library given back before any draw: a new
  // scene's first frame (its own sky, patterned balls, meshes lit per pixel) peaks no higher.
  auto link = [](const gl::Shader& p) {
    if (p && !p.Linked()) p.LinkBeforeUse();
  };
  if (warming_ == Warming::No) link(SkyProgram(SkyFor(SkyParts(kSkyPresets[size_t(skyPreset_)]))));
  bool meshShadows = MeshShadows();
  for (const Item& it : items_) {
    if (it.part->sphere) {
      Way w = SphereWay(it);
      link(SphereProgram(it, w, false));
      if (shadows) link(meshShadows ? depthProgram_ : SphereProgram(it, w, true));
    } else if (!CornerLit(*it.model, false)) {
      link(litProgram_);
    } else if (Unshadowed(*it.model)) {
      link(litVertexBare_);
    }
  }
  if (particles_.Live() > 0)
    for (const gl::Shader& p : particlePrograms_) link(p);
}

void Renderer::GiveCompilerBack() {
  if (gl::LinksOnThisThread() == linksGivenBack_) return;
  glReleaseShaderCompiler();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  if (afterGivenBack_) afterGivenBack_();
  linksGivenBack_ = gl::LinksOnThisThread();
}

void Renderer::DrawSpheres(bool shadowPass, const glm::mat4& viewProj, const glm::mat4& lightMat) {
  if (shadowPass && MeshShadows()) {
    // Unbiased: a ball takes no shadows here, and the bias would pull its outline in where the
    // surface turns away from the light. The shadow pass, the only caller, has the bias on.
    glDisable(GL_POLYGON_OFFSET_FILL);
    bool used = false;
    for (const Item& it : items_) {
      if (!it.part->sphere || !it.model->casts) continue;
      if (!used) {
        depthProgram_.Use();
        depthProgram_.Set(gl::U::ViewProj, viewProj);
        glBindVertexArray(sphere_.vao);
        used = true;
      }
      depthProgram_.Set(gl::U::Model, it.world);
      glDrawElements(GL_TRIANGLES, sphere_.count, GL_UNSIGNED_INT, nullptr);
    }
    glEnable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
    return;
  }
  const gl::Shader* program = nullptr;
  // One draw for each run of equal materials and way of drawing; groups are few (the balls of a
  // level share one look), so a pass over the items for each is cheap.
  for (size_t first = 0; first < items_.size(); ++first) {
    const Item& lead = items_[first];
    if (!lead.part->sphere || (shadowPass && !lead.model->casts)) continue;
    Way w = SphereWay(lead);
    auto same = [&](const Item& it) {
      const SurfaceMaterial &a = it.model->material, &b = lead.model->material;
      return it.part->sphere && SphereWay(it) == w && (!shadowPass || it.model->casts) &&
             (shadowPass || (a.color == b.color && a.finish == b.finish && a.emissive == b.emissive &&
                             a.pattern == b.pattern));
    };
    bool seenBefore = false;
    for (size_t k = 0; k < first && !seenBefore; ++k) seenBefore = same(items_[k]);
    if (seenBefore) continue;
    instances_.clear();
    for (size_t k = first; k < items_.size(); ++k)
      if (same(items_[k])) instances_.push_back(items_[k].world);
    const gl::Shader* want = &SphereProgram(lead, w, shadowPass);
    if (want != program) {
      UseLit(*(program = want));
      program->Set(gl::U::ViewProj, viewProj);
      if (!shadowPass) program->Set(gl::U::Light, lightMat);
      if (w == Way::Traced) {
        // The shadow map's discs face the light; the scene's quads face the eye.
        program->Set(gl::U::Facing, shadowPass ? -glm::normalize(light_->direction) : glm::vec3(0));
        program->Set(gl::U::Eye, view_.eye);
      }
    }
    if (!shadowPass) SetMaterial(*program, lead.model->material);
    glBindVertexArray(w == Way::Traced ? tracedVao_ : w == Way::LowMesh ? sphereLow_.vao : sphere_.vao);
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
    if (w == Way::Traced) {
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(instances_.size()));
    } else {
      const Part& mesh = w == Way::LowMesh ? sphereLow_ : sphere_;
      glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr, GLsizei(instances_.size()));
    }
  }
  glBindVertexArray(0);
}

void Renderer::ParticleState(int kind) {
  // Pieces are paper: they hide the glints behind them, and the nearer of two pieces is in front.
  // Glints add light without hiding anything, over whatever lies behind them.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(kind == 0 ? GL_TRUE : GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void Renderer::DrawParticles(const View& v) {
  if (particles_.Live() == 0) return;
  glm::vec3 right(v.view[0][0], v.view[1][0], v.view[2][0]), up(v.view[0][1], v.view[1][1], v.view[2][1]);
  size_t pieces = particles_.Emit(particleVerts_, right, up);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
  if (particleVerts_.size() > particleCapacity_) {
    // Room for twice the show that outgrew it: a software driver touches all a buffer is given, and
    // the pool's whole capacity (1.7 MiB) is many times a win's confetti.
    particleCapacity_ = std::min(fx::Pool::kCapacity * 6, std::max(particleVerts_.size(), particleCapacity_) * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleCapacity_ * sizeof(fx::Pool::Vertex)), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(particleVerts_.size() * sizeof(fx::Pool::Vertex)), particleVerts_.data());
  // Pieces and glints by programs of their own (a software rasteriser would run the glints' glow on
  // every piece too), the glints after the pieces so that the pieces' depth decides which they hide.
  size_t runs[2][2] = {{0, pieces}, {pieces, particleVerts_.size()}};
  for (int kind = 0; kind < 2; ++kind) {
    if (runs[kind][1] == runs[kind][0]) continue;
    const gl::Shader& program = particlePrograms_[size_t(kind)];
    particleDrawn_[size_t(kind)] = true;
    program.Use();
    if (!program.Linked()) continue;
    ParticleState(kind);
    program.Set(gl::U::ViewProj, v.proj * v.view);
    glDrawArrays(GL_TRIANGLES, GLint(runs[kind][0]), GLsizei(runs[kind][1] - runs[kind][0]));
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

std::string_view Renderer::Wrap(std::string_view text, const ui::TextStyle& style, float width) {
  // Into a buffer kept between frames: a still screen allocates nothing.
  wrapped_.clear();
  breaks_.Text(text, width, [&](std::string_view line) { return ui_.Measure(line, style).x; }, wrapped_);
  return wrapped_;
}

void Renderer::DrawScreenElements(const view::Scene& scene) {
  ui::Screen screen(ui_.Size(), scene.safe);
  for (const view::ScreenEntry& e : scene.Screen()) {
    if (!e.visible) continue;
    if (const TextLook* t = e.textLook) {
      float s = t->place.Scale(screen);
      ui::TextStyle style{t->place.TextSizeOn(t->size, screen) * s, glm::vec4(t->color, 1), t->bold, true, 0.05f};
      ui_.Text(e.text->Get(), AnchorPoint(t->place, screen), t->place.AlignOn(screen), style);
    } else if (const PanelLook* pn = e.panel) {
      float s = pn->place.Scale(screen);
      if (pn->fill) ui_.Dim(glm::vec4(pn->color, pn->alpha));
      else ui_.Panel(Place(pn->place, pn->size, screen), pn->radius * s, glm::vec4(pn->color, pn->alpha), 24 * s * pn->alpha);
    } else if (const ButtonLook* b = e.button) {
      float s = b->place.Scale(screen);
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
      ui::TextStyle style{b->place.TextSizeOn(b->textSize, screen) * s, glm::vec4(1, 1, 1, b->enabled ? 1.0f : 0.6f), true, true, 0};
      const std::string& label = b->LabelOn(screen);
      ui_.Text(b->WrapOn(screen) ? Wrap(label, style, face.Size().x - 2 * style.size * 0.3f) : std::string_view(label),
               face.Center(), ScreenPlace::Center, style);
    }
  }
}

}  // namespace vx::engine
