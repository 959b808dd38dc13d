// The meshes made by code: the renderer draws them one-sided where it may, which is sound only when
// every triangle is wound counter-clockwise seen from outside, the way its vertices' normals point.
#include <gtest/gtest.h>

#include <functional>
#include <string>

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

}  // namespace vx::test
