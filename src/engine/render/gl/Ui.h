#pragma once
// The 2D layer: rounded panels, a dimmed backdrop and distance-field text, batched into one vertex
// buffer and drawn in call order with one shader.
#include <vector>

#include "engine/Overlay.h"
#include "engine/render/gl/Font.h"

namespace vx::engine::ui {

class Batch final : public Canvas {
 public:
  /// Opens the fonts and bakes the common glyphs, without GL (any thread, before Init); false (with
  /// `error`) when a font is unusable.
  bool LoadFonts(const std::string& fontDir, std::string& error);
  /// The fonts `other` loaded, copied before either is Init'ed.
  void CopyFonts(const Batch& other) {
    bold_.CopyBaked(other.bold_), regular_.CopyBaked(other.regular_);
    fontsLoaded_ = other.fontsLoaded_;
  }
  /// GL objects, and the fonts unless LoadFonts ran; false (with `error`) when a font or the shader is
  /// unusable. `blankFonts`: the atlases uploaded blank and small (Font::Upload).
  bool Init(const std::string& fontDir, std::string& error, bool blankFonts = false);
  ~Batch() override;

  /// Starts a frame for a drawable of `size` pixels.
  void Begin(glm::vec2 size);
  /// Draws what was queued since Begin, over whatever is in the framebuffer.
  void End();
  /// Whether the queue is exactly the one it was at the last Keep, at the same size: the same picture.
  bool SameAsKept() const { return kept_ && size_ == keptSize_ && vertices_ == keptVertices_ && runs_ == keptRuns_; }
  void Keep();
  /// The squares of `tile` pixels the queue draws on, as rectangles of whole squares (x and y from the
  /// drawable's bottom left, width, height; a row's neighbours merged), clipped to the drawable.
  void Cover(int tile, std::vector<glm::ivec4>& out) const;

  glm::vec2 Size() const override { return size_; }
  float Scale() const override { return scale_; }
  void Dim(glm::vec4 color) override;
  void Panel(const Rect& r, float radius, glm::vec4 color, float shadow = 0) override;
  glm::vec2 Measure(std::string_view text, const TextStyle& style) override;
  void Text(std::string_view text, glm::vec2 at, ScreenPlace::Anchor anchor, const TextStyle& style) override;

 private:
  struct Vertex {
    glm::vec2 pos;
    glm::vec2 uv;
    glm::vec4 color;   // premultiplied
    glm::vec4 params;  // panel: half size, radius, 1 + softness; glyph: smoothing, threshold, 0, 0
    bool operator==(const Vertex&) const = default;
  };
  void Quad(glm::vec2 a, glm::vec2 b, glm::vec2 uva, glm::vec2 uvb, glm::vec4 color, glm::vec4 params);
  void Glyphs(text::Font& font, std::string_view s, glm::vec2 topLeft, float size, ScreenPlace::Anchor anchor,
              glm::vec2 box, glm::vec4 color, float threshold, float soft);
  text::Font& FontFor(bool bold) { return bold ? bold_ : regular_; }

  text::Font bold_, regular_;
  bool fontsLoaded_ = false;
  std::vector<Vertex> vertices_;
  struct Run {
    GLuint texture;
    size_t first, count;
    bool operator==(const Run&) const = default;
  };
  std::vector<Run> runs_;
  std::vector<Vertex> keptVertices_;
  std::vector<Run> keptRuns_;
  glm::vec2 keptSize_{0.0f};
  bool kept_ = false;
  glm::vec2 size_{1.0f};
  float scale_ = 1;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
  GLint uScreen_ = -1, uAtlas_ = -1;
  size_t capacity_ = 0;
};

}  // namespace vx::engine::ui
