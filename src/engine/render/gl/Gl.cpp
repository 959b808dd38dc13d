/*
 * Turns GLSL source into linked programs, at once or on first need, and sets how textures are
 * sampled. Program compiles two stages and joins them; Shader keeps the resulting id together with
 * a table of uniform locations. Sources given to LinkWhenUsed wait in pending_ until LinkNow takes
 * them out and links them. Everything that touches GL needs a current context on the calling
 * thread.
 */
#include "engine/render/gl/Gl.h"

#include <cstdio>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl/Program.h"

namespace vx::engine::gl {

namespace {
GLuint Compile(GLenum kind, const char* body, std::string& error) {
  // GLSL ES wants the version line first, so a body must not bring its own; the precision lines
  // spare fragment shaders from declaring a default for float.
  const char* parts[2] = {"#version 300 es\nprecision highp float;\nprecision highp int;\n", body};
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

namespace {
// Counted for each thread on its own, and before compiling, so a failed attempt counts too.
thread_local unsigned tLinks = 0;
}  // namespace

unsigned LinksOnThisThread() { return tLinks; }

GLuint Program(const char* name, const char* vertex, const char* fragment, std::string& error) {
  ++tLinks;
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return error = std::string(name) + ": " + error, 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  // The comma chain frees the vertex shader and names the program in the error before returning 0.
  if (!fs) return glDeleteShader(vs), error = std::string(name) + ": " + error, 0;
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Detached, the shaders are freed now rather than with the program: the driver keeps what it
  // compiled from them (a megabyte or so of a start-up's peak) only while they are attached.
  glDetachShader(p, vs);
  glDetachShader(p, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string(name) + ": link: " + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// The filter also serves magnification, which accepts only GL_NEAREST or GL_LINEAR, so a mipmap
// filter cannot be passed.
void Sampling(GLenum filter, GLenum wrap) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
}

namespace {
// In the order of U.
constexpr const char* kUniformNames[] = {
    "u_viewProj", "u_light",   "u_model",   "u_color",    "u_gloss",    "u_emissive", "u_pattern", "u_toLight",
    "u_lightColor", "u_ambTop", "u_ambBottom", "u_eye",    "u_texel",    "u_shadow",  "u_facing",
    "u_tan",      "u_yaw",     "u_exposure", "u_time",    "u_top",      "u_horizon",  "u_bottom",  "u_sunDir",
    "u_sun",      "u_sunSize", "u_cloud",    "u_coverage", "u_cloudAlpha", "u_stars", "u_aurora",  "u_noise",
    "u_image"};
// Catches a missing or extra name, but not two swapped ones: those would compile and send values
// to the wrong uniform.
static_assert(std::size(kUniformNames) == size_t(U::Count));
}  // namespace

Shader::~Shader() {
  if (id_) glDeleteProgram(id_);
}

bool Shader::Link(const char* name, const char* vertex, const char* fragment, std::string& error) {
  if (id_) glDeleteProgram(id_);
  // Sources still waiting are dropped, or a later LinkNow would replace this program with them.
  pending_.reset();
  id_ = Program(name, vertex, fragment, error);
  // A uniform the program lacks gets -1, a location that GL's uniform calls silently ignore.
  for (size_t i = 0; i < at_.size(); ++i) at_[i] = id_ ? glGetUniformLocation(id_, kUniformNames[i]) : -1;
  return id_ != 0;
}

void Shader::LinkWhenUsed(const char* name, std::string vertex, std::string fragment) {
  if (id_) glDeleteProgram(id_), id_ = 0;
  at_.fill(-1);
  pending_ = std::make_unique<Sources>(Sources{name, std::move(vertex), std::move(fragment)});
}

bool Shader::LinkNow(std::string& error) const {
  if (!pending_) return id_ != 0;
  // Taken out before linking, so sources that fail are not compiled again on the next call.
  std::unique_ptr<Sources> s = std::move(pending_);
  GLuint id = Program(s->name.c_str(), s->vertex.c_str(), s->fragment.c_str(), error);
  for (size_t i = 0; i < at_.size(); ++i) at_[i] = id ? glGetUniformLocation(id, kUniformNames[i]) : -1;
  id_ = id;
  return id != 0;
}

// There is no caller to hand the error to, so it goes to stderr.
void Shader::LinkPending() const {
  std::string error;
  if (!LinkNow(error)) std::fprintf(stderr, "vexalune: renderer: %s; what it draws is left out\n", error.c_str());
}

void Shader::Set(U u, const glm::mat4& m) const { glUniformMatrix4fv(At(u), 1, GL_FALSE, glm::value_ptr(m)); }

}  // namespace vx::engine::gl
