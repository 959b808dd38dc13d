// The share panel drawn over the game: a dimmed backdrop, a rounded card with the title, the message
// and the "Copy" and "Email" buttons. It takes every pointer event and key while it is up.
#include <algorithm>

#include "engine/Context.h"
#include "engine/LineBreak.h"
#include "engine/Runtime.h"
#include "engine/SystemServices.h"
#include "engine/Utf8.h"

namespace vx::engine {

namespace {

using ui::Canvas;
using ui::TextStyle;

/// Lines broken at blanks as every wrapped text is; a word wider than the line (a long link) breaks
/// between characters.
std::vector<std::string> Wrap(Canvas& canvas, const std::string& text, const TextStyle& style, float width) {
  // The same measure decides here and in LineBreaks, so a line that still fails this test is one
  // that has no blank to break at.
  auto fits = [&](std::string_view s) { return canvas.Measure(s, style).x <= width; };
  std::string broken;
  text::LineBreaks breaks;
  breaks.Text(text, width, [&](std::string_view s) { return canvas.Measure(s, style).x; }, broken);
  std::vector<std::string> lines;
  // Running while at <= size gives empty text one empty line, and keeps the empty line after a
  // trailing newline: for "a\n" the second pass starts at 2, equal to the size, and adds "".
  for (size_t at = 0; at <= broken.size();) {
    size_t end = std::min(broken.find('\n', at), broken.size());
    std::string_view whole(broken.data() + at, end - at);
    at = end + 1;
    if (fits(whole)) {
      lines.emplace_back(whole);
      continue;
    }
    std::string line;
    for (size_t k = 0; k < whole.size();) {
      size_t after = k;
      utf8::Next(whole, after);
      std::string longer = line + std::string(whole.substr(k, after - k));
      // The first character of a line is taken even when it alone is too wide; otherwise a very
      // narrow box would produce empty lines.
      if (!line.empty() && !fits(longer)) {
        lines.push_back(std::move(line));
        line = std::string(whole.substr(k, after - k));
      } else {
        line = std::move(longer);
      }
      k = after;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The panel holds the state and decides what a tap does; this class adds the wrapped lines and the
// press in progress. It keeps references to the services, the panel and the insets, so all three
// must outlive it.
class ShareOverlay : public ui::Overlay {
 public:
  ShareOverlay(SystemServices& services, SharePanel& panel, glm::vec2 screen, const ui::Insets& safe)
      : services_(services), panel_(panel), size_(screen), safe_(safe) {}

  bool OnPointer(const ui::PointerEvent& e) override {
    if (!panel_.IsOpen()) return false;
    // Hit uses the content height stored by the last Relayout, so the regions match the card as
    // last drawn.
    SharePanel::Region at = panel_.Hit(e.position.x, e.position.y, Screen());
    switch (e.kind) {
      case ui::PointerEvent::Kind::Down:
        down_ = at;
        held_ = true;
        break;
      case ui::PointerEvent::Kind::Move:
        break;
      case ui::PointerEvent::Kind::Up:
        // A tap counts where it went down and came up on the same part, as a button's does.
        if (held_ && at == down_) panel_.Act(at);
        held_ = false;
        break;
    }
    // Act may have closed the panel, and SyncOverlay then takes this overlay off the stack. It
    // therefore comes last, with no member used after it.
    services_.SyncOverlay();
    return true;
  }

  bool OnKey(const ui::KeyEvent& e) override {
    if (!panel_.IsOpen()) return false;
    if (e.key == ui::Key::Escape) panel_.Escape();
    else if (e.key == ui::Key::C && e.ctrl) panel_.Copy();
    services_.SyncOverlay();
    return true;
  }

  void Draw(Canvas& c) override {
    size_ = c.Size();
    if (!panel_.IsOpen()) return;
    // Must run before Arrange, which needs the content height that Relayout stores in the panel.
    Relayout(c);
    SharePanel::Layout l = SharePanel::Arrange(Screen(), panel_.ContentHeight());
    float u = l.unit;
    c.Dim({0, 0, 0, 0.55f});
    c.Panel(l.panel, 40 * u, {0.15f, 0.12f, 0.23f, 0.97f}, 48 * u);

    TextStyle title;
    title.size = 56 * u;
    title.color = {1.0f, 0.957f, 0.878f, 1};
    title.shadow = false;
    const std::string& heading = panel_.Title().empty() ? std::string("Share") : panel_.Title();
    c.Text(heading, {l.title.Center().x, l.title.min.y}, ScreenPlace::Top, title);

    c.Panel(l.text, 24 * u, {1, 1, 1, 0.08f});
    DrawMessage(c, l);

    DrawButton(c, l.copy, panel_.Copied() ? "Copied" : "Copy", {0.2f, 0.5f, 0.9f, 1}, SharePanel::Region::Copy, u);
    DrawButton(c, l.email, "Email", {0.42f, 0.33f, 0.85f, 1}, SharePanel::Region::Email, u);

    TextStyle hint;
    hint.size = 30 * u;
    hint.bold = false;
    hint.shadow = false;
    hint.color = {1, 1, 1, 0.6f};
    c.Text("Tap outside or press Esc to close", l.hint.Center(), ScreenPlace::Center, hint);
  }

 private:
  struct Styles {
    TextStyle subject, body;
    float gap;
  };
  // Measuring and drawing both take their styles from here; if they differed, the wrapped lines
  // would no longer match the box.
  static Styles StylesAt(float u) {
    Styles s;
    s.subject.size = 44 * u;
    s.subject.shadow = false;
    s.body = s.subject;
    s.body.bold = false;
    s.body.size = 40 * u;
    s.gap = 12 * u;
    return s;
  }
  static float LineStep(const TextStyle& style) { return style.size * 1.3f; }
  ui::Screen Screen() const { return {size_, safe_}; }

  /// Wraps the message for the box's width and tells the panel how tall it is. Wrapping measures
  /// text, so it is redone only when the panel or the screen changed.
  void Relayout(Canvas& c) {
    // laidOut_ starts at ~0u, which differs from a new panel's revision 0. SetContentHeight leaves
    // the revision alone, so storing the height below does not cause another layout.
    if (panel_.Revision() == laidOut_ && size_ == laidOutSize_ && safe_ == laidOutSafe_) return;
    // The height is not known yet, but the box's width does not depend on it. On a 1080 by 1920
    // screen without insets the unit is 1, the panel 960 wide, the box 864 and the wrapping width
    // 808.
    SharePanel::Layout l = SharePanel::Arrange(Screen());
    float u = l.unit;
    Styles st = StylesAt(u);
    float width = l.text.Size().x - 2 * SharePanel::kTextPadding * u;
    subjectLines_ = panel_.Subject().empty() ? std::vector<std::string>{} : Wrap(c, panel_.Subject(), st.subject, width);
    bodyLines_ = Wrap(c, panel_.Text(), st.body, width);
    float height = float(subjectLines_.size()) * LineStep(st.subject) + float(bodyLines_.size()) * LineStep(st.body);
    if (!subjectLines_.empty()) height += st.gap;
    // Back to reference pixels, because Arrange multiplies by the unit again and adds the padding
    // itself.
    panel_.SetContentHeight(height / u);
    laidOut_ = panel_.Revision();
    laidOutSize_ = size_;
    laidOutSafe_ = safe_;
  }

  void DrawMessage(Canvas& c, const SharePanel::Layout& l) {
    float u = l.unit;
    float pad = SharePanel::kTextPadding * u;
    Styles st = StylesAt(u);
    const TextStyle& subject = st.subject;
    const TextStyle& body = st.body;
    // The box is often sized to exactly this text, so one pixel of slack keeps float rounding from
    // dropping the last line.
    float y = l.text.min.y + pad, bottom = l.text.max.y - pad + 1;
    auto draw = [&](const std::vector<std::string>& lines, const TextStyle& style) {
      float step = LineStep(style);
      for (size_t i = 0; i < lines.size(); ++i) {
        if (y + step > bottom) return false;
        // Marks the last line that fits while more follow. With a step of 52 and the bottom 111
        // below the first line, the second line ends at 104, a third would need 156, so the second
        // gets the dots.
        bool last = i + 1 < lines.size() && y + 2 * step > bottom;
        c.Text(last ? lines[i] + "..." : lines[i], {l.text.min.x + pad, y}, ScreenPlace::TopLeft, style);
        y += step;
        if (last) return false;
      }
      return true;
    };
    // An empty subject counts as drawn, so the body starts at the top; a subject cut short leaves
    // the body out.
    if (draw(subjectLines_, subject)) {
      if (!subjectLines_.empty()) y += st.gap;
      draw(bodyLines_, body);
    }
  }

  void DrawButton(Canvas& c, const ui::Rect& r, const char* label, glm::vec4 color, SharePanel::Region region, float u) {
    // down_ keeps its value after the release, so held_ must be tested too. Only the color is
    // darkened; alpha stays.
    if (held_ && down_ == region) color = glm::vec4(glm::vec3(color) * 0.75f, color.a);
    c.Panel(r, 28 * u, color, 12 * u);
    TextStyle style;
    style.size = 48 * u;
    c.Text(label, r.Center(), ScreenPlace::Center, style);
  }

  SystemServices& services_;
  SharePanel& panel_;
  glm::vec2 size_;
  const ui::Insets& safe_;  // the runtime's, kept up to date by the platform
  SharePanel::Region down_ = SharePanel::Region::Outside;
  bool held_ = false;
  unsigned laidOut_ = ~0u;
  glm::vec2 laidOutSize_{0.0f};
  ui::Insets laidOutSafe_;
  std::vector<std::string> subjectLines_, bodyLines_;
};

}  // namespace

// Safe to repeat after any panel change: overlay_ is non-null exactly while an overlay is pushed,
// so a second call does nothing.
void SystemServices::SyncOverlay() {
  if (panel.IsOpen() && mode == Mode::Desktop && !overlay_) {
    const auto& pointer = context_.runtime.pointer;
    glm::vec2 screen(float(pointer.width), float(pointer.height));
    // The pointer's dimensions serve for hit tests until the first Draw replaces them with the
    // canvas size.
    overlay_ = context_.overlays.Push(std::make_unique<ShareOverlay>(*this, panel, screen, pointer.safe));
  } else if (!panel.IsOpen() && overlay_) {
    context_.overlays.Remove(static_cast<const ui::Overlay*>(overlay_));
    overlay_ = nullptr;
  }
}

}  // namespace vx::engine
