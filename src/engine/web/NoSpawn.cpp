// The web has no processes: the C library leaves posix_spawnp out, and the desktop's link opener
// that calls it gets a clear failure instead of a missing symbol. Links on the web go to the
// browser (WebServices), so only a run that asks for the desktop opener ever reaches this.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
  return ENOSYS;
}
