#include "engine/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/SceneFile.h"

namespace vx::engine {

namespace fs = std::filesystem;

Settings::Settings(std::string path, Trace& trace) : path_(std::move(path)), trace_(trace) { Load(); }

std::string Settings::DefaultPath() {
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.local/share";
  else base = ".";
  return base + "/vexalune/settings.json";
}

void Settings::Load() {
  std::error_code ec;
  if (!fs::exists(path_, ec)) return;
  std::string problem;
  try {
    Json j = ParseJson(ReadTextFile(path_, 1u << 20), path_);
    if (!j.is_object()) throw FileError(path_ + ": expected an object of integer settings");
    std::map<std::string, int32_t, std::less<>> values;
    for (auto& [k, v] : j.items()) {
      if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX ||
          (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT32_MAX)))
        throw FileError(path_ + ": key \"" + k + "\": expected a 32-bit integer");
      values[k] = v.get<int32_t>();
    }
    values_ = std::move(values);
    return;
  } catch (const FileError& e) {
    problem = e.what();
  }
  // Keep the unreadable file under a name of its own, never over an earlier one, and go on with
  // defaults; the next write starts a fresh file.
  for (int n = 0; n < 1000; ++n) {
    std::string aside = path_ + ".corrupt" + (n ? "." + std::to_string(n) : "");
    if (::link(path_.c_str(), aside.c_str()) == 0) {
      ::unlink(path_.c_str());
      trace_.Error("settings: " + problem + "; kept it as " + aside + " and started from defaults");
      return;
    }
    if (errno != EEXIST) break;
  }
  trace_.Error("settings: " + problem + "; could not keep it aside (" + std::strerror(errno) +
               "), so it will not be written over; starting from defaults");
  // Writing would destroy the only copy; keep values in memory only.
  path_.clear();
}

int32_t Settings::ReadInt(std::string_view key, int32_t fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void Settings::WriteInt(std::string_view key, int32_t value) {
  values_[std::string(key)] = value;
  if (path_.empty()) return;
  std::string error;
  if (!Save(error)) trace_.Error("settings: could not save " + path_ + ": " + error + "; the old file is unchanged");
}

bool Settings::Save(std::string& error) const {
  Json j = Json::object();
  for (auto& [k, v] : values_) j[k] = v;
  std::string text = j.dump(2) + "\n";

  fs::path target(path_);
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string tmp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  };
  ::fchmod(fd, 0644);
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    done += size_t(n);
  }
  if (::fsync(fd) != 0) return fail("fsync");
  if (::close(fd) != 0) {
    error = std::string("close: ") + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    error = std::string("rename: ") + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename is durable only once the folder itself is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace vx::engine
