// The headless runner as a program: a repeatable trace, saved progress that outlives the process, and
// clear errors for bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/Harness.h"

namespace vx::test {

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
  std::vector<Json> events;
};

/// Runs the game's binary with `args` (and `env` assignments in front) and reads its trace.
Outcome Game(const TempDir& dir, const std::string& args, const std::string& env = "") {
  std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
  std::string cmd = env + " " + VX_BINARY + std::string(" --headless ") + args + " > " + out + " 2> " + err;
  Outcome r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) r.events.push_back(Json::parse(line));
  return r;
}

std::vector<Json> Of(const Outcome& r, const std::string& kind) {
  std::vector<Json> out;
  for (auto& e : r.events)
    if (e["event"] == kind) out.push_back(e);
  return out;
}

/// A roster of fixture scenes in `dir`: a menu, a level won by gravity, and a quiet level after it.
std::string FixtureRoster(const TempDir& dir) {
  return WriteRoster(dir, {FixtureScene("menu.json"), FixtureScene("drop_win.json", "Level 1"), FixtureScene("quiet.json", "Level 2")});
}

}  // namespace

TEST(Headless, SameInputsGiveTheSameTraceByteForByte) {
  TempDir dir;
  std::string script = dir.Write("input.txt", "# hold right, then left, then let go\n0.5 down 900\n4.0 move 100 300\n7.25 up\n");
  std::string args = "--start 1 --seconds 12 --prefs - --input " + script + " --trace -";
  Outcome a = Game(dir, args), b = Game(dir, args);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_FALSE(a.events.empty());
  EXPECT_EQ(a.out, b.out);
  for (auto& e : a.events) {
    EXPECT_TRUE(e.contains("t") && e.contains("frame")) << e.dump();
  }
  EXPECT_EQ(a.events.front()["event"], "scene");
  EXPECT_EQ(a.events.front()["index"], 1);
  const Json& end = a.events.back();
  ASSERT_EQ(end["event"], "end");
  for (const char* key : {"scene", "name", "sky", "texts", "balls", "objects"}) EXPECT_TRUE(end.contains(key)) << key;
  EXPECT_NEAR(end["sky"]["_Rotation"].get<double>(), 12 * 0.8, 1e-4);
  ASSERT_FALSE(end["objects"].empty());
  EXPECT_EQ(end["objects"][0].size(), 3u);
}

// Two runs of the program over the same user data folder: the first win writes 2, and the second run
// reads it back from the disk and writes 3.
TEST(Headless, SavedProgressSurvivesARestart) {
  TempDir dir;
  std::string roster = FixtureRoster(dir);
  std::string env = "XDG_DATA_HOME=" + dir.File("data");
  std::string args = "--scenes " + roster + " --start 1 --seconds 1 --quiet --trace -";
  Outcome first = Game(dir, args, env);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(Of(first, "prefs").size(), 1u);
  EXPECT_EQ(Of(first, "prefs")[0]["value"], 2);
  std::string saved = dir.File("data/vexalune/settings.json");
  EXPECT_EQ(Json::parse(ReadAll(saved))["Level"], 2);
  Outcome second = Game(dir, args, env);
  ASSERT_EQ(Of(second, "prefs").size(), 1u);
  EXPECT_EQ(Of(second, "prefs")[0]["value"], 3);
  EXPECT_EQ(Json::parse(ReadAll(saved))["Level"], 3);
}

TEST(Headless, BadInputIsAClearErrorAndAFailingExit) {
  TempDir dir;
  std::string roster = FixtureRoster(dir);
  struct Case {
    std::string args;
    std::string says;
  } cases[] = {
      {"--input " + dir.Write("bad.txt", "1.0 down 900\n\n2.0 hover 3\n"), "bad.txt: line 3: unknown event \"hover\""},
      {"--input " + dir.Write("back.txt", "2.0 down 900\n1.0 up\n"), "back.txt: line 2: times must not go backwards"},
      {"--input " + dir.File("absent.txt"), "absent.txt: cannot be read"},
      {"--start -1", "build index -1 is not in the roster"},
      {"--scenes " + dir.Write("empty.json", "{\"scenes\": []}"), "the roster lists no scene"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string args = c.args.rfind("--scenes", 0) == 0 ? c.args : "--scenes " + roster + " " + c.args;
    Outcome r = Game(dir, args + " --frames 3 --prefs - --quiet");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// The command line as documented: each mistake is one clear line and exit status 2, before anything runs.
TEST(CommandLine, OptionsAndTheirMistakes) {
  TempDir dir;
  struct Case {
    std::string args;
    int status;
    std::string says;  // on standard error, or for status 0 on standard output
  } cases[] = {
      {"--help", 0, "usage: vexalune [--headless] [options]"},
      {"-h", 0, "--check-scenes [ROSTER]"},
      {"--version", 0, "vexalune "},
      {"--start", 2, "vexalune: --start needs a value\nusage:"},
      {"--start 1.5", 2, "--start: bad value \"1.5\""},
      {"--frames -3", 2, "--frames: bad value \"-3\""},
      {"--seconds nan", 2, "--seconds: bad value \"nan\""},
      {"--scenes --quiet", 2, "--scenes needs a roster file"},
      {"--input", 2, "--input needs a script file"},
      {"--screen 1080", 2, "--screen needs WIDTHxHEIGHT, for example 1080x1920"},
      {"--screen 8x8", 2, "--screen needs WIDTHxHEIGHT"},
      {"--safe-area 10,0,0", 2, "--safe-area needs four pixel counts TOP,RIGHT,BOTTOM,LEFT"},
      {"--safe-area 10,0,0,-4", 2, "--safe-area: bad value \"-4\""},
      {"--safe-area 0,600,0,600", 2, "--safe-area leaves less than half the screen (1080x1920) uncovered"},
      {"--bogus", 2, "vexalune: unknown option --bogus"},
      {"stray", 2, "unknown option stray"},
      {"--headless --screenshot a.png", 2, "--screenshot and --at need the window; drop --headless"},
      {"--at 1", 2, "--at needs --screenshot FILE"},
      {"--check-scenes a.json b.json", 2, "--check-scenes takes at most one roster file"},
      {"--check-scenes --quiet", 2, "--check-scenes takes no other option (--quiet)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out = dir.File("out.txt"), err = dir.File("err.txt");
    int raw = std::system((std::string(VX_BINARY) + " " + c.args + " > " + out + " 2> " + err).c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    std::string text = ReadAll(c.status == 0 ? out : err);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
  // The last of a repeated option counts, and --name=value reads as --name value.
  Outcome r = Game(dir, "--start 5 --start=0 --frames 2 --frames 1 --prefs - --quiet --trace -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Of(r, "scene").at(0)["index"], 0);
  EXPECT_EQ(r.events.back()["frame"], 1);
}

}  // namespace vx::test
