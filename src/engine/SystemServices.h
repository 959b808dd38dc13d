#pragma once
// The system services of platform/System.h: the link check, the share panel that stands in for the
// phone's share sheet where a screen has no better one, and the record the bridge keeps.
//
// A run records by default: links and shares go to the trace and nothing leaves the process, which
// is what the headless runner and the tests want. A backend with a screen switches to Mode::Desktop
// and gives the launcher that opens links its own way (a process on the desktop, a tab on the web).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Overlay.h"
#include "engine/Trace.h"

namespace vx::bridge {
struct Value;
}

namespace vx::engine {

/// The store's web page for an app, without the query (a build setting).
extern const std::string_view kStoreWebDetails;

/// Why the game may not open `url`, or empty when it may: only http, https and market links, and
/// nothing that a program could read as an option.
std::string CheckLink(std::string_view url);
/// The link a desktop opens for a checked one: a market link becomes the store's web page, and a
/// web link's host in another script its IDNA (Punycode) form.
std::string DesktopLink(std::string_view url);
/// A host name with every label outside ASCII in its IDNA form ("xn--..."); empty when it holds
/// what no host may (invalid UTF-8, invisible or dot-like characters).
std::string IdnaHost(std::string_view host);
/// `text` with the host of every web link in it in its IDNA form, as the share panel shows it.
std::string WithIdnaHosts(std::string_view text);
/// Percent-encoding for a URL query value (RFC 3986 unreserved characters stay).
std::string PercentEncode(std::string_view text);
/// A mailto: link with no recipient that fills in the subject and the body.
std::string MailLink(std::string_view subject, std::string_view body);

/// The desktop share panel: the text to share with "Copy" and "Email", over a dimmed game. It takes
/// every pointer press while open; a press outside it or Escape closes it.
class SystemServices;

class SharePanel {
 public:
  explicit SharePanel(SystemServices& owner) : owner_(owner) {}

  struct Layout {
    ui::Rect panel, title, text, copy, email, hint;
    float unit = 1;  // screen pixels per reference pixel
  };
  /// Inner padding of the message box, in reference pixels.
  static constexpr float kTextPadding = 28;
  /// Where everything sits on `screen`, for a message `contentHeight` reference pixels tall (the box
  /// keeps a minimum height and never leaves the part of the screen its notch and bars leave).
  static Layout Arrange(const ui::Screen& screen, float contentHeight = 0);
  /// The drawing layer reports how tall the wrapped message is, so taps and drawing agree.
  void SetContentHeight(float referencePixels) { contentHeight_ = referencePixels; }
  float ContentHeight() const { return contentHeight_; }

  void Open(std::string title, std::string subject, std::string text);
  void Close() { open_ = false; }
  bool IsOpen() const { return open_; }
  enum class Region { Outside, Inside, Copy, Email };
  Region Hit(float x, float y, const ui::Screen& screen) const;
  /// What a tap on `region` does: copy, mail, close (outside) or nothing.
  void Act(Region region);
  /// A tap at screen pixels; true when the panel took it (always while open).
  bool Press(float x, float y, const ui::Screen& screen);
  /// Escape; true when it closed the panel.
  bool Escape();
  void Copy();
  void Email();

  const std::string& Title() const { return title_; }
  const std::string& Subject() const { return subject_; }
  const std::string& Text() const { return text_; }
  /// What the panel shows as the message: the text, else the subject.
  const std::string& Shown() const { return text_.empty() ? subject_ : text_; }
  bool Copied() const { return copied_; }
  /// Bumped on every change, so a drawing layer re-lays-out only when needed.
  unsigned Revision() const { return revision_; }

 private:
  SystemServices& owner_;
  bool open_ = false, copied_ = false;
  std::string title_, subject_, text_;
  unsigned revision_ = 0;
  float contentHeight_ = 0;
};

class Context;

class SystemServices {
 public:
  enum class Mode { Record, Desktop };

  /// Reports to the context's log and shows the panel on its overlays.
  explicit SystemServices(Context& context) : context_(context) {}
  ~SystemServices();
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  Mode mode = Mode::Record;
  /// Puts text on the system clipboard (the windowed build sets it); false when it could not.
  std::function<bool(const std::string&)> setClipboard;
  /// Hands a checked link to the system (Mode::Desktop); none records links without opening them
  /// (a screenshot run).
  std::function<void(const std::string&)> launch;
  /// The system's own share sheet, where it has one: true when it took the share, false to show the
  /// panel instead.
  std::function<bool(std::string_view title, std::string_view subject, std::string_view text)> systemShare;

  /// A link the game asked for: checked, recorded, and opened on the desktop.
  void OpenLink(std::string_view url);
  /// A mail draft with this subject and body (the share panel's "Email").
  void OpenMail(std::string_view subject, std::string_view body);
  /// Offers a share: recorded, and shown in the panel on the desktop.
  void Share(std::string_view title, std::string_view subject, std::string_view text,
             const std::vector<std::string>& files = {});
  SharePanel panel{*this};

  /// Every bridge call in order, as "#1.setType(\"text/plain\") -> #1" and the like.
  std::vector<std::string> bridgeCalls;
  uint32_t nextBridgeObject = 1;
  std::shared_ptr<bridge::Value> activity;

  /// Puts the panel's overlay over the game while the panel is open (Mode::Desktop), and takes it
  /// away once the panel has closed.
  void SyncOverlay();

  /// One error line in the log.
  void ReportError(const std::string& text);

 private:
  void Report(std::string_view event, Json fields);
  void Launch(const std::string& link);
  Context& context_;
  const void* overlay_ = nullptr;
};

}  // namespace vx::engine
