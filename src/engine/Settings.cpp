#include "engine/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/SceneFile.h"

namespace vx::engine {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFile = 1u << 20;
// A temporary file older than this is left over from a crash even when no lock says so.
constexpr time_t kStaleSeconds = 60;

std::string Folder(const std::string& path) {
  std::string dir = fs::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}

std::string Errno() { return std::strerror(errno); }

int64_t Nanos(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

/// Replaces `path` with `text` through a temporary file in the same folder: the old or the new file,
/// whole, whatever moment a crash comes at.
bool Replace(const std::string& path, const std::string& text, std::string& error) {
  std::string dir = Folder(path);
  std::string tmp = dir + "/." + fs::path(path).filename().string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return error = "cannot create a file in " + dir + ": " + Errno(), false;
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + Errno();
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  };
  struct stat old {};
  ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644);
  if (!WriteAll(fd, text.data(), text.size())) return fail("write");
  if (::fsync(fd) != 0) return fail("fsync");
  if (::close(fd) != 0) {
    error = "close: " + Errno();
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "rename: " + Errno();
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename is durable only once the folder itself is on disk.
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool IsOurTemp(const std::string& entry, const std::string& file) {
  for (const std::string& stem : {"." + file + ".tmp-", "." + file + ".bak.tmp-"}) {
    if (entry.size() != stem.size() + 6 || entry.compare(0, stem.size(), stem) != 0) continue;
    bool ok = true;
    for (size_t i = stem.size(); i < entry.size(); ++i) ok = ok && std::isalnum(static_cast<unsigned char>(entry[i]));
    if (ok) return true;
  }
  return false;
}

}  // namespace

/// An advisory lock on the settings file's folder, so one process's read-merge-write never
/// interleaves with another's. The folder rather than the file: every save replaces the file.
/// Where the file system has no locks (the web's), the store goes on without one.
class Settings::Lock {
 public:
  explicit Lock(Settings& s) : s_(s) {
    // A second descriptor of this process would wait on the first one's lock: nest instead.
    if (s_.lockDepth_++ > 0) return;
    fd_ = ::open(Folder(s_.target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~Lock() {
    --s_.lockDepth_;
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  Settings& s_;
  int fd_ = -1;
};

Settings::Settings(std::string path, Trace& trace) : path_(std::move(path)), trace_(trace) {
  if (path_.empty() || !Resolve()) return;
  std::error_code ec;
  fs::create_directories(Folder(target_), ec);
  {
    Lock lock(*this);
    RemoveStaleTemps(lock.Held());
  }
  Refresh();
}

std::string Settings::DefaultPath() {
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.local/share";
  else base = ".";
  return base + "/vexalune/settings.json";
}

Settings::Values Settings::Parse(const std::string& text, const std::string& label) {
  Json j = ParseJson(text, label);
  if (!j.is_object()) throw FileError(label + ": expected an object of integer settings");
  Values values;
  for (auto& [k, v] : j.items()) {
    // Another writer may have put a whole number as 2.0; it means 2.
    double d = v.is_number() ? v.get<double>() : NAN;
    bool whole = v.is_number_integer() ? (v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                                                                : v.get<int64_t>() >= INT32_MIN &&
                                                                      v.get<int64_t>() <= INT32_MAX)
                                       : std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX;
    if (!whole) throw FileError(label + ": key \"" + k + "\": expected a whole number that fits in 32 bits");
    values[k] = v.is_number_integer() ? int32_t(v.get<int64_t>()) : int32_t(d);
  }
  return values;
}

int32_t Settings::ReadInt(std::string_view key, int32_t fallback) {
  Refresh();
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void Settings::WriteInt(std::string_view key, int32_t value) {
  values_[std::string(key)] = value;
  if (target_.empty()) return;
  Lock lock(*this);
  // Merge into what is on disk now: another copy of the game may have saved since this one read.
  Refresh();
  if (target_.empty()) return;
  values_[std::string(key)] = value;
  std::string error;
  if (!Save(error)) trace_.Error("settings: could not save " + target_ + ": " + error + "; the old file is unchanged");
}

bool Settings::Resolve() {
  std::string at = path_;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // A link the player did not make could send the writes anywhere the game may write.
    std::string dir = Folder(at);
    if (hops >= 40 || st.st_uid != ::geteuid() || ::access(dir.c_str(), W_OK) != 0) {
      MemoryOnly(at + " is a symbolic link " +
                 std::string(hops >= 40 ? "in a chain too long" : "that is not the player's own, or in a folder the player cannot write") +
                 "; it is not followed, and this run keeps its settings in memory");
      return false;
    }
    std::string to(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
    if (n <= 0) {
      MemoryOnly(at + ": cannot read the symbolic link (" + Errno() + "); this run keeps its settings in memory");
      return false;
    }
    to.resize(size_t(n));
    at = to.front() == '/' ? to : dir + "/" + to;
  }
  target_ = at;
  backup_ = at + ".bak";
  return true;
}

void Settings::RemoveStaleTemps(bool locked) {
  // Only our own pattern, only regular files of ours: the folder may be the player's dotfiles.
  std::string dir = Folder(target_), file = fs::path(target_).filename().string();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!IsOurTemp(name, file)) continue;
    std::string p = dir + "/" + name;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Without the lock another copy of the game could be writing this one right now.
    if (!locked && now - st.st_mtime < kStaleSeconds) continue;
    ::unlink(p.c_str());
  }
  ::closedir(d);
}

void Settings::Refresh() {
  if (target_.empty()) return;
  struct stat st {};
  if (::stat(target_.c_str(), &st) != 0) {
    if (errno != ENOENT) return MemoryOnly(target_ + ": cannot be read (" + Errno() +
                                           "); it is left as it is, and this run keeps its settings in memory");
    // Removed since it was read (the player starting over): what is stored is nothing.
    if (seen_.size >= 0) values_.clear();
    seen_ = Stamp{};
    return;
  }
  Stamp now{st.st_dev, st.st_ino, st.st_size, Nanos(st.st_mtim), Nanos(st.st_ctim)};
  if (now == seen_) return;
  try {
    values_ = Parse(ReadTextFile(target_, kMaxFile), target_);
    seen_ = now;
  } catch (const UnreadableFile& e) {
    // Nothing says the content is bad: moving or replacing it could lose the only copy.
    Values backup;
    std::string ignored;
    bool fromBackup = ReadBackup(backup, ignored);
    if (fromBackup) values_ = std::move(backup);
    MemoryOnly(std::string(e.what()) + "; it is left as it is, and this run keeps its settings in memory" +
               (fromBackup ? " (read from the last good copy " + backup_ + ")" : ""));
  } catch (const FileError& e) {
    Damaged(e.what());
  }
}

void Settings::Damaged(const std::string& problem) {
  Lock lock(*this);
  // Another copy of the game may have dealt with it while this one waited for the lock.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    try {
      values_ = Parse(ReadTextFile(target_, kMaxFile), target_);
      seen_ = Stamp{st.st_dev, st.st_ino, st.st_size, Nanos(st.st_mtim), Nanos(st.st_ctim)};
      return;
    } catch (const FileError&) {
    }
  } else {
    values_.clear();
    seen_ = Stamp{};
    return;
  }
  Values backup;
  std::string backupProblem;
  bool restore = ReadBackup(backup, backupProblem);
  std::string aside;
  // With a good copy to restore, the damaged file is copied aside and then replaced, so no moment
  // exists at which neither is there; without one, it is simply renamed aside.
  if (!KeepAside(aside, restore)) {
    if (restore) values_ = std::move(backup);
    else values_.clear();
    std::string why = Errno();
    MemoryOnly(problem + "; could not keep it aside (" + why + "), so it will not be written over; " +
               (restore ? "going on with the last good copy " + backup_ : "starting from defaults"));
    return;
  }
  if (!restore) {
    values_.clear();
    seen_ = Stamp{};
    trace_.Error("settings: " + problem + "; kept it as " + aside + " and started from defaults");
    return;
  }
  values_ = std::move(backup);
  std::string error;
  if (Save(error))
    trace_.Error("settings: " + problem + "; kept it as " + aside + " and went back to the last good copy " + backup_);
  else
    MemoryOnly(problem + "; kept it as " + aside + " but could not put the last good copy " + backup_ +
               " in its place (" + error + "); this run keeps its settings in memory");
}

bool Settings::ReadBackup(Values& out, std::string& problem) const {
  try {
    out = Parse(ReadTextFile(backup_, kMaxFile), backup_);
    return true;
  } catch (const FileError& e) {
    problem = e.what();
    return false;
  }
}

bool Settings::KeepAside(std::string& aside, bool copy) {
  // The name is taken with an exclusive create, never over an earlier copy; link() would do it in
  // one step but is missing on some file systems (the web's).
  for (int n = 0; n < 1000; ++n) {
    std::string name = target_ + ".corrupt" + (n ? "." + std::to_string(n) : "");
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool ok = true;
    if (copy) {
      int in = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ok = in >= 0;
      char buf[1 << 16];
      for (ssize_t got; ok && (got = ::read(in, buf, sizeof buf)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        ok = got > 0 && WriteAll(fd, buf, size_t(got));
      }
      if (in >= 0) ::close(in);
      ok = ok && ::fsync(fd) == 0;
      ok = ::close(fd) == 0 && ok;
    } else {
      ::close(fd);
      ok = ::rename(target_.c_str(), name.c_str()) == 0;
    }
    if (!ok) {
      int e = errno;
      ::unlink(name.c_str());
      errno = e;
      return false;
    }
    aside = name;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool Settings::Save(std::string& error) {
  Json j = Json::object();
  for (auto& [k, v] : values_) j[k] = v;
  std::string text = j.dump(2) + "\n";
  if (!Replace(target_, text, error)) return false;
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0)
    seen_ = Stamp{st.st_dev, st.st_ino, st.st_size, Nanos(st.st_mtim), Nanos(st.st_ctim)};
  // The last-good copy follows only a save that reached the disk.
  std::string backupError;
  if (!Replace(backup_, text, backupError))
    trace_.Warning("settings: could not refresh the last good copy " + backup_ + ": " + backupError);
  return true;
}

void Settings::MemoryOnly(const std::string& why) {
  trace_.Error("settings: " + why);
  target_.clear();
}

}  // namespace vx::engine
