/*
 * Turns panels and text into quads on the CPU and hands them to GL in one upload. Init must
 * succeed before End can draw; in a frame, Begin empties the queue, Panel and Text append six
 * vertices a quad, and End uploads and draws them. Each queued panel or text is a run, a stretch
 * of vertices sharing one texture, so list order is painting order. The queue outlives End: Keep
 * can copy it for comparison with a later frame, and Cover can work out which tiles it touches.
 */
#include "engine/render/gl/Ui.h"

#include <algorithm>
#include <cmath>

#include "engine/render/gl/Shaders.h"

namespace vx::engine::ui {

namespace {

// The atlas value on a glyph's outline, scaled to 0..1 as a normalised texture returns it.
constexpr float kEdge = text::Font::kOnEdge / 255.0f;

}  // namespace

// Only the bold face is baked ahead. The flag is set after both fonts open, so Init tries again
// after a failure.
bool Batch::LoadFonts(const std::string& fontDir, std::string& error) {
  if (!bold_.Open(fontDir + "/DejaVuSans-Bold.ttf", error) || !regular_.Open(fontDir + "/DejaVuSans.ttf", error))
    return false;
  bold_.Preload();
  return fontsLoaded_ = true;
}

bool Batch::Init(const std::string& fontDir, std::string& error, bool blankFonts) {
  if (!fontsLoaded_ && !LoadFonts(fontDir, error)) return false;
  bold_.Upload(blankFonts);
  regular_.Upload(blankFonts);
  program_ = gl::Program("ui", shaders::kUiVert, shaders::kUiFrag, error);
  if (!program_) return false;
  uScreen_ = glGetUniformLocation(program_, "u_screen");
  uAtlas_ = glGetUniformLocation(program_, "u_atlas");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // A thousand quads hold a screen's text and panels; a busier one grows the buffer once. The driver
  // may touch all it is given, so a larger start is memory taken for nothing.
  capacity_ = 6 * 1024;
  // Null data reserves the storage without filling it; End writes the vertices.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_ * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  // Locations 0 to 3 must agree with the vertex shader's inputs, and the offsets with Vertex.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, pos));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, color));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, params));
  glBindVertexArray(0);
  vertices_.reserve(capacity_);
  keptVertices_.reserve(capacity_);
  runs_.reserve(256);
  keptRuns_.reserve(256);
  return true;
}

// Needs the GL context current if Init created anything; names still 0 are skipped.
Batch::~Batch() {
  if (program_) glDeleteProgram(program_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

void Batch::Begin(glm::vec2 size) {
  size_ = size;
  scale_ = ScreenScale(size);
  vertices_.clear();
  runs_.clear();
}

// Takes opposite corners and straight alpha: (1, 0.5, 0, 0.5) is stored as (0.5, 0.25, 0, 0.5).
void Batch::Quad(glm::vec2 a, glm::vec2 b, glm::vec2 uva, glm::vec2 uvb, glm::vec4 c, glm::vec4 p) {
  // Premultiply once here so panels, glyphs and shadows share one blend mode.
  glm::vec4 pm(glm::vec3(c) * c.a, c.a);
  Vertex v[4] = {{a, uva, pm, p}, {{b.x, a.y}, {uvb.x, uva.y}, pm, p}, {b, uvb, pm, p}, {{a.x, b.y}, {uva.x, uvb.y}, pm, p}};
  // Two triangles sharing the diagonal v0 to v2. Cover relies on this order to find opposite
  // corners at the first and third vertex.
  vertices_.insert(vertices_.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
}

void Batch::Dim(glm::vec4 color) {
  // Overshoots the drawable so that the panel's softened rim stays out of sight.
  Panel({{-2, -2}, size_ + glm::vec2(2)}, 0, color, 0);
}

void Batch::Panel(const Rect& r, float radius, glm::vec4 color, float shadow) {
  // Texture 0 stands for "no atlas needed"; the count is filled in once the quads are queued.
  runs_.push_back({0, vertices_.size(), 0});
  glm::vec2 half = r.Size() * 0.5f, c = r.Center();
  // At most half the shorter side: a 100 x 40 panel asked for radius 50 gets 20.
  radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
  auto one = [&](glm::vec2 center, glm::vec2 h, float rad, glm::vec4 col, float soft) {
    glm::vec2 grow(soft + 1);
    // The uv carries pixels from the panel's centre, and the quad grows to leave room for the
    // falloff. With no softness, a 100 x 40 panel becomes a 102 x 42 quad with uv from (-51, -21)
    // to (51, 21). The last parameter is at least 1 here, where glyphs pass 0.
    Quad(center - h - grow, center + h + grow, -h - grow, h + grow, col, glm::vec4(h, rad, 1 + soft));
  };
  if (shadow > 0) one(c + glm::vec2(0, shadow * 0.35f), half, radius, glm::vec4(0.05f, 0.02f, 0.12f, 0.35f * color.a), shadow);
  one(c, half, radius, color, 0);
  runs_.back().count = vertices_.size() - runs_.back().first;
}

// Sums advances and kerning in baked units and scales once at the end. An empty string still
// measures one ascent high, and a trailing newline adds a line.
glm::vec2 Batch::Measure(std::string_view s, const TextStyle& style) {
  text::Font& font = FontFor(style.bold);
  float k = style.size / text::Font::kBakeSize;
  float width = 0, line = 0;
  int lines = 1;
  const text::Glyph* prev = nullptr;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = text::NextCodepoint(s, i);
    if (cp == '\n') {
      width = std::max(width, line), line = 0, ++lines, prev = nullptr;
      continue;
    }
    const text::Glyph& g = font.Get(cp);
    if (prev) line += font.Kern(*prev, g);
    line += g.advance;
    // Read after the next Get, so the font must keep earlier glyphs in place.
    prev = &g;
  }
  width = std::max(width, line);
  // The box of a line is its ascent: capitals then centre on the anchor as the eye expects.
  return glm::vec2(width, float(lines - 1) * font.LineHeight() + font.Ascent()) * k;
}

void Batch::Glyphs(text::Font& font, std::string_view s, glm::vec2 topLeft, float size, ScreenPlace::Anchor anchor,
                   glm::vec2 box, glm::vec4 color, float threshold, float soft) {
  float k = size / text::Font::kBakeSize;
  // Column 0, 1 or 2: left, centre or right. In a 200 pixel box, a 120 pixel line starts at 0, 40
  // or 80.
  int col = int(anchor) % 3;
  // Smoothing in distance units: about one screen pixel wide, whatever the size.
  float perPixel = (text::Font::kOnEdge / float(text::Font::kPadding)) / 255.0f / k;
  float smooth = std::max(perPixel * 0.7f, 0.004f) + soft;
  size_t start = 0;
  float y = topLeft.y + font.Ascent() * k;
  // Reaching s.size() is allowed, so a trailing newline yields the empty last line that Measure
  // counted.
  while (start <= s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view line = s.substr(start, end - start);
    float width = Measure(line, {size, {}, &font == &bold_}).x;
    float x = topLeft.x + (box.x - width) * 0.5f * float(col);
    const text::Glyph* prev = nullptr;
    for (size_t i = 0; i < line.size();) {
      const text::Glyph& g = font.Get(text::NextCodepoint(line, i));
      if (prev) x += font.Kern(*prev, g) * k;
      if (g.size.x > 0) {
        glm::vec2 a(x + g.offset.x * k, y + g.offset.y * k);
        Quad(a, a + g.size * k, g.uv0, g.uv1, color, glm::vec4(smooth, threshold, 0, 0));
      }
      x += g.advance * k;
      prev = &g;
    }
    y += font.LineHeight() * k;
    start = end + 1;
  }
}

void Batch::Text(std::string_view s, glm::vec2 at, ScreenPlace::Anchor anchor, const TextStyle& style) {
  if (s.empty() || style.size <= 0) return;
  text::Font& font = FontFor(style.bold);
  glm::vec2 box = Measure(s, style);
  int col = int(anchor) % 3, row = int(anchor) / 3;
  // Anchors run row by row: number 4 is column 1, row 1, so a 200 x 50 box at (300, 100) starts at
  // (200, 75).
  glm::vec2 topLeft = at - box * glm::vec2(float(col) * 0.5f, float(row) * 0.5f);
  runs_.push_back({font.Texture(), vertices_.size(), 0});
  float k = style.size / text::Font::kBakeSize;
  float unit = 1.0f / (float(text::Font::kPadding) * k) * (text::Font::kOnEdge / 255.0f);  // distance per pixel
  if (style.shadow) {
    glm::vec2 off(0, std::max(1.0f, style.size * 0.06f));
    // A lower threshold swells the letters and the same amount softens them. The size cancels
    // against `unit`, so the spread is proportional at every size; the outline's width works
    // likewise.
    float spread = std::min(0.3f, style.size * 0.05f * unit);
    Glyphs(font, s, topLeft + off, style.size, anchor, box, glm::vec4(0.08f, 0.03f, 0.15f, 0.45f * style.color.a),
           kEdge - spread, spread);
  }
  if (style.outline > 0) {
    float w = std::min(0.6f, style.outline * style.size * unit);
    Glyphs(font, s, topLeft, style.size, anchor, box, glm::vec4(0.1f, 0.05f, 0.18f, 0.85f * style.color.a),
           std::max(0.05f, kEdge - w), 0);
  }
  Glyphs(font, s, topLeft, style.size, anchor, box, style.color, kEdge, 0);
  runs_.back().count = vertices_.size() - runs_.back().first;
}

void Batch::End() {
  if (vertices_.empty()) return;
  glUseProgram(program_);
  glUniform2f(uScreen_, size_.x, size_.y);
  glUniform1i(uAtlas_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Doubling spares a reallocation on slight growth: 7000 vertices exceed 6144 and make room for
  // 14000.
  if (vertices_.size() > capacity_) {
    capacity_ = vertices_.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_ * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data());
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // The source factor is ONE because Quad has already multiplied colour by alpha.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  GLuint bound = ~0u;
  for (const Run& r : runs_) {
    if (r.count == 0) continue;
    // Panels borrow the bold atlas, which saves a texture switch between them and bold text.
    GLuint tex = r.texture ? r.texture : bold_.Texture();
    if (tex != bound) glBindTexture(GL_TEXTURE_2D, bound = tex);
    glDrawArrays(GL_TRIANGLES, GLint(r.first), GLsizei(r.count));
  }
  glBindVertexArray(0);
}

void Batch::Keep() {
  // Copies into kept capacity: nothing is allocated once the queue's size has been seen.
  keptVertices_.assign(vertices_.begin(), vertices_.end());
  keptRuns_.assign(runs_.begin(), runs_.end());
  keptSize_ = size_;
  kept_ = true;
}

void Batch::Cover(int tile, std::vector<glm::ivec4>& out) const {
  out.clear();
  int w = std::max(1, int(std::ceil(size_.x))), h = std::max(1, int(std::ceil(size_.y)));
  int cols = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
  std::vector<uint8_t> mark(size_t(cols) * size_t(rows), 0);
  // Every quad is six vertices; its corners are the first and the third.
  for (size_t i = 0; i + 5 < vertices_.size(); i += 6) {
    glm::vec2 a = glm::min(vertices_[i].pos, vertices_[i + 2].pos), b = glm::max(vertices_[i].pos, vertices_[i + 2].pos);
    // Rows counted from the bottom, as the scissor counts them.
    int x0 = std::clamp(int(std::floor(a.x)) / tile, 0, cols), x1 = std::clamp(int(std::ceil(b.x)) / tile + 1, 0, cols);
    // The flip swaps the edges: with h 1080 and tile 64, a quad from y 10 to 50 gives y0 = 1030 /
    // 64 = 16 and y1 = 1070 / 64 + 1 = 17. The end is exclusive, and an edge right on a tile
    // boundary may mark one square extra.
    int y0 = std::clamp((h - int(std::ceil(b.y))) / tile, 0, rows), y1 = std::clamp((h - int(std::floor(a.y))) / tile + 1, 0, rows);
    // Clamping alone would still mark a border tile: a quad ending at x = -10 gets x1 = 1, hence
    // column 0.
    if (a.x >= float(w) || b.x <= 0 || a.y >= float(h) || b.y <= 0) continue;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) mark[size_t(y) * size_t(cols) + size_t(x)] = 1;
  }
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols;) {
      if (!mark[size_t(y) * size_t(cols) + size_t(x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < cols && mark[size_t(y) * size_t(cols) + size_t(end)]) ++end;
      // Clipped at the right and top: row 16 of a 1080 pixel drawable is 56 high, not 64.
      glm::ivec4 r(x * tile, y * tile, std::min(end * tile, w) - x * tile, std::min((y + 1) * tile, h) - y * tile);
      // The same run on the row below grows upwards instead of starting a rectangle of its own.
      auto below = std::find_if(out.begin(), out.end(), [&](const glm::ivec4& o) {
        // Works because rows are scanned from the bottom up, so a rectangle ending at r.y is
        // already complete.
        return o.x == r.x && o.z == r.z && o.y + o.w == r.y;
      });
      if (below != out.end()) below->w += r.w;
      else out.push_back(r);
      x = end;
    }
}

}  // namespace vx::engine::ui
