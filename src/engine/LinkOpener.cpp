// The link opener: checks what the game asks to open, records it, and on the desktop hands it to the
// system's opener as one argument of a new process, never through a shell.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/Runtime.h"
#include "engine/SystemServices.h"
#include "platform/System.h"

// POSIX leaves this declaration to the program. Launch passes it on so that the opener runs with
// the game's own environment.
extern char** environ;

#ifndef VX_STORE_WEB_DETAILS
#error "VX_STORE_WEB_DETAILS (the store's web page for an app, without the query) must be defined by the build"
#endif

namespace vx {

void OpenUrl(std::string_view url) { engine::SystemServices::Current().OpenLink(url); }

namespace engine {

const std::string_view kStoreWebDetails = VX_STORE_WEB_DETAILS;

namespace {

// A link far past anything a store page or a mail draft needs; one argument of a new process may
// not exceed 128 KiB on Linux either.
constexpr size_t kMaxLink = 32 * 1024;

// ASCII only, so the result does not change with the locale as std::tower's could.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerScheme(std::string_view url) {
  std::string s;
  for (char c : url.substr(0, url.find(':'))) s += Lower(c);
  return s;
}

/// The link as it may appear inside one log line: control characters escaped, long ones cut.
std::string Printable(std::string_view s) {
  std::string out;
  // The limit counts what is written, and an escaped byte takes four characters: 199 plain ones
  // and one escape make 203 before the dots.
  for (size_t i = 0; i < s.size() && out.size() < 200; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  if (out.size() >= 200) out += "...";
  return out;
}

// Without a runtime there is no log and the event is dropped, whereas ReportError falls back to
// stderr.
void Report(std::string_view event, Json fields) {
  if (Runtime* r = Runtime::CurrentOrNull()) r->Log().Event(event, std::move(fields));
}

void ReportError(const std::string& text) {
  if (Runtime* r = Runtime::CurrentOrNull()) r->ReportError(text);
  else std::fprintf(stderr, "error: %s\n", text.c_str());
}

// Returns a reference so that the constructor and destructor can change the one slot the process
// has.
SystemServices*& Installed() {
  static SystemServices* current = nullptr;
  return current;
}

}  // namespace

// Returns why the link is refused, or an empty string when it may be opened.
std::string CheckLink(std::string_view url) {
  if (url.empty()) return "the link is empty";
  if (url.front() == '-') return "it begins with '-', which a program would read as an option";
  if (url.size() > kMaxLink) return "it is longer than " + std::to_string(kMaxLink) + " characters";
  for (char ch : url) {
    // Compared as unsigned: where char is signed, the bytes of UTF-8 letters would be negative and
    // count as control characters.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return "it contains a blank or a control character";
  }
  size_t colon = url.find(':');
  bool schemeOk = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]));
  for (size_t i = 0; schemeOk && i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    schemeOk = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  // Must come before the text after the colon is taken: with no colon, its position is npos and
  // adding 1 wraps to 0.
  if (!schemeOk) return "it has no scheme (only http, https and market links are opened)";
  std::string scheme = LowerScheme(url);
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (rest.substr(0, 2) != "//" || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#')
      return "it names no host";
    return "";
  }
  if (scheme == "market") {
    constexpr std::string_view kDetails = "//details?id=";
    // The id may not be empty, whether the link ends there or goes on with '&'. DesktopLink relies
    // on the '?' this guarantees.
    if (rest.substr(0, kDetails.size()) != kDetails || rest.size() == kDetails.size() ||
        rest[kDetails.size()] == '&')
      return "a market link must be market://details?id=APP (no other store page has a desktop equivalent)";
    return "";
  }
  return "the scheme \"" + Printable(url.substr(0, colon)) + "\" is not opened (only http, https and market)";
}

std::string DesktopLink(std::string_view url) {
  if (LowerScheme(url) != "market") return std::string(url);
  // No desktop has a handler for the store's own scheme; its web page shows the same app.
  return std::string(kStoreWebDetails) + std::string(url.substr(url.find('?')));
}

// Works byte by byte, so a blank gives %20 and a two-byte UTF-8 letter gives two escapes. The
// unsigned byte keeps both table indexes within 0 to 15.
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

// Names no recipient. A '\r' goes in only where the body lacks one, so "a\nb" and "a\r\nb" both
// end as "a%0D%0Ab".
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

// The newest instance becomes the current one and remembers the one before, so instances must be
// destroyed in the reverse order of their making.
SystemServices::SystemServices() {
  previous_ = Installed();
  Installed() = this;
}

SystemServices::~SystemServices() {
  panel.Close();
  SyncOverlay();
  Reap();
  Installed() = previous_;
}

SystemServices& SystemServices::Current() {
  if (SystemServices* s = Installed()) return *s;
  // A run that installs nothing records and opens nothing.
  static SystemServices* fallback = [] {
    auto* s = new SystemServices();  // lives to the end of the process; never uninstalls itself
    // The constructor has just installed the fallback; the slot was null on the way here and is
    // set back, so a later instance does not keep the fallback as its previous one.
    Installed() = nullptr;
    return s;
  }();
  return *fallback;
}

void SystemServices::OpenLink(std::string_view url) {
  if (std::string why = CheckLink(url); !why.empty()) {
    ReportError("open link: refused \"" + Printable(url) + "\": " + why);
    return;
  }
  // The log gets the link as the game gave it, in every mode; only the launched copy is turned
  // into its desktop form.
  Report("url", {{"url", url}});
  if (mode == Mode::Desktop) Launch(DesktopLink(url));
}

void SystemServices::OpenMail(std::string_view subject, std::string_view body) {
  std::string link = MailLink(subject, body);
  // CheckLink would refuse the mailto scheme, so the length is tested here, after encoding: 11000
  // blanks grow to 33000 characters, past the limit of 32768.
  if (link.size() > kMaxLink) {
    ReportError("share panel: the message is too long for a mail link");
    return;
  }
  Report("url", {{"url", link}});
  if (mode == Mode::Desktop) Launch(link);
}

// The request is logged in every mode, with "files" only when there are some; the panel opens on
// the desktop alone.
void SystemServices::Share(std::string_view title, std::string_view subject, std::string_view text,
                           const std::vector<std::string>& files) {
  Json fields{{"title", title}, {"subject", subject}, {"text", text}};
  if (!files.empty()) fields["files"] = files;
  Report("share", std::move(fields));
  if (mode != Mode::Desktop) return;
  panel.Open(std::string(title), std::string(subject), std::string(text));
  SyncOverlay();
}

// Starts the opener and returns without waiting for it. Children that have ended are collected
// first, so they do not pile up as zombies; an empty opener starts nothing.
void SystemServices::Launch(const std::string& link) {
  Reap();
  if (opener.empty()) return;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  // Keeps the opener from reading the game's own standard input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // A child inherits the blocked signals of the calling thread; the empty mask clears them, and it
  // takes effect only with this flag.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  std::string program = opener;
  char* argv[] = {program.data(), const_cast<char*>(link.c_str()), nullptr};
  pid_t pid = 0;
  // Searches PATH for the program. The error comes back as the return value, not in errno, hence
  // strerror(rc).
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ReportError("open link: cannot start " + program + ": " + std::strerror(rc));
    return;
  }
  children_.push_back(pid);
}

void SystemServices::Reap() {
  std::erase_if(children_, [&](pid_t pid) {
    int status = 0;
    // WNOHANG keeps this from blocking. 0 means still running, so the child stays listed; its own
    // pid or an error drops it, since there is nothing left to wait for.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0) return false;
    if (r == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
      ReportError("open link: " + opener + " could not open the link (exit status " +
                  std::to_string(WEXITSTATUS(status)) + ")");
    return true;
  });
}

}  // namespace engine
}  // namespace vx
