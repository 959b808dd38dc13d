#pragma once
// Text from the DejaVu fonts as signed-distance glyphs in one atlas: one bake serves every size, so
// text stays crisp at any resolution, and the outline and the shadow come from the same glyphs.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/gl/Gl.h"

struct stbtt_fontinfo;

namespace vx::engine::text {

struct Glyph {
  bool baked = false;
  bool present = false;
  glm::vec2 uv0{0}, uv1{0};    // atlas rectangle
  glm::vec2 offset{0}, size{0};  // quad relative to the pen, in bake pixels
  float advance = 0;           // bake pixels
  int index = 0;               // the font's glyph index, for kerning
};

class Font {
 public:
  static constexpr float kBakeSize = 48;   // pixels of the glyph height the distances are baked at
  static constexpr int kPadding = 6;       // distance field reach, in bake pixels
  static constexpr float kOnEdge = 180;    // byte value on the outline

  /// Opens a TrueType file; false (with `error`) when unusable. Needs no GL context: until Upload,
  /// glyphs are baked into memory, so start-up can bake while the context is still being made.
  bool Open(const std::string& path, std::string& error);
  Font();
  ~Font();

  /// The glyph for a code point, baking it into the atlas on first use (a missing one draws '?').
  const Glyph& Get(uint32_t codepoint);
  /// Makes the atlas texture from what was baked so far (needs the context; once). `blank`: an
  /// empty one of the same format and shape, a sixteenth across, for a context that draws only to
  /// have its programs compiled (what a draw compiles to depends on the format and on whether each
  /// side is a power of two, not on the size).
  void Upload(bool blank = false);
  /// The pen's adjustment between `a` and `b`, in bake pixels.
  float Kern(const Glyph& a, const Glyph& b) const;
  float Ascent() const { return ascent_; }    // bake pixels
  float LineHeight() const { return lineHeight_; }
  GLuint Texture() const { return texture_; }
  /// Bakes the printable ASCII range at once (start-up), so the first frames bake nothing.
  void Preload();
  /// Becomes a copy of `other` as opened and baked, before either uploads (a second context's fonts
  /// without baking them again). The two share the file and the atlas until either bakes more.
  void CopyBaked(const Font& other);
  /// The atlas baked so far (one byte a pixel, rows of AtlasSize().x), until it is uploaded; else null.
  const unsigned char* Atlas() const { return pixels_ ? pixels_->data() : nullptr; }
  glm::ivec2 AtlasSize() const { return {atlasW_, atlasH_}; }

 private:
  bool Bake(uint32_t cp, Glyph& g);
  struct File;
  // The file, shared by copies; the atlas until it is uploaded, shared by copies until one bakes more.
  std::shared_ptr<const File> file_;
  std::shared_ptr<std::vector<unsigned char>> pixels_;
  std::unique_ptr<stbtt_fontinfo> info_;
  float scale_ = 1, ascent_ = 0, lineHeight_ = 0;
  std::array<Glyph, 256> latin_{};
  std::unordered_map<uint32_t, Glyph> other_;
  // Every frame lays its text out again to learn whether it changed, and the font's own kerning
  // lookup searches its tables for each pair: recent pairs are kept, each in a slot of its hash
  // (a screen's text has a few hundred).
  struct KernSlot {
    uint32_t pair = ~0u;  // glyph indices a << 16 | b; none is all ones
    float advance = 0;
  };
  mutable std::array<KernSlot, 2048> kerning_{};
  GLuint texture_ = 0;
  bool blank_ = false;  // uploaded blank: later glyphs are not drawn into it
  int atlasW_ = 1024, atlasH_ = 512;  // printable ASCII at the bake size fills about two thirds
  int penX_ = 1, penY_ = 1, rowHeight_ = 0;
};

/// Decodes one UTF-8 code point at `i`, advancing it, with the engine's one strict decoder.
uint32_t NextCodepoint(std::string_view s, size_t& i);

}  // namespace vx::engine::text
