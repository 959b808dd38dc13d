#pragma once
// A linked GL program with its uniforms' locations, looked up once at link time: drawing sets them
// by name without asking the driver where they are.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/render/gl/Gl.h"

namespace vx::engine::gl {

/// Every uniform the renderer sets, in any of its programs.
enum class U : uint8_t {
  ViewProj, Light, Model, Color, Gloss, Emissive, Pattern, ToLight, LightColor, AmbTop, AmbBottom, Eye, Texel, Shadow,
  Facing, Tan, Yaw, Exposure, Time, Top, Horizon, Bottom, SunDir, Sun, SunSize, Cloud, Coverage, CloudAlpha, Stars, Aurora, Noise, Image, Count
};

/// Programs this thread has linked so far: one linked since the shader compiler was given back has
/// built its library of built-in functions again.
unsigned LinksOnThisThread();

class Shader {
 public:
  Shader() = default;
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;
  ~Shader();
  /// Compiles and links; false (with the driver's log in `error`) when either stage fails.
  bool Link(const char* name, const char* vertex, const char* fragment, std::string& error);
  /// Keeps the sources and links at the first Use. A software rasteriser keeps a megabyte or two
  /// of compiled state for every linked program, so a program no screen of a start-up draws is
  /// worth not linking then. A failed link is said once on standard error and draws nothing.
  void LinkWhenUsed(const char* name, std::string vertex, std::string fragment);
  /// Links now what waits for its first use; false (with the driver's log in `error`) when that fails.
  bool LinkNow(std::string& error) const;
  GLuint Id() const { return id_; }
  /// Whether this path has the program, linked or waiting for its first use.
  explicit operator bool() const { return id_ != 0 || pending_; }
  bool Linked() const { return id_ != 0; }
  void Use() const {
    LinkBeforeUse();
    glUseProgram(id_);
  }
  /// Links now what waits for its first use, said on standard error as at that use if it fails.
  void LinkBeforeUse() const {
    if (pending_) LinkPending();
  }

  // On the program in use; a uniform the program lacks is ignored, as GL ignores location -1.
  void Set(U u, const glm::mat4& m) const;
  void Set(U u, glm::vec3 v) const { glUniform3f(At(u), v.x, v.y, v.z); }
  void Set(U u, glm::vec2 v) const { glUniform2f(At(u), v.x, v.y); }
  void Set(U u, float v) const { glUniform1f(At(u), v); }
  void Set(U u, int v) const { glUniform1i(At(u), v); }

 private:
  struct Sources {
    std::string name, vertex, fragment;
  };
  GLint At(U u) const { return at_[size_t(u)]; }
  void LinkPending() const;
  // Linking on first use is not a change the caller sees: a program is used through const references.
  mutable GLuint id_ = 0;
  mutable std::array<GLint, size_t(U::Count)> at_{};
  mutable std::unique_ptr<Sources> pending_;
};

}  // namespace vx::engine::gl
