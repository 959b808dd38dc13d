// The share-sheet plug-in on the desktop, and the share panel that stands in for the phone's share
// sheet: where its parts sit and what a tap on them does. Its drawing is SharePanelOverlay.cpp.
#include <algorithm>

#include "engine/Context.h"
#include "engine/SystemServices.h"
#include "platform/System.h"

namespace vx {

void ShareRequest::Show() const {
  engine::Context& context = engine::Context::Bound();
  if (files_.empty() && subject_.empty() && text_.empty()) {
    context.trace.Warning("share: nothing to share (no file, and the subject and the text are empty); nothing shown");
    return;
  }
  // No app on the desktop to hand the request to directly, so a target only narrows the phone's sheet.
  context.services.Share(title_, subject_, text_, files_);
}

namespace engine {

SharePanel::Layout SharePanel::Arrange(const ui::Screen& screen, float contentHeight) {
  // Reference pixels: a 1080-pixel short side of the whole screen, so the panel keeps its size when
  // the screen turns and a notch does not shrink its text; it stands in the part nothing covers.
  Layout l;
  auto box = [](float x, float y, float w, float h) { return ui::Rect{{x, y}, {x + w, y + h}}; };
  l.unit = std::max(std::min(screen.size.x, screen.size.y), 1.0f) / 1080.0f;
  float u = l.unit;
  ui::Rect safe = screen.Safe();
  // Insets that leave too little (a bad report) fall back to the whole screen.
  if (safe.Size().x < 600 * u || safe.Size().y < 500 * u) safe = {{0, 0}, glm::max(screen.size, glm::vec2(1))};
  float w = safe.Size().x, h = safe.Size().y;
  float pad = 48 * u;
  float panelW = std::min(w - 2 * 32 * u, 960 * u);
  float titleH = 96 * u, buttonH = 132 * u, hintH = 64 * u;
  // The message box fits the message, within what the screen leaves.
  float room = std::clamp(h - 2 * 32 * u - titleH - buttonH - hintH - 3 * pad, 160 * u, 560 * u);
  float textH = std::clamp((contentHeight + 2 * kTextPadding) * u, 160 * u, room);
  float panelH = pad + titleH + textH + pad + buttonH + hintH;
  l.panel = box(safe.min.x + (w - panelW) * 0.5f, safe.min.y + (h - panelH) * 0.5f, panelW, panelH);
  float x = l.panel.min.x + pad, y = l.panel.min.y + pad, inner = panelW - 2 * pad;
  l.title = box(x, y, inner, titleH);
  y += titleH;
  l.text = box(x, y, inner, textH);
  y += textH + pad;
  float gap = 32 * u;
  float bw = (inner - gap) * 0.5f;
  l.copy = box(x, y, bw, buttonH);
  l.email = box(x + bw + gap, y, bw, buttonH);
  l.hint = box(x, y + buttonH, inner, hintH);
  return l;
}

void SharePanel::Open(std::string title, std::string subject, std::string text) {
  title_ = std::move(title);
  // A link in the message shows a host in another script as what it is.
  subject_ = WithIdnaHosts(subject);
  text_ = WithIdnaHosts(text);
  open_ = true;
  copied_ = false;
  contentHeight_ = 0;
  ++revision_;
}

SharePanel::Region SharePanel::Hit(float x, float y, const ui::Screen& screen) const {
  Layout l = Arrange(screen, contentHeight_);
  glm::vec2 p(x, y);
  if (l.copy.Contains(p)) return Region::Copy;
  if (l.email.Contains(p)) return Region::Email;
  return l.panel.Contains(p) ? Region::Inside : Region::Outside;
}

void SharePanel::Act(Region region) {
  if (!open_) return;
  switch (region) {
    case Region::Copy: Copy(); break;
    case Region::Email: Email(); break;
    case Region::Outside: Close(); break;
    case Region::Inside: break;
  }
  ++revision_;
}

bool SharePanel::Press(float x, float y, const ui::Screen& screen) {
  if (!open_) return false;
  Act(Hit(x, y, screen));
  return true;
}

bool SharePanel::Escape() {
  if (!open_) return false;
  Close();
  ++revision_;
  return true;
}

void SharePanel::Copy() {
  if (!owner_.setClipboard || !owner_.setClipboard(Shown())) {
    owner_.ReportError("share panel: the text could not be put on the clipboard");
    return;
  }
  copied_ = true;
  ++revision_;
}

void SharePanel::Email() {
  owner_.OpenMail(subject_, text_);
  Close();
  ++revision_;
}

}  // namespace engine
}  // namespace vx
