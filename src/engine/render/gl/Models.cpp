// The meshes of the scene's models: built once from a model's look and the outlines physics
// published, one part a body, and placed each frame where the physics has them.
#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

namespace vx::engine {

namespace {

// The rotation applies first, about the body's own origin, and then the move to p.
glm::mat4 PoseMatrix(glm::vec2 p, float angle) {
  return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(p, 0)), angle, glm::vec3(0, 0, 1));
}

// The remainder brings the difference within half a turn, so the blend goes the short way: from
// 3.1 to -3.1 it turns by about 0.08, not back by 6.2.
float LerpAngle(float a, float b, float t) {
  float d = std::remainder(b - a, 2 * std::numbers::pi_v<float>);
  return a + d * t;
}

}  // namespace

void Renderer::Upload(const mesh::Builder& b, GLuint& vao, GLuint& vbo, GLuint& ibo, GLsizei& count) {
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ibo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.vertices.size() * sizeof(mesh::Vertex)), b.vertices.data(), GL_STATIC_DRAW);
  // The vertex array records this binding, so the index buffer must be bound while the array is,
  // and the array released before anything else binds one.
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

void Renderer::FreePart(Part& p) {
  if (p.vao) glDeleteVertexArrays(1, &p.vao);
  if (p.vbo) glDeleteBuffers(1, &p.vbo);
  if (p.ibo) glDeleteBuffers(1, &p.ibo);
  // Zeroed handles make a second call harmless.
  p.vao = p.vbo = p.ibo = 0;
}

void Renderer::BuildModel(const view::Scene& scene, const view::ModelEntry& entry, CachedModel& out) {
  const ModelLook& m = *entry.look;
  // The old parts own GL objects that clearing the list would not free.
  for (Part& p : out.parts) FreePart(p);
  out.parts.clear();
  out.shapesRevision = entry.shapesRevision;
  // Turns what the builder holds into one part, measured and uploaded, then empties the builder.
  // An empty builder adds no part.
  auto finish = [&](Part p) {
    if (!builder_.vertices.empty()) {
      glm::vec2 lo(1e9f), hi(-1e9f);
      p.depthMin = 1e9f, p.depthMax = -1e9f;
      for (auto& v : builder_.vertices) {
        lo = glm::min(lo, glm::vec2(v.position)), hi = glm::max(hi, glm::vec2(v.position));
        p.depthMin = std::min(p.depthMin, v.position.z), p.depthMax = std::max(p.depthMax, v.position.z);
        // Distance from the origin in the plane, which holds at any angle: Frame takes it as the
        // radius of a kinematic body's turning circle.
        p.reach = std::max(p.reach, glm::length(glm::vec2(v.position)));
      }
      p.boundsMin = lo, p.boundsMax = hi;
      Upload(builder_, p.vao, p.vbo, p.ibo, p.count);
      out.parts.push_back(p);
    }
    builder_.vertices.clear();
    builder_.indices.clear();
  };
  // Uploads nothing: the matrix sizes and places a unit sphere. A centre at (3,4) with radius 1
  // has a reach of 6.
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
    // The body serves only for smoothing here; onBody is not set, so PartMatrix starts from the
    // object's world matrix.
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
    // A shape that cannot be found, or whose body cannot, is passed over.
    if (!body) continue;
    bool done = false;
    // A body is built at its first shape and skipped at later ones. For shapes on bodies A, B, A,
    // the first pass takes both of A's, the second B's, and the third finds A done.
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
            // Left to Auto, a circle on a dynamic body becomes a ball and on any other body a flat
            // disc.
            bool asSphere = m.circles == ModelLook::Circles::Sphere || (m.circles == ModelLook::Circles::Auto && dynamic);
            // Adds a part of its own beside the body's shared mesh, so one body may have several
            // parts, all carrying the same body id.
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
    // Adds nothing if all the body's outlines became spheres.
    finish(p);
  }
}

// Gives the matrix that places a part for drawing, with alpha running from the previous physics
// state at 0 to the current one at 1. Without a body nothing is smoothed.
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
  // These vertices are in the body's own frame, so its pose alone places them.
  if (p.onBody) return smooth * p.local;
  glm::mat4 world = m.world * p.local;
  // Takes the object out of the body's current pose and puts it into the smoothed one, keeping its
  // offset. If the body went from x = 0 to 2 and alpha is 0.5, an object at x = 5 is drawn at 1 +
  // (5 - 2) = 4.
  return body ? smooth * glm::inverse(current) * world : world;
}

}  // namespace vx::engine
