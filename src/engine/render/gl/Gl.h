#pragma once
// The GL we draw with: OpenGL ES 3.0 through SDL's context (no loader), and the same GLSL ES 3.00
// shaders the web build compiles.
#include <GLES3/gl3.h>

#include <string>

namespace vx::engine::gl {

/// Compiles and links a program; on failure returns 0 and puts the driver's log in `error`.
GLuint Program(const char* name, const char* vertex, const char* fragment, std::string& error);

/// Sets the filter (both ways) and the wrap (both axes) of the texture bound to GL_TEXTURE_2D.
void Sampling(GLenum filter, GLenum wrap);

}  // namespace vx::engine::gl
