#pragma once
// The GL we draw with: OpenGL ES 3.0 through SDL's context (no loader), and the same GLSL ES 3.00
// shaders the web build compiles.
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

namespace vx::engine::gl {

inline constexpr GLenum kBgra = 0x80E1;  // GL_EXT_texture_format_BGRA8888

/// Compiles and links a program; on failure returns 0 and puts the driver's log in `error`.
GLuint Program(const char* name, const char* vertex, const char* fragment, std::string& error);

/// Sets the filter (both ways) and the wrap (both axes) of the texture bound to GL_TEXTURE_2D.
void Sampling(GLenum filter, GLenum wrap);

// Gamma 2 (close to sRGB's curve): decoding is a square, encoding a square root, which a software
// rasteriser runs far faster than pow.
inline glm::vec3 Linear(glm::vec3 srgb) { return srgb * srgb; }
/// 0xrrggbb, decoded.
inline glm::vec3 Hex(uint32_t h) { return Linear(glm::vec3((h >> 16) & 255, (h >> 8) & 255, h & 255) / 255.0f); }

}  // namespace vx::engine::gl
