#include "engine/Trace.h"

#include <cmath>

namespace vx::engine {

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
    std::string line = e.dump(-1, ' ', false, Json::error_handler_t::replace);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
  }
  if (listener_) listener_(e);
}

void Trace::Log(std::string_view line) {
  if (!quiet_) std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  Event("log", {{"text", line}});
}

void Trace::Error(std::string_view line) {
  std::fprintf(stderr, "error: %.*s\n", int(line.size()), line.data());
  Event("error", {{"text", line}});
}

void Trace::Warning(std::string_view line) {
  if (!quiet_) std::fprintf(stderr, "warning: %.*s\n", int(line.size()), line.data());
  Event("warning", {{"text", line}});
}

}  // namespace vx::engine
