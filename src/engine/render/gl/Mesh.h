#pragma once
// Meshes made by code: bevelled prisms from convex outlines (boxes, polygons, discs), walls along edge
// chains and spheres. Built on the CPU once, when a scene's model is first drawn.
#include <vector>

#include <glm/glm.hpp>

namespace vx::engine::mesh {

struct Vertex {
  glm::vec3 position;
  glm::vec3 normal;
  float occlusion;  // 1 open, lower where a surface meets the back of the wall
};

struct Builder {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  int bevelSteps = 3;  // flat strips across each rounded edge

  /// A prism of the convex outline `pts` (counter-clockwise, in the xy plane) from z = -depth/2 to
  /// +depth/2, with its front edges rounded by `bevel`; `at` maps the outline into the mesh frame.
  void Prism(const std::vector<glm::vec2>& pts, float depth, float bevel, const glm::mat3& at = glm::mat3(1.0f),
             float z = 0);
  /// A wall of `thickness` along the chain, with round joints.
  void Chain(const std::vector<glm::vec2>& pts, bool loop, float thickness, float depth, float bevel);
  void Sphere(glm::vec3 center, float radius, int slices = 28, int stacks = 18);
  void Box(glm::vec3 center, glm::vec3 size, float bevel);
  void Disc(glm::vec2 center, float radius, float depth, float bevel, float z = 0);
};

/// A regular polygon approximating a circle, counter-clockwise.
std::vector<glm::vec2> Circle(glm::vec2 center, float radius, int sides);

}  // namespace vx::engine::mesh
