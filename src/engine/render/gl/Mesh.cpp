/*
 * Builds triangle meshes on the CPU by appending to a Builder's vertex and index lists. Prism does
 * the main work: Box and Disc hand it an outline, and Chain lays one prism along each segment and
 * a disc on each point, while Sphere writes its own grid. Indices are offset by the vertices
 * already present, so several shapes can share one mesh, and emptying the lists between meshes is
 * left to the caller. Triangles wind counter-clockwise seen from outside.
 */
#include "engine/render/gl/Mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx::engine::mesh {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Shoelace sum, positive for a counter-clockwise outline: the unit square from (0,0) by way of
// (1,0) sums to 2 and gives 1.
float SignedArea(const std::vector<glm::vec2>& p) {
  float a = 0;
  for (size_t i = 0; i < p.size(); ++i) a += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
  return a * 0.5f;
}
}  // namespace

std::vector<glm::vec2> Circle(glm::vec2 c, float r, int sides) {
  std::vector<glm::vec2> out(static_cast<size_t>(sides));
  for (int i = 0; i < sides; ++i) {
    float a = 2 * kPi * float(i) / float(sides);
    out[size_t(i)] = c + r * glm::vec2(std::cos(a), std::sin(a));
  }
  return out;
}

void Builder::Prism(const std::vector<glm::vec2>& in, float depth, float bevel, const glm::mat3& at, float z0) {
  if (in.size() < 3) return;
  std::vector<glm::vec2> pts(in.size());
  for (size_t i = 0; i < in.size(); ++i) pts[i] = glm::vec2(at * glm::vec3(in[i], 1));
  // A mirroring `at` turns the outline clockwise, which would point the normals below inward.
  if (SignedArea(pts) < 0) std::reverse(pts.begin(), pts.end());
  size_t n = pts.size();
  // Outward edge normals, and the miter at each corner so inset edges stay parallel.
  std::vector<glm::vec2> normal(n), miter(n);
  float minEdge = 1e9f;
  for (size_t i = 0; i < n; ++i) {
    glm::vec2 e = pts[(i + 1) % n] - pts[i];
    minEdge = std::min(minEdge, glm::length(e));
    // For a counter-clockwise outline the outside lies to the right of each edge. Coincident
    // points get an arbitrary normal, as normalising a zero length would give NaN.
    normal[i] = glm::length(e) > 1e-9f ? glm::normalize(glm::vec2(e.y, -e.x)) : glm::vec2(0, 1);
  }
  // Keep the bevel inside the outline: a rough inradius bound from the shortest edge and the depth.
  float area = std::abs(SignedArea(pts)), perimeter = 0;
  for (size_t i = 0; i < n; ++i) perimeter += glm::distance(pts[i], pts[(i + 1) % n]);
  // Area over perimeter never exceeds a convex outline's inradius. A unit square 0.4 deep asked
  // for a bevel of 0.3 gets min(0.3, 0.225, 0.18) = 0.18.
  float b = std::min({bevel, 0.9f * area / std::max(perimeter, 1e-6f), depth * 0.45f});
  b = std::max(b, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    glm::vec2 a = normal[(i + n - 1) % n], c = normal[i];
    float d = 1 + glm::dot(a, c);
    // Scaled so that a step of b along the miter moves both edges in by b: normals (0,-1) and
    // (1,0) give (1,-1). Where the edges nearly double back the divisor nears 0 and the corner
    // would spike, so one normal is used.
    miter[i] = d > 0.05f ? (a + c) / d : c;
  }
  float front = z0 + depth * 0.5f, back = z0 - depth * 0.5f;
  // Front face, inset by the bevel.
  uint32_t base = uint32_t(vertices.size());
  for (size_t i = 0; i < n; ++i) vertices.push_back({{pts[i] - miter[i] * b, front}, {0, 0, 1}, 1.0f});
  // A fan from the first corner, which covers the outline properly only if it is convex.
  for (size_t i = 1; i + 1 < n; ++i) indices.insert(indices.end(), {base, base + uint32_t(i), base + uint32_t(i + 1)});
  // Each edge: the rounded bevel, then the flat side down to the back.
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    // Every edge has vertices of its own, so the normals of neighbouring walls are not blended at
    // a corner.
    uint32_t first = uint32_t(vertices.size());
    int rings = 0;
    int steps = std::max(1, bevelSteps);
    // With 3 bevel steps k runs from 0 to 4: four rings round the quarter circle and a fifth at
    // the back, so 10 vertices and 8 triangles an edge.
    for (int k = 0; k <= steps + 1; ++k) {
      float t = k <= steps ? float(k) / float(steps) * kPi * 0.5f : kPi * 0.5f;
      float out = b * std::sin(t), z = k <= steps ? front - b + b * std::cos(t) : back;
      glm::vec3 nrm = glm::normalize(glm::vec3(normal[i] * std::sin(t), std::cos(t)));
      if (b <= 0 && k == 0) nrm = glm::vec3(normal[i], 0);
      // Darken toward the back: the wall meets the shadowed space behind it.
      float occ = k <= steps ? 1.0f : 0.55f;
      vertices.push_back({{pts[i] - miter[i] * (b - out), z}, nrm, occ});
      vertices.push_back({{pts[j] - miter[j] * (b - out), z}, nrm, occ});
      ++rings;
    }
    for (int k = 0; k + 1 < rings; ++k) {
      uint32_t a = first + uint32_t(2 * k), c = a + 2;
      // Counter-clockwise seen from outside, as the front face: the side of a wall faces out.
      indices.insert(indices.end(), {a, c + 1, a + 1, a, c, c + 1});
    }
  }
}

void Builder::Chain(const std::vector<glm::vec2>& pts, bool loop, float thickness, float depth, float bevel) {
  size_t segments = loop ? pts.size() : pts.size() - 1;
  float h = thickness * 0.5f;
  for (size_t i = 0; i < segments; ++i) {
    glm::vec2 a = pts[i], c = pts[(i + 1) % pts.size()];
    glm::vec2 d = c - a;
    float len = glm::length(d);
    // Coincident points have no direction to divide by; the joint below still covers them.
    if (len < 1e-6f) continue;
    glm::vec2 n = glm::vec2(-d.y, d.x) / len * h;
    Prism({a - n, c - n, c + n, a + n}, depth, std::min(bevel, h * 0.9f));
  }
  // Round joints hide the seams between segments.
  for (size_t i = 0; i < pts.size(); ++i) Disc(pts[i], h, depth, std::min(bevel, h * 0.9f));
}

void Builder::Sphere(glm::vec3 c, float r, int slices, int stacks) {
  uint32_t base = uint32_t(vertices.size());
  for (int s = 0; s <= stacks; ++s) {
    float v = float(s) / float(stacks) * kPi;
    // The last column repeats the first, so each row holds slices + 1 vertices, the stride used
    // for the indices.
    for (int l = 0; l <= slices; ++l) {
      float u = float(l) / float(slices) * 2 * kPi;
      glm::vec3 n(std::sin(v) * std::cos(u), std::cos(v), std::sin(v) * std::sin(u));
      vertices.push_back({c + n * r, n, 1.0f});
    }
  }
  uint32_t row = uint32_t(slices + 1);
  for (int s = 0; s < stacks; ++s)
    for (int l = 0; l < slices; ++l) {
      uint32_t a = base + uint32_t(s) * row + uint32_t(l), b = a + row;
      indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
}

void Builder::Box(glm::vec3 c, glm::vec3 size, float bevel) {
  glm::vec2 h(size.x * 0.5f, size.y * 0.5f);
  glm::vec2 p(c.x, c.y);
  Prism({p + glm::vec2(-h.x, -h.y), p + glm::vec2(h.x, -h.y), p + glm::vec2(h.x, h.y), p + glm::vec2(-h.x, h.y)},
        size.z, bevel, glm::mat3(1.0f), c.z);
}

void Builder::Disc(glm::vec2 c, float r, float depth, float bevel, float z) {
  // Larger discs get more sides, within limits: radius 0.25 gives 20, 0.5 gives 30 and 1 gives 48.
  int sides = std::clamp(int(r * 60), 20, 48);
  Prism(Circle(c, r, sides), depth, bevel, glm::mat3(1.0f), z);
}

}  // namespace vx::engine::mesh
