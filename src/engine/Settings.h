#pragma once
// The persistent settings store: integers under text keys in a small JSON file. Every write
// replaces the file atomically and durably, so a crash at any moment leaves the old or the new file.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/Trace.h"

namespace vx::engine {

class Settings {
 public:
  /// An empty path keeps the values in memory only.
  Settings(std::string path, Trace& trace);
  /// The default location: $XDG_DATA_HOME/vexalune/settings.json, else ~/.local/share/vexalune/.
  static std::string DefaultPath();

  int32_t ReadInt(std::string_view key, int32_t fallback) const;
  void WriteInt(std::string_view key, int32_t value);
  const std::string& Path() const { return path_; }

 private:
  void Load();
  bool Save(std::string& error) const;
  std::string path_;
  Trace& trace_;
  std::map<std::string, int32_t, std::less<>> values_;
};

}  // namespace vx::engine
