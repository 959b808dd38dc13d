// Links: what the game may open (the check, the form a desktop opens), and the services' entry points
// that record a link or a share and hand it to the backend's launcher or share panel.
#include <cctype>
#include <vector>

#include "engine/Context.h"
#include "engine/SystemServices.h"
#include "engine/Utf8.h"
#include "platform/System.h"

#ifndef VX_STORE_WEB_DETAILS
#error "VX_STORE_WEB_DETAILS (the store's web page for an app, without the query) must be defined by the build"
#endif

namespace vx {

void OpenUrl(std::string_view url) { engine::Context::Bound().services.OpenLink(url); }

namespace engine {

const std::string_view kStoreWebDetails = VX_STORE_WEB_DETAILS;

namespace {

// A link far past anything a store page or a mail draft needs; one argument of a new process may
// not exceed 128 KiB on Linux either.
constexpr size_t kMaxLink = 32 * 1024;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerScheme(std::string_view url) {
  std::string s;
  for (char c : url.substr(0, url.find(':'))) s += Lower(c);
  return s;
}

/// The link as it may appear inside one log line: control characters escaped, long ones cut.
std::string Printable(std::string_view s) {
  std::string out = utf8::EscapeForLog(s.substr(0, 200));
  if (s.size() > 200) out += "...";
  return out;
}

/// Characters that show as nothing, as a blank or as a dot: in a link they hide what it names.
bool Deceptive(uint32_t cp) {
  return (cp >= 0x80 && cp <= 0xA0) || cp == 0xAD || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0x3002 ||
         cp == 0xFEFF || cp == 0xFF0E || cp == 0xFF61 || (cp >= 0xFFF9 && cp <= 0xFFFD) || utf8::IsBidiControl(cp);
}

/// RFC 3492 Punycode of one label's code points.
std::string Punycode(const std::vector<uint32_t>& in) {
  constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  auto adapt = [](uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) delta /= kBase - kTMin, k += kBase;
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
  };
  auto digit = [](uint32_t d) { return char(d < 26 ? 'a' + d : '0' + d - 26); };
  std::string out;
  for (uint32_t c : in)
    if (c < 0x80) out += char(c);
  uint32_t h = uint32_t(out.size()), b = h, n = 0x80, delta = 0, bias = 72;
  if (b > 0) out += '-';
  while (h < in.size()) {
    uint32_t m = UINT32_MAX;
    for (uint32_t c : in)
      if (c >= n && c < m) m = c;
    delta += (m - n) * (h + 1);
    n = m;
    for (uint32_t c : in) {
      if (c < n) ++delta;
      if (c != n) continue;
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
        if (q < t) break;
        out += digit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += digit(q);
      bias = adapt(delta, h + 1, h == b);
      delta = 0;
      ++h;
    }
    ++delta;
    ++n;
  }
  return out;
}

/// Where the host of an http(s) link is: [begin, end) of `url`, after any user info and before the
/// port, the path, the query or the fragment.
std::pair<size_t, size_t> HostSpan(std::string_view url) {
  size_t begin = url.find("//") + 2;
  size_t end = url.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = url.size();
  if (size_t colon = url.rfind(':', end); colon != std::string_view::npos && colon >= begin &&
                                          url.find(']', begin) == std::string_view::npos)
    end = colon;
  return {begin, end};
}

}  // namespace

std::string CheckLink(std::string_view url) {
  if (url.empty()) return "the link is empty";
  if (url.front() == '-') return "it begins with '-', which a program would read as an option";
  if (url.size() > kMaxLink) return "it is longer than " + std::to_string(kMaxLink) + " characters";
  for (char ch : url) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return "it contains a blank or a control character";
    // Browsers read a backslash as a slash, so "https://evil.com\\@good.com/" goes to evil.com.
    if (c == '\\') return "it contains a backslash";
  }
  for (size_t i = 0; i < url.size();) {
    size_t start = i;
    uint32_t cp = utf8::Next(url, i);
    if (cp == utf8::kReplacement && url.substr(start, i - start) != "\xEF\xBF\xBD") return "it is not valid UTF-8";
    if (Deceptive(cp)) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "it contains an invisible, blank, dot-like or reordering character (U+%04X)",
                    unsigned(cp));
      return buf;
    }
  }
  size_t colon = url.find(':');
  bool schemeOk = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]));
  for (size_t i = 0; schemeOk && i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    schemeOk = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  if (!schemeOk) return "it has no scheme (only http, https and market links are opened)";
  std::string scheme = LowerScheme(url);
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (rest.substr(0, 2) != "//" || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#')
      return "it names no host";
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    // "https://good.example@evil.example/" shows one host and opens another.
    if (authority.find('@') != std::string_view::npos) return "it carries a user name or password before the host";
    auto [begin, end] = HostSpan(url);
    if (begin == end) return "it names no host";
    if (std::string host = IdnaHost(url.substr(begin, end - begin)); host.empty())
      return "its host is not a valid international domain name";
    return "";
  }
  if (scheme == "market") {
    constexpr std::string_view kDetails = "//details?id=";
    if (rest.substr(0, kDetails.size()) != kDetails || rest.size() == kDetails.size() ||
        rest[kDetails.size()] == '&')
      return "a market link must be market://details?id=APP (no other store page has a desktop equivalent)";
    return "";
  }
  return "the scheme \"" + Printable(url.substr(0, colon)) + "\" is not opened (only http, https and market)";
}

std::string IdnaHost(std::string_view host) {
  std::string out;
  size_t start = 0;
  while (start <= host.size()) {
    size_t dot = std::min(host.find('.', start), host.size());
    std::string_view label = host.substr(start, dot - start);
    std::vector<uint32_t> cps;
    bool ascii = true;
    for (size_t i = 0; i < label.size();) {
      uint32_t cp = utf8::Next(label, i);
      if (cp == utf8::kReplacement || Deceptive(cp)) return "";
      if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
      ascii = ascii && cp < 0x80;
      cps.push_back(cp);
    }
    if (!out.empty() || start > 0) out += '.';
    if (ascii) {
      out.append(label.begin(), label.end());
    } else {
      // A label in another script may hold only letters of its own beside ASCII letters, digits and
      // hyphens; anything else (a slash, a colon look-alike that is ASCII) is no host.
      for (uint32_t cp : cps)
        if (cp < 0x80 && !std::isalnum(int(cp)) && cp != '-') return "";
      if (cps.size() > 63) return "";
      out += "xn--" + Punycode(cps);
    }
    if (dot == host.size()) break;
    start = dot + 1;
  }
  return out;
}

std::string WithIdnaHosts(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t at = std::string_view::npos;
    for (std::string_view scheme : {"http://", "https://"}) {
      for (size_t k = i; k + scheme.size() <= text.size(); ++k)
        if (k < at && LowerScheme(text.substr(k, scheme.size())) + "://" == scheme) {
          at = k;
          break;
        }
    }
    if (at == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view link = text.substr(at, end - at);
    auto [begin, hostEnd] = HostSpan(link);
    std::string host = IdnaHost(link.substr(begin, hostEnd - begin));
    out.append(text.substr(i, at - i));
    if (host.empty()) out.append(link);
    else out += std::string(link.substr(0, begin)) + host + std::string(link.substr(hostEnd));
    i = end;
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::string DesktopLink(std::string_view url) {
  std::string scheme = LowerScheme(url);
  if (scheme == "http" || scheme == "https") {
    // A host in another script goes out in its ASCII form: the browser's address bar then shows
    // the look-alike as what it is.
    auto [begin, end] = HostSpan(url);
    return std::string(url.substr(0, begin)) + IdnaHost(url.substr(begin, end - begin)) + std::string(url.substr(end));
  }
  if (scheme != "market") return std::string(url);
  // No desktop has a handler for the store's own scheme; its web page shows the same app.
  return std::string(kStoreWebDetails) + std::string(url.substr(url.find('?')));
}

std::string PercentEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string MailLink(std::string_view subject, std::string_view body) {
  // Mail wants CRLF line breaks.
  std::string crlf;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) crlf += '\r';
    crlf += body[i];
  }
  std::string link = "mailto:";
  if (!subject.empty()) link += "?subject=" + PercentEncode(subject);
  if (!crlf.empty()) link += (subject.empty() ? "?body=" : "&body=") + PercentEncode(crlf);
  return link;
}

SystemServices::~SystemServices() {
  panel.Close();
  SyncOverlay();
  // The launcher may report as it ends (the desktop's tells how its last openers went).
  launch = nullptr;
}

void SystemServices::Report(std::string_view event, Json fields) { context_.trace.Event(event, std::move(fields)); }

void SystemServices::ReportError(const std::string& text) { context_.trace.Error(text); }

void SystemServices::OpenLink(std::string_view url) {
  if (std::string why = CheckLink(url); !why.empty()) {
    ReportError("open link: refused \"" + Printable(url) + "\": " + why);
    return;
  }
  Report("url", {{"url", url}});
  if (mode == Mode::Desktop) Launch(DesktopLink(url));
}

void SystemServices::OpenMail(std::string_view subject, std::string_view body) {
  std::string link = MailLink(subject, body);
  if (link.size() > kMaxLink) {
    ReportError("share panel: the message is too long for a mail link");
    return;
  }
  Report("url", {{"url", link}});
  if (mode == Mode::Desktop) Launch(link);
}

void SystemServices::Share(std::string_view title, std::string_view subject, std::string_view text,
                           const std::vector<std::string>& files) {
  Json fields{{"title", title}, {"subject", subject}, {"text", text}};
  if (!files.empty()) fields["files"] = files;
  Report("share", std::move(fields));
  if (mode != Mode::Desktop) return;
  if (systemShare && systemShare(title, subject, text)) return;
  panel.Open(std::string(title), std::string(subject), std::string(text));
  SyncOverlay();
}

void SystemServices::Launch(const std::string& link) {
  if (launch) launch(link);
}

}  // namespace engine
}  // namespace vx
