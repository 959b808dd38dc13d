// A cold start shares its compiling with a second context (engine/desktop/WarmUp.h): it must leave the
// window's picture exactly as it is, and come only where the driver keeps what it compiles.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace vx::test
