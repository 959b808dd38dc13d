#include "engine/render/gl/Font.h"

#include <cmath>
#include <cstring>
#include <fstream>
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include "engine/Utf8.h"

namespace vx::engine::text {

uint32_t NextCodepoint(std::string_view s, size_t& i) { return utf8::Next(s, i); }

// A font file's bytes. Mapped where the system maps files: its pages are then the file's own, shared
// with every other process and copy, given back under pressure, and resident only where read (the
// tables and the glyphs baked), where a copy on the heap would hold all of it.
struct Font::File {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  std::vector<unsigned char> read;  // where it could not be mapped
  bool mapped = false;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    if (mapped) munmap(const_cast<unsigned char*>(bytes), size);
#endif
  }
  bool Open(const std::string& path) {
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    void* at = fstat(fd, &st) == 0 && st.st_size > 0 ? mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (at != MAP_FAILED) {
      bytes = static_cast<const unsigned char*>(at), size = size_t(st.st_size), mapped = true;
      return true;
    }
#endif
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    read.assign(std::istreambuf_iterator<char>(in), {});
    bytes = read.data(), size = read.size();
    return true;
  }
};

Font::Font() = default;

Font::~Font() {
  if (texture_) glDeleteTextures(1, &texture_);
}

bool Font::Open(const std::string& path, std::string& error) {
  auto file = std::make_shared<File>();
  if (!file->Open(path)) return error = "font " + path + " cannot be read (install fonts-dejavu-core)", false;
  file_ = file;
  info_ = std::make_unique<stbtt_fontinfo>();
  int offset = file->size >= 12 ? stbtt_GetFontOffsetForIndex(file->bytes, 0) : -1;
  if (offset < 0 || !stbtt_InitFont(info_.get(), file->bytes, offset))
    return error = "font " + path + " is not a usable TrueType file", false;
  scale_ = stbtt_ScaleForPixelHeight(info_.get(), kBakeSize);
  int asc, desc, gap;
  stbtt_GetFontVMetrics(info_.get(), &asc, &desc, &gap);
  ascent_ = float(asc) * scale_;
  lineHeight_ = float(asc - desc + gap) * scale_;
  pixels_ = std::make_shared<std::vector<unsigned char>>(size_t(atlasW_) * size_t(atlasH_), 0);
  return true;
}

void Font::Upload(bool blank) {
  if (texture_) return;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (blank) glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasW_ / 16, atlasH_ / 16, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  else glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasW_, atlasH_, 0, GL_RED, GL_UNSIGNED_BYTE, pixels_ ? pixels_->data() : nullptr);
  gl::Sampling(GL_LINEAR, GL_CLAMP_TO_EDGE);
  blank_ = blank;
  pixels_.reset();  // later glyphs go straight to the texture
}

void Font::CopyBaked(const Font& other) {
  // Both read the same file and atlas (each uploads the atlas to its own context); a bake into a
  // shared atlas copies it first.
  file_ = other.file_;
  pixels_ = other.pixels_;
  info_ = std::make_unique<stbtt_fontinfo>();
  if (file_) stbtt_InitFont(info_.get(), file_->bytes, stbtt_GetFontOffsetForIndex(file_->bytes, 0));
  scale_ = other.scale_, ascent_ = other.ascent_, lineHeight_ = other.lineHeight_;
  latin_ = other.latin_;
  other_ = other.other_;
  atlasW_ = other.atlasW_, atlasH_ = other.atlasH_;
  penX_ = other.penX_, penY_ = other.penY_, rowHeight_ = other.rowHeight_;  // later glyphs go after the copied ones
}

void Font::Preload() {
  for (uint32_t c = 32; c < 127; ++c) Get(c);
}

bool Font::Bake(uint32_t cp, Glyph& g) {
  g.baked = true;
  g.index = stbtt_FindGlyphIndex(info_.get(), int(cp));
  if (g.index == 0 && cp != ' ') return false;
  g.present = true;
  int adv, lsb;
  stbtt_GetGlyphHMetrics(info_.get(), g.index, &adv, &lsb);
  g.advance = float(adv) * scale_;
  int w = 0, h = 0, xo = 0, yo = 0;
  unsigned char* sdf = stbtt_GetGlyphSDF(info_.get(), scale_, g.index, kPadding, uint8_t(kOnEdge),
                                         kOnEdge / float(kPadding), &w, &h, &xo, &yo);
  if (!sdf) return true;  // a blank glyph (space) has an advance only
  if (penX_ + w + 1 > atlasW_) penX_ = 1, penY_ += rowHeight_ + 1, rowHeight_ = 0;
  if (penY_ + h + 1 > atlasH_) {
    stbtt_FreeSDF(sdf, nullptr);
    return true;  // the atlas is full: the glyph keeps its advance and draws blank
  }
  if (texture_) {
    if (!blank_) {  // a blank atlas is too small for it, and nothing reads it
      glBindTexture(GL_TEXTURE_2D, texture_);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, penX_, penY_, w, h, GL_RED, GL_UNSIGNED_BYTE, sdf);
    }
  } else {
    if (!pixels_) pixels_ = std::make_shared<std::vector<unsigned char>>(size_t(atlasW_) * size_t(atlasH_), 0);
    else if (pixels_.use_count() > 1) pixels_ = std::make_shared<std::vector<unsigned char>>(*pixels_);
    std::vector<unsigned char>& px = *pixels_;
    for (int y = 0; y < h; ++y)
      std::memcpy(&px[size_t(penY_ + y) * size_t(atlasW_) + size_t(penX_)], sdf + size_t(y) * size_t(w), size_t(w));
  }
  stbtt_FreeSDF(sdf, nullptr);
  glm::vec2 inv(1.0f / float(atlasW_), 1.0f / float(atlasH_));
  g.uv0 = glm::vec2(penX_, penY_) * inv;
  g.uv1 = glm::vec2(penX_ + w, penY_ + h) * inv;
  g.offset = glm::vec2(xo, yo);
  g.size = glm::vec2(w, h);
  penX_ += w + 1;
  rowHeight_ = std::max(rowHeight_, h);
  return true;
}

const Glyph& Font::Get(uint32_t cp) {
  Glyph* g;
  if (cp < latin_.size()) {
    g = &latin_[cp];
  } else {
    g = &other_[cp];
  }
  if (!g->baked && !Bake(cp, *g) && cp != '?') return Get('?');
  if (!g->present && cp != ' ' && cp != '?') return Get('?');
  return *g;
}

float Font::Kern(const Glyph& a, const Glyph& b) const {
  // A TrueType font has at most 65535 glyphs.
  uint32_t pair = (uint32_t(a.index) << 16) | (uint32_t(b.index) & 0xffffu);
  KernSlot& slot = kerning_[((pair * 2654435761u) >> 16) % kerning_.size()];
  if (slot.pair != pair) slot = {pair, float(stbtt_GetGlyphKernAdvance(info_.get(), a.index, b.index)) * scale_};
  return slot.advance;
}

}  // namespace vx::engine::text
