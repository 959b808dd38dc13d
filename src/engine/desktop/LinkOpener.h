#pragma once
// The desktop's link opener: each checked link goes to the system's opener program as the one
// argument of a new process, never through a shell.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::engine {
class SystemServices;
}

namespace vx::desktop {

class LinkOpener {
 public:
  /// Reports failures through `services`, which must outlive the opener.
  LinkOpener(engine::SystemServices& services, std::string program) : services_(services), program_(std::move(program)) {}
  /// Tells how the openers that ended went.
  ~LinkOpener() { Reap(); }
  LinkOpener(const LinkOpener&) = delete;
  LinkOpener& operator=(const LinkOpener&) = delete;

  void Open(const std::string& link);
  /// Reports how the opener processes that have ended since the last call went; each one is
  /// collected by the system the moment it ends, never left as a zombie.
  void Reap();

 private:
  engine::SystemServices& services_;
  std::string program_;
  struct Ended {
    std::mutex mutex;
    std::vector<int> statuses;
    std::vector<pid_t> unwaited;
  };
  // Shared with the waiting threads, which may outlive this object at exit.
  std::shared_ptr<Ended> ended_ = std::make_shared<Ended>();
};

/// Makes `services` open links through `program` (found on PATH), one process a link. The services
/// keep the opener; the returned one is for a caller that reaps it itself (tests).
std::shared_ptr<LinkOpener> OpenLinksWith(engine::SystemServices& services, std::string program = "xdg-open");

}  // namespace vx::desktop
