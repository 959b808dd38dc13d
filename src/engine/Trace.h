#pragma once
// The record of what happened in a run: log lines to standard error, and JSON lines for tools.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vx::engine {

using Json = nlohmann::ordered_json;

class Trace {
 public:
  ~Trace();
  /// Writes trace lines to `path`; false when it cannot be opened.
  bool OpenFile(const std::string& path);
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  /// Every event also goes here (tests keep them in memory).
  void SetListener(std::function<void(const Json&)> listener) { listener_ = std::move(listener); }
  void SetClock(const double* time, const uint64_t* frame) { time_ = time; frame_ = frame; }

  /// Adds "t" and "frame" in front of the fields and writes the line.
  void Event(std::string_view name, Json fields = Json::object());
  void Log(std::string_view line);
  void Error(std::string_view line);
  void Warning(std::string_view line);

 private:
  FILE* file_ = nullptr;
  bool quiet_ = false;
  std::function<void(const Json&)> listener_;
  const double* time_ = nullptr;
  const uint64_t* frame_ = nullptr;
};

}  // namespace vx::engine
