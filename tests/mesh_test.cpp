// The meshes made by code: the renderer draws them one-sided where it may, which is sound only when
// every triangle is wound counter-clockwise seen from outside, the way its vertices' normals point;
// and it draws a mesh's flat front face on its own, which must then be exactly the first indices.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/gl/Mesh.h"

namespace vx::test {

using engine::mesh::Builder;

TEST(Mesh, EveryTriangleFacesOutward) {
  struct Case {
    const char* what;
    std::function<void(Builder&)> build;
  };
  const std::vector<glm::vec2> clockwise = {{0, 0}, {0, 1}, {1, 0}};
  const Case cases[] = {
      {"box", [](Builder& b) { b.Box({0.5f, -1, -0.3f}, {2, 1, 0.4f}, 0.05f); }},
      {"box without bevel", [](Builder& b) { b.Box({0, 0, 0}, {1, 1, 1}, 0); }},
      {"disc", [](Builder& b) { b.Disc({1, 2}, 0.4f, 0.6f, 0.05f, 0.1f); }},
      {"polygon given clockwise", [&](Builder& b) { b.Prism(clockwise, 0.6f, 0.05f); }},
      {"polygon placed by a mirroring map", [&](Builder& b) { b.Prism(clockwise, 0.6f, 0.05f, glm::mat3(-1, 0, 0, 0, 1, 0, 0, 0, 1)); }},
      {"open chain", [](Builder& b) { b.Chain({{0, 0}, {2, 0}, {2, 1}}, false, 0.12f, 0.6f, 0.05f); }},
      {"closed chain", [](Builder& b) { b.Chain({{0, 0}, {0, 2}, {2, 2}, {2, 0}}, true, 0.12f, 0.6f, 0.05f); }},
  };
  for (const Case& c : cases)
    for (int steps : {1, 2, 3}) {
      Builder b;
      b.bevelSteps = steps;
      c.build(b);
      ASSERT_FALSE(b.indices.empty()) << c.what;
      int inward = 0, faces = 0;
      for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
        const auto &p = b.vertices[b.indices[i]], &q = b.vertices[b.indices[i + 1]], &r = b.vertices[b.indices[i + 2]];
        glm::vec3 n = glm::cross(q.position - p.position, r.position - p.position);
        if (glm::length(n) < 1e-9f) continue;  // a bevel of no width leaves empty strips
        ++faces;
        if (glm::dot(n, p.normal + q.normal + r.normal) <= 0) ++inward;
      }
      EXPECT_GT(faces, 0) << c.what;
      EXPECT_EQ(inward, 0) << c.what << " with " << steps << " bevel steps: " << inward << " of " << faces
                           << " triangles face inward";
    }
}

TEST(Mesh, TheFrontFaceComesFirstAndNothingElseMoves) {
  struct Case {
    const char* what;
    std::function<void(Builder&)> build;
    bool hasFront;
  };
  const Case cases[] = {
      {"box", [](Builder& b) { b.Box({0.5f, -1, -0.3f}, {2, 1, 0.4f}, 0.05f); }, true},
      {"box without bevel", [](Builder& b) { b.Box({0, 0, 0}, {1, 1, 1}, 0); }, true},
      {"closed chain, round joints", [](Builder& b) { b.Chain({{0, 0}, {0, 2}, {2, 2}, {2, 0}}, true, 0.12f, 0.6f, 0.05f); }, true},
      {"a lower prism's front is no front of the mesh",
       [](Builder& b) { b.Prism({{0, 0}, {1, 0}, {1, 1}}, 0.6f, 0.05f), b.Prism({{3, 0}, {4, 0}, {4, 1}}, 0.6f, 0.05f, glm::mat3(1), -0.2f); },
       true},
      {"a sphere has no flat front", [](Builder& b) { b.Sphere({0, 0, 0}, 1); }, false},
  };
  using Tri = std::array<uint32_t, 3>;
  auto tris = [](const Builder& b, size_t from, size_t to) {
    std::vector<Tri> out;
    for (size_t i = from; i + 2 < to; i += 3) out.push_back({b.indices[i], b.indices[i + 1], b.indices[i + 2]});
    return out;
  };
  for (const Case& c : cases) {
    Builder b;
    c.build(b);
    float top = -1e30f;
    for (const auto& v : b.vertices) top = std::max(top, v.position.z);
    auto flatTop = [&](const Tri& t) {
      for (uint32_t i : t)
        if (b.vertices[i].normal.z < 0.999f || b.vertices[i].position.z < top - 1e-5f) return false;
      return true;
    };
    std::vector<Tri> before = tris(b, 0, b.indices.size()), front, rest;
    for (const Tri& t : before) (flatTop(t) ? front : rest).push_back(t);
    size_t n = b.FrontFirst();
    EXPECT_EQ(n, front.size() * 3) << c.what;
    EXPECT_EQ(n > 0, c.hasFront) << c.what;
    EXPECT_EQ(tris(b, 0, n), front) << c.what << ": the front, in its order";
    EXPECT_EQ(tris(b, n, b.indices.size()), rest) << c.what << ": the rest, in its order";
  }
}

}  // namespace vx::test
