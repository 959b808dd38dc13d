#include "engine/Trace.h"

#include <cmath>

#include "engine/Utf8.h"

namespace vx::engine {

namespace {

/// The JSON text already escapes C0 controls; C1 controls and bidirectional controls pass it as
/// raw UTF-8, and a terminal showing `--trace -` would act on them. Escaped, the line parses the same.
std::string TerminalSafe(std::string line) {
  std::string out;
  bool changed = false;
  for (size_t i = 0; i < line.size();) {
    size_t start = i;
    uint32_t cp = utf8::Next(line, i);
    if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x7F || utf8::IsBidiControl(cp)) {
      if (!changed) out = line.substr(0, start), changed = true;
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
      out += buf;
    } else if (changed) {
      out.append(line, start, i - start);
    }
  }
  return changed ? out : line;
}

/// One line of standard error: what a file put in the text is shown, never acted on.
void Print(const char* prefix, std::string_view line) {
  std::string safe = utf8::EscapeForLog(line);
  std::fprintf(stderr, "%s%s\n", prefix, safe.c_str());
}

}  // namespace

Trace::~Trace() {
  if (file_ && file_ != stdout) std::fclose(file_);
  else if (file_) std::fflush(file_);
}

bool Trace::OpenFile(const std::string& path) {
  if (file_ && file_ != stdout) std::fclose(file_);
  file_ = path == "-" ? stdout : std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void Trace::Event(std::string_view name, Json fields) {
  if (!file_ && !listener_) return;
  Json e;
  // Game time is a whole number of microseconds headless; rounding keeps the text short and stable.
  double t = time_ ? std::round(*time_ * 1e6) / 1e6 : 0.0;
  e["t"] = t;
  e["frame"] = frame_ ? *frame_ : 0;
  e["event"] = name;
  for (auto& [k, v] : fields.items()) e[k] = std::move(v);
  if (file_) {
    std::string line = TerminalSafe(e.dump(-1, ' ', false, Json::error_handler_t::replace));
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
  }
  if (listener_) listener_(e);
}

void Trace::Log(std::string_view line) {
  if (!quiet_) Print("", line);
  Event("log", {{"text", line}});
}

void Trace::Error(std::string_view line) {
  Print("error: ", line);
  Event("error", {{"text", line}});
}

void Trace::Warning(std::string_view line) {
  if (!quiet_) Print("warning: ", line);
  Event("warning", {{"text", line}});
}

}  // namespace vx::engine
