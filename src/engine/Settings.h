#pragma once
// The persistent settings store: integers under text keys in a small JSON file.
//
// - Every write replaces the file atomically and durably, so a crash at any moment leaves the old or
//   the new file, and then refreshes a last-good copy beside it (`settings.json.bak`).
// - Several copies of the game may run at once: a read sees what another process saved (one stat()
//   tells whether the file changed), and a write merges into the file's current content under an
//   advisory lock on its folder, so a stale value held in memory never lowers what is stored.
// - A file that cannot be parsed is copied aside as `.corrupt` (never over an earlier copy) and the
//   last-good copy takes its place; a file that exists but cannot be read is never moved: the run
//   keeps its values in memory.
// - A settings file that is a symbolic link (a player's dotfiles) is written through to its target.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/Trace.h"

namespace vx::engine {

class Settings {
 public:
  using Values = std::map<std::string, int32_t, std::less<>>;

  /// An empty path keeps the values in memory only.
  Settings(std::string path, Trace& trace);
  /// The default location: $XDG_DATA_HOME/vexalune/settings.json, else ~/.local/share/vexalune/.
  static std::string DefaultPath();
  /// The values a settings file holds; throws FileError naming the file, the line and the key.
  static Values Parse(const std::string& text, const std::string& label);

  int32_t ReadInt(std::string_view key, int32_t fallback);
  void WriteInt(std::string_view key, int32_t value);
  const std::string& Path() const { return path_; }
  /// False once the run keeps its values in memory only (a file it may not read or replace).
  bool Persistent() const { return !target_.empty(); }

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime = 0, ctime = 0;
    bool operator==(const Stamp&) const = default;
  };
  class Lock;

  bool Resolve();
  void RemoveStaleTemps(bool locked);
  /// Re-reads the file when it changed since it was last read or written.
  void Refresh();
  void Damaged(const std::string& problem);
  bool ReadBackup(Values& out, std::string& problem) const;
  bool KeepAside(std::string& aside, bool copy);
  bool Save(std::string& error);
  void MemoryOnly(const std::string& why);

  std::string path_;    // as given
  std::string target_;  // the file written: the link's target; empty keeps values in memory
  std::string backup_;
  Trace& trace_;
  Values values_;
  Stamp seen_;  // of the file as last read or written; size -1: absent
  int lockDepth_ = 0;
};

}  // namespace vx::engine
