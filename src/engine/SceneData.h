#pragma once
// The plain data a scene is made of, shared by the scene files and the runtime: an object's
// transform and the sky material.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vx::engine {

struct Transform {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
};

/// The transform as a matrix: translate, then rotate, then scale. The scene checks and the runtime
/// share it so a shape checked at load is the shape that is built.
inline glm::mat4 LocalMatrix(const Transform& t) {
  glm::mat4 m = glm::mat4_cast(t.rotation);
  m[0] *= t.scale.x;
  m[1] *= t.scale.y;
  m[2] *= t.scale.z;
  m[3] = glm::vec4(t.position, 1.0f);
  return m;
}

/// A material by preset name with its float properties (the sky's "_Rotation").
struct Material {
  std::string name;
  std::vector<std::pair<std::string, float>> floats;
  float* Float(std::string_view n) {
    for (auto& [k, v] : floats)
      if (k == n) return &v;
    return nullptr;
  }
};

}  // namespace vx::engine
