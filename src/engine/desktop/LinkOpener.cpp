#include "engine/desktop/LinkOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/SystemServices.h"

extern char** environ;

namespace vx::desktop {

void LinkOpener::Open(const std::string& link) {
  Reap();
  if (program_.empty()) return;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  std::string program = program_;
  char* argv[] = {program.data(), const_cast<char*>(link.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    services_.ReportError("open link: cannot start " + program + ": " + std::strerror(rc));
    return;
  }
  // The opener is collected the moment it ends, not at the next link: a thread of its own waits for
  // it, and what it reports is told on the game's thread at the next link or at exit.
  try {
    std::thread([ended = ended_, pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      std::lock_guard<std::mutex> lock(ended->mutex);
      ended->statuses.push_back(status);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: collect it at the next link, as before.
    std::lock_guard<std::mutex> lock(ended_->mutex);
    ended_->unwaited.push_back(pid);
  }
}

void LinkOpener::Reap() {
  std::vector<int> statuses;
  {
    std::lock_guard<std::mutex> lock(ended_->mutex);
    std::erase_if(ended_->unwaited, [&](pid_t pid) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == 0) return false;
      statuses.push_back(status);
      return true;
    });
    statuses.insert(statuses.end(), ended_->statuses.begin(), ended_->statuses.end());
    ended_->statuses.clear();
  }
  for (int status : statuses)
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      services_.ReportError("open link: " + program_ + " could not open the link (exit status " +
                            std::to_string(WEXITSTATUS(status)) + ")");
}

std::shared_ptr<LinkOpener> OpenLinksWith(engine::SystemServices& services, std::string program) {
  auto opener = std::make_shared<LinkOpener>(services, std::move(program));
  services.launch = [opener](const std::string& link) { opener->Open(link); };
  return opener;
}

}  // namespace vx::desktop
