// A process that uses the settings store the way the game does, for the tests that need real
// processes: several at once, one killed in the middle of a save, one run as another user.
//   vx-settings-tool FILE read KEY          prints the value (or "absent")
//   vx-settings-tool FILE win N             N times: read "Level" (default 1), write it plus one
//   vx-settings-tool FILE win-after GO      reads "Level" now, waits until GO exists, then wins once
//   vx-settings-tool FILE loop              wins until killed
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Settings.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vx-settings-tool FILE read KEY | win N | win-after GO | loop\n");
    return 2;
  }
  vx::engine::Trace trace;
  trace.SetQuiet(true);
  vx::engine::Settings store(argv[1], trace);
  std::string cmd = argv[2];
  auto win = [&] {
    int32_t v = store.ReadInt("Level", 1);
    store.WriteInt("Level", v + 1);
    return v;
  };
  if (cmd == "read" && argc == 4) {
    int32_t v = store.ReadInt(argv[3], INT32_MIN);
    if (v == INT32_MIN) std::printf("absent\n");
    else std::printf("%d\n", v);
  } else if (cmd == "win" && argc == 4) {
    for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) win();
    std::printf("%d\n", store.ReadInt("Level", 1));
  } else if (cmd == "win-after" && argc == 4) {
    std::printf("%d\n", store.ReadInt("Level", 1));
    std::fflush(stdout);
    while (::access(argv[3], F_OK) != 0) ::usleep(2000);
    win();
    std::printf("%d\n", store.ReadInt("Level", 1));
  } else if (cmd == "loop") {
    for (;;) win();
  } else {
    std::fprintf(stderr, "vx-settings-tool: unknown command %s\n", cmd.c_str());
    return 2;
  }
  return 0;
}
