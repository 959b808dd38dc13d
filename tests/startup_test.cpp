// A cold start shares its compiling with a second context (engine/desktop/WarmUp.h): it must leave the
// window's picture exactly as it is, and come only where the driver keeps what it compiles.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/desktop/Pages.h"
#include "support/Window.h"

namespace vx::test {

TEST(StartUp, TheFirstFramesAreTheSameWithOrWithoutTheWarmUp) {
  // The warm-up draws the same scene beside the window's first frame, from its own context; a level
  // shows every pass (shadows, sky, balls, the box, text), and a second frame shows any state left
  // behind by the first.
  Picture pictures[2];
  for (int warm = 0; warm < 2; ++warm) {
    setenv("VEXALUNE_WARMUP", warm ? "1" : "0", 1);
    Window w;
    w.Frames(1);
    w.Frames(1);
    pictures[warm] = Grab(*w.app);
  }
  unsetenv("VEXALUNE_WARMUP");
  ASSERT_GT(pictures[0].w, 0);
  EXPECT_EQ(pictures[0].w, pictures[1].w);
  EXPECT_EQ(pictures[0].h, pictures[1].h);
  EXPECT_TRUE(pictures[0].px == pictures[1].px) << "the warm-up changed the window's picture";
}

TEST(StartUp, TheWarmUpComesOnlyWhereTheDriverKeepsWhatItCompiles) {
  // In order, with one home for the game's files: whether each start makes a second context.
  TempDir dir;
  struct Case {
    const char* what;
    const char* env;
    const char* cache;  // the driver's cache folder
    bool warms;
  } cases[] = {
      {"a first start", "", "a", true},
      {"the cache is filled and noted", "", "a", false},
      {"another cache folder", "", "b", true},
      {"the cache off: nothing kept, nothing shared", "MESA_SHADER_CACHE_DISABLE=true", "c", false},
      {"turned off", "VEXALUNE_WARMUP=0", "d", false},
      {"settings kept in memory keep no note", "PREFS=-", "a", true},
  };
  for (const Case& c : cases) {
    std::string env = c.env;
    std::string prefs = env == "PREFS=-" ? " --prefs -" : "";
    if (!prefs.empty()) env.clear();
    std::string cmd = "SDL_VIDEODRIVER=offscreen XDG_DATA_HOME=" + dir.File("home") + " MESA_SHADER_CACHE_DISABLE=false" +
                      " MESA_SHADER_CACHE_DIR=" + dir.File(c.cache) + " " + env + " " + std::string(VX_BINARY) + prefs +
                      " --quiet --frames 3 --stats 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p) << cmd;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << "\n" << out;
    EXPECT_NE(out.find("first frame after"), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(out.find("warm-up context") != std::string::npos, c.warms) << c.what << "\n" << out;
  }
}

TEST(StartUp, DroppingTheLibrariesPagesLosesNothingTheyWrote) {
  // In a child, so that a lost page (a vtable, the offset table, unwinding data) is a crash reported
  // here: every kind of relocated or read-only data a library reads is used after the drop.
  auto fileKb = [] {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("RssFile:", 0) == 0) return std::atol(line.c_str() + 8);
    return -1L;
  };
  auto use = [] {
    std::ostringstream out;
    out << 42 << ' ' << 2.5;
    std::function<std::string(const std::string&)> twice = [](const std::string& s) { return s + s; };
    try {
      throw std::runtime_error(twice(out.str()));
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string before = use();
    long held = fileKb();
    vx::desktop::DropLibraryPages();
    long left = fileKb();
    std::string after = use();
    _exit(after != before || after != "42 2.542 2.5" ? 2 : !(left < held) ? 3 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << " after the drop";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the library's data changed";
  EXPECT_NE(WEXITSTATUS(status), 3) << "no page was given back";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace vx::test
