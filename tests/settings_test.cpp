// The settings store: durable atomic writes, a damaged file kept aside and replaced by the last good
// copy, an unreadable one left alone, several processes at once, saves killed at random moments,
// links, and a write that fails leaving the old file as it was while the game goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "engine/SceneFile.h"
#include "support/Harness.h"

namespace vx::test {

namespace fs = std::filesystem;

namespace {

struct Store {
  engine::Trace trace;
  std::vector<std::string> errors;
  std::unique_ptr<engine::Settings> settings;
  explicit Store(const std::string& path) {
    trace.SetQuiet(true);
    trace.SetListener([this](const Json& e) {
      if (e["event"] == "error") errors.push_back(e["text"]);
    });
    settings = std::make_unique<engine::Settings>(path, trace);
  }
};

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Settings, WritesReachTheDiskAtOnceAndAreReadBackByTheNextStart) {
  TempDir dir;
  std::string path = dir.File("settings.json");
  {
    Store s(path);
    EXPECT_EQ(s.settings->ReadInt("Level", 1), 1);
    s.settings->WriteInt("Level", 2);
    EXPECT_EQ(Json::parse(ReadAll(path)), (Json{{"Level", 2}}));
    s.settings->WriteInt("Other", -7);
    s.settings->WriteInt("Level", 3);
    EXPECT_TRUE(s.errors.empty());
  }
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"settings.json", "settings.json.bak"}))
      << "the last-good copy beside it, and no temporary file left behind";
  Store again(path);
  EXPECT_EQ(again.settings->ReadInt("Level", 1), 3);
  EXPECT_EQ(again.settings->ReadInt("Other", 0), -7);
  EXPECT_EQ(again.settings->ReadInt("Missing", 42), 42);
}

TEST(Settings, MissingFolderIsCreatedAndEmptyPathKeepsValuesInMemory) {
  TempDir dir;
  std::string path = dir.File("deep/er/settings.json");
  Store s(path);
  s.settings->WriteInt("Level", 2);
  EXPECT_TRUE(fs::exists(path));
  Store memory("");
  memory.settings->WriteInt("Level", 9);
  EXPECT_EQ(memory.settings->ReadInt("Level", 1), 9);
  EXPECT_TRUE(memory.errors.empty());
}

TEST(Settings, DefaultPathFollowsTheUsersDataFolder) {
  auto keep = [](const char* name) {
    const char* v = std::getenv(name);
    return std::optional<std::string>(v ? std::optional<std::string>(v) : std::nullopt);
  };
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) ::setenv(name, v->c_str(), 1);
    else ::unsetenv(name);
  };
  auto xdg = keep("XDG_DATA_HOME"), home = keep("HOME");
  ::setenv("HOME", "/home/player", 1);
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(engine::Settings::DefaultPath(), "/data/home/vexalune/settings.json");
  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(engine::Settings::DefaultPath(), "/home/player/.local/share/vexalune/settings.json");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(engine::Settings::DefaultPath(), "/home/player/.local/share/vexalune/settings.json");
  restore("XDG_DATA_HOME", xdg);
  restore("HOME", home);
}

// A damaged file is copied aside under a name of its own, never over an earlier copy, and the
// last-good copy written beside the file after every save takes its place; with no good copy the
// game starts from the defaults. The player never sees a reset while a readable copy exists.
TEST(Settings, DamagedFileIsKeptAsideAndTheLastGoodCopyTakesItsPlace) {
  const std::string bad[] = {"{\"Level\": 5",
                             "[1, 2]",
                             "{\"Level\": \"abc\"}",
                             "{\"Level\": 1e30}",
                             "{\"Level\": 2147483648}",
                             "{\"Level\": 2.5}",
                             "{\"Level\": 9, \"Level\": 3}",
                             std::string("{\"Level\": 6}\0garbage", 20),
                             std::string("\x00\xff\xfe garbage", 12),
                             "{\"Level\": 7}" + std::string(1100000, ' ')};
  TempDir dir;
  std::string path = dir.File("settings.json");
  {
    // No good copy yet: defaults, and the file is kept.
    std::ofstream(path, std::ios::binary) << bad[0];
    Store s(path);
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("kept it as " + path + ".corrupt and started from defaults"), std::string::npos)
        << s.errors[0];
    EXPECT_EQ(s.settings->ReadInt("Level", 1), 1);
    s.settings->WriteInt("Level", 11);
  }
  for (size_t i = 0; i < std::size(bad); ++i) {
    SCOPED_TRACE(i);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad[i];
    std::string aside = path + ".corrupt." + std::to_string(i + 1);
    Store s(path);
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_EQ(s.errors[0].rfind("settings: " + path + ":", 0), 0u) << s.errors[0];
    EXPECT_NE(s.errors[0].find("kept it as " + aside + " and went back to the last good copy"), std::string::npos)
        << s.errors[0];
    EXPECT_EQ(ReadAll(aside), bad[i]);
    EXPECT_EQ(s.settings->ReadInt("Level", 1), 11);
    EXPECT_EQ(engine::Settings::Parse(ReadAll(path), path), (engine::Settings::Values{{"Level", 11}}));
  }
  EXPECT_EQ(ReadAll(path + ".corrupt"), bad[0]) << "every earlier copy is as it was";
  EXPECT_EQ(ReadAll(path + ".corrupt.3"), bad[2]);
}

// What another writer may put for a whole number, and what it means.
TEST(Settings, WholeNumbersInAnyFormReadAsTheirValue) {
  const std::pair<std::string, int32_t> cases[] = {
      {"2", 2}, {"2.0", 2}, {"-3.0", -3}, {"1e3", 1000}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"2147483647.0", INT32_MAX}};
  for (auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(engine::Settings::Parse("{\"Level\": " + text + "}", "s.json"), (engine::Settings::Values{{"Level", value}}));
  }
  try {
    engine::Settings::Parse("{\n  \"Other\": 1,\n  \"Level\": 2,\n  \"Level\": 3\n}", "settings.json");
    ADD_FAILURE() << "a repeated key was accepted";
  } catch (const engine::FileError& e) {
    EXPECT_STREQ(e.what(), "settings.json: line 4, column 3: key \"Level\": appears twice in the same object");
  }
}

namespace {

/// Runs a command and returns what it printed.
std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

/// The settings tool as an unprivileged player: root may read and write anything, a player may not.
std::string AsPlayer(const TempDir& dir) {
  if (::geteuid() != 0) return "";
  ::chown(dir.Path().c_str(), 65534, 65534);
  return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

std::string Tool(const std::string& prefs, const std::string& args) {
  return std::string(VX_SETTINGS_TOOL) + " " + prefs + " " + args;
}

}  // namespace

// A file that exists but cannot be read says nothing about its content: it is never moved or
// replaced, and the run keeps its values in memory (read from the last good copy when there is one).
TEST(Settings, FileThePlayerCannotReadIsNeverMovedAndTheRunKeepsValuesInMemory) {
  TempDir dir;
  std::string as = AsPlayer(dir);
  std::string path = dir.File("settings.json");
  const std::string text = "{\"Level\": 11}";
  std::ofstream(path) << text;
  if (!as.empty()) ::chown(path.c_str(), 65534, 65534);
  ::chmod(path.c_str(), 0);
  std::string out = Output(as + Tool(path, "win 1") + " 2>&1");
  EXPECT_NE(out.find("settings: " + path + ": cannot be read (Permission denied); it is left as it is"), std::string::npos)
      << out;
  EXPECT_NE(out.find("2\n"), std::string::npos) << "the run goes on from the default, in memory: " << out;
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(ReadAll(path), text);
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"settings.json"});

  // With a last-good copy the run starts from it, still writing nothing.
  std::string backup = dir.Write("settings.json.bak", "{\"Level\": 11}");
  if (!as.empty()) ::chown(backup.c_str(), 65534, 65534);
  ::chmod(path.c_str(), 0);
  out = Output(as + Tool(path, "win 1") + " 2>&1");
  EXPECT_NE(out.find("read from the last good copy"), std::string::npos) << out;
  EXPECT_NE(out.find("12\n"), std::string::npos) << out;
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(ReadAll(path), text);
  EXPECT_EQ(ReadAll(backup), "{\"Level\": 11}");
}

// Two copies of the game at once: each sees what the other saved, so a win advances what is on disk.
TEST(Settings, TwoProcessesNeverLowerEachOthersProgress) {
  TempDir dir;
  std::string path = dir.Write("settings.json", "{\"Level\": 10, \"Sound\": 1}");
  std::string go = dir.File("go");
  // The first copy reads 10 at its start (its menu shows Level 10), then waits.
  FILE* first = ::popen((Tool(path, "win-after " + go)).c_str(), "r");
  ASSERT_TRUE(first);
  char line[64] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, first));
  EXPECT_STREQ(line, "10\n");
  // A second copy wins three times meanwhile.
  EXPECT_EQ(Output(Tool(path, "win 3")), "13\n");
  dir.Write("go", "");
  ASSERT_TRUE(std::fgets(line, sizeof line, first));
  EXPECT_STREQ(line, "14\n") << "the first copy's win advanced the stored 13";
  EXPECT_EQ(::pclose(first), 0);
  EXPECT_EQ(engine::Settings::Parse(ReadAll(path), path), (engine::Settings::Values{{"Level", 14}, {"Sound", 1}}));

  // Several writers racing: every win lands on a value no lower than the one it saw.
  std::string racers;
  for (int i = 0; i < 4; ++i) racers += Tool(path, "win 20") + " > /dev/null & ";
  ASSERT_EQ(std::system(("(" + racers + "wait)").c_str()), 0);
  int32_t level = engine::Settings::Parse(ReadAll(path), path).at("Level");
  EXPECT_GE(level, 14 + 20) << "no writer went back below what another had stored";
  EXPECT_LE(level, 14 + 80);
}

// Saves killed at random moments: every file left parses, no value is lower than the one before, and
// the next start removes the temporary files of the killed saves (of our own pattern only).
TEST(Settings, KilledSavesLeaveWholeFilesNeverLowerAndNoTemporaryFiles) {
  TempDir dir;
  std::string path = dir.File("settings.json");
  std::string keep[] = {".settings.json.tmp-abc", ".other.json.tmp-ABCDEF", "settings.json.tmp-ABCDEF",
                        ".settings.json.tmp-ABCDEFG", "notes.txt"};
  for (auto& k : keep) dir.Write(k, "not ours");
  std::mt19937 random(12345);
  int32_t last = 0;
  int kills = 0;
  for (int round = 0; round < 300; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl(VX_SETTINGS_TOOL, VX_SETTINGS_TOOL, path.c_str(), "loop", nullptr);
      ::_exit(127);
    }
    // Once this process has saved (however slow its start, under a sanitizer say), kill it at a
    // random moment among its next saves.
    auto stored = [&] {
      try {
        return engine::Settings::Parse(ReadAll(path), path).at("Level");
      } catch (const std::exception&) {
        return int32_t(0);
      }
    };
    for (int wait = 0; wait < 20000 && stored() <= last; ++wait) ::usleep(500);
    ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 6000)(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    kills += WIFSIGNALED(status);
    if (!fs::exists(path)) continue;
    engine::Settings::Values v;
    ASSERT_NO_THROW(v = engine::Settings::Parse(ReadAll(path), path)) << "round " << round;
    ASSERT_GE(v["Level"], last) << "round " << round;
    last = v["Level"];
  }
  EXPECT_GT(kills, 250);
  EXPECT_GT(last, 50) << "the saves made progress between the kills";
  Store s(path);
  EXPECT_TRUE(s.errors.empty());
  EXPECT_EQ(s.settings->ReadInt("Level", 0), last);
  std::vector<std::string> expected = {"settings.json", "settings.json.bak"};
  for (auto& k : keep) expected.push_back(k);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(dir.Path()), expected);
}

// A settings file that is a link (the player's dotfiles) is written through to its target; a link
// the player did not make is not followed.
TEST(Settings, LinkIsWrittenThroughToItsTargetAndAForeignOneIsNotFollowed) {
  TempDir dir;
  fs::create_directories(dir.Path() / "dotfiles");
  fs::create_directories(dir.Path() / "data");
  std::string target = dir.Write("dotfiles/vexalune.json", "{\"Level\": 4}");
  std::string link = dir.File("data/settings.json");
  fs::create_symlink("../dotfiles/vexalune.json", link);
  {
    Store s(link);
    EXPECT_EQ(s.settings->ReadInt("Level", 1), 4);
    s.settings->WriteInt("Level", 5);
    EXPECT_TRUE(s.errors.empty());
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(engine::Settings::Parse(ReadAll(target), target), (engine::Settings::Values{{"Level", 5}}));
  EXPECT_EQ(Listing(dir.Path() / "dotfiles"), (std::vector<std::string>{"vexalune.json", "vexalune.json.bak"}));
  EXPECT_EQ(Listing(dir.Path() / "data"), std::vector<std::string>{"settings.json"});

  if (::geteuid() != 0) GTEST_SKIP() << "making a link another user's own needs root";
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  Store s(link);
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_NE(s.errors[0].find(link + " is a symbolic link that is not the player's own"), std::string::npos) << s.errors[0];
  s.settings->WriteInt("Level", 9);
  EXPECT_EQ(s.settings->ReadInt("Level", 1), 9);
  EXPECT_EQ(engine::Settings::Parse(ReadAll(target), target), (engine::Settings::Values{{"Level", 5}}));
}

// A folder the game may not write to: each write is one error naming the file, the old file stays byte
// for byte, and the run goes on (the win still loads the next level). The real program runs as an
// unprivileged user, since root may write anywhere.
TEST(Settings, WriteThatFailsLeavesTheOldFileAndTheGameGoesOn) {
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir.Path() / "saves");
  std::string prefs = (dir.Path() / "saves" / "settings.json").string();
  const std::string old = "{\n  \"Level\": 4\n}\n";
  std::ofstream(prefs, std::ios::binary) << old;
  std::string roster =
      WriteRoster(dir, {FixtureScene("menu.json"), FixtureScene("drop_win.json", "Level 1"), FixtureScene("quiet.json", "Level 2")});
  fs::permissions(dir.Path() / "saves", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  std::string trace = dir.File("trace.jsonl");
  std::string cmd = as + VX_BINARY + std::string(" --headless --quiet --scenes ") + roster + " --start 1 --seconds 3 --prefs " +
                    prefs + " --trace - > " + trace + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<Json> errors, writes, loads;
  std::istringstream lines(ReadAll(trace));
  for (std::string line; std::getline(lines, line);) {
    Json e = Json::parse(line);
    if (e["event"] == "error") errors.push_back(e);
    if (e["event"] == "prefs") writes.push_back(e);
    if (e["event"] == "scene") loads.push_back(e);
  }
  ASSERT_EQ(errors.size(), 1u);
  std::string text = errors[0]["text"];
  EXPECT_NE(text.find("could not save " + prefs), std::string::npos) << text;
  EXPECT_NE(text.find("the old file is unchanged"), std::string::npos) << text;
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0]["value"], 5) << "the store was read, and the run keeps the new value";
  EXPECT_EQ(ReadAll(prefs), old);
  EXPECT_EQ(Listing(dir.Path() / "saves"), std::vector<std::string>{"settings.json"});
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1]["index"], 2) << "the game went on to the next level";
}

}  // namespace vx::test
