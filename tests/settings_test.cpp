// The settings store: durable atomic writes, a corrupt file kept aside and never written over, and a
// write that fails leaving the old file as it was while the game goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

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
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"settings.json"}) << "no temporary file is left behind";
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

// The unreadable file is kept under a new name, never over an earlier one; the game starts from the
// defaults and its next write makes a fresh file.
TEST(Settings, CorruptFileIsKeptAsideNeverOverwrittenAndTheGameGoesOn) {
  const std::string bad[] = {"{\"Level\": 5", "[1, 2]", "{\"Level\": \"two\"}", "{\"Level\": 1e20}",
                             std::string("\x00\xff\xfe garbage", 12)};
  TempDir dir;
  std::string path = dir.File("settings.json");
  for (size_t i = 0; i < std::size(bad); ++i) {
    SCOPED_TRACE(i);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad[i];
    std::string aside = path + ".corrupt" + (i ? "." + std::to_string(i) : "");
    Store s(path);
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find(path + ":"), std::string::npos) << s.errors[0];
    EXPECT_NE(s.errors[0].find("kept it as " + aside), std::string::npos) << s.errors[0];
    EXPECT_EQ(ReadAll(aside), bad[i]);
    EXPECT_EQ(s.settings->ReadInt("Level", 1), 1);
    s.settings->WriteInt("Level", 2);
    EXPECT_EQ(Json::parse(ReadAll(path)), (Json{{"Level", 2}}));
  }
  // Every earlier copy is still as it was.
  EXPECT_EQ(ReadAll(path + ".corrupt"), bad[0]);
  EXPECT_EQ(ReadAll(path + ".corrupt.2"), bad[2]);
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
  std::vector<std::string> scenes = {FixtureScene("menu.json").dump(), FixtureScene("drop_win.json", "Level 1").dump(),
                                     FixtureScene("quiet.json", "Level 2").dump()};
  Json list = Json::array();
  for (size_t i = 0; i < scenes.size(); ++i) {
    dir.Write("s" + std::to_string(i) + ".json", scenes[i]);
    list.push_back("s" + std::to_string(i) + ".json");
  }
  std::string roster = dir.Write("roster.json", Json{{"scenes", list}}.dump());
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
