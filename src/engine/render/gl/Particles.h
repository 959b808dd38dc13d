#pragma once
// Every live particle of every effect in one packed pool, updated in one pass. The pool is sized once,
// at its first burst, so later bursts and frames allocate nothing.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace vx::engine::fx {

enum class Kind : uint8_t { Confetti, Sparkle, Streamer };

class Pool {
 public:
  static constexpr size_t kCapacity = 8192;

  /// Starts `count` particles of `kind` at `origin`, lasting about `duration` seconds; `seed` makes
  /// the burst repeatable.
  void Burst(Kind kind, glm::vec3 origin, int count, float duration, uint32_t seed);
  void Update(float dt);
  size_t Live() const { return live_; }

  struct Vertex {
    glm::vec3 pos;
    glm::vec4 color;  // premultiplied; alpha 0 adds light
    glm::vec2 uv;     // sparkles: -1..1 across the quad; pieces: 0
  };
  /// Writes six vertices a particle into `out` (cleared first), facing a camera with these axes:
  /// the pieces first, then the glints; returns the pieces' vertex count.
  size_t Emit(std::vector<Vertex>& out, glm::vec3 right, glm::vec3 up) const;

 private:
  void Kill(size_t i);
  size_t live_ = 0;
  // Packed arrays, one entry per live particle.
  std::vector<glm::vec3> pos_, vel_, axis_, color_;
  std::vector<glm::vec2> size_;
  std::vector<float> angle_, spin_, age_, life_, phase_;
  std::vector<Kind> kind_;
};

}  // namespace vx::engine::fx
