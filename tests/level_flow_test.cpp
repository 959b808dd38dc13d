// The level flow controller: what a win and a loss lead to, the races between them, the level label,
// the sky, and what the controller does when the scene lacks what it looks up.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/GameManager.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

constexpr double kFrame = engine::Runtime::kPhysicsStep;

// Index 0 is a menu; the levels follow, each named for its index.
std::unique_ptr<Harness> Levels(const std::vector<std::string>& files, const std::string& prefs = "") {
  std::vector<Json> scenes{FixtureScene("menu.json")};
  for (size_t i = 0; i < files.size(); ++i) scenes.push_back(FixtureScene(files[i], "Level " + std::to_string(i + 1)));
  return Harness::FromScenes(scenes, prefs);
}

GameManager& Controller(Harness& h) {
  auto* gm = h.Get<GameManager>("GameManager");
  if (!gm) throw std::runtime_error("no controller in the active scene");
  return *gm;
}

// Game time of every "scene" event that made `index` active.
std::vector<double> SceneTimes(const Harness& h, int index) {
  std::vector<double> out;
  for (auto& e : h.Events("scene"))
    if (e["index"] == index) out.push_back(e["t"].get<double>());
  return out;
}

}  // namespace

TEST(LevelFlow, WinPlaysConfettiWritesProgressAtOnceAndLoadsTheNextLevelTwoSecondsLater) {
  TempDir dir;
  std::string prefs = dir.File("settings.json");
  auto h = Levels({"drop_win.json", "quiet.json"}, prefs);
  h->Load(1);
  // Run frame by frame until the win's progress write, then look at that very moment.
  while (h->Events("prefs").empty() && h->rt().Time() < 3) h->Frames(1);
  ASSERT_EQ(h->Events("prefs").size(), 1u);
  double won = h->First("prefs")["t"].get<double>();
  EXPECT_EQ(h->First("prefs")["value"], 2);
  EXPECT_EQ(h->First("log", {{"text", "Hit"}})["t"], won) << "the win is declared on the frame of the catch";
  EXPECT_NE(ReadAll(prefs).find("\"Level\": 2"), std::string::npos) << "the progress is on disk at once";
  auto* confetti = h->Get<ParticleEffect>("Confetti");
  auto* sparks = h->Get<ParticleEffect>("Sparks");
  EXPECT_TRUE(confetti->Playing());
  EXPECT_TRUE(sparks->Playing()) << "the confetti plays with its child effects";
  EXPECT_EQ(h->Get<Text>("CurrentLevel")->Get(), "Level 1");

  h->RunUntil(won + 2.5);
  auto next = SceneTimes(*h, 2);
  ASSERT_EQ(next.size(), 1u);
  // The load is asked for 2 s after the win and takes effect at the start of the next frame.
  EXPECT_NEAR(next[0] - won, 2.0 + kFrame, 1e-6);
  EXPECT_EQ(h->rt().ActiveIndex(), 2);
  EXPECT_EQ(h->Get<Text>("CurrentLevel")->Get(), "Level 2");
  EXPECT_TRUE(h->Texts("error").empty());
}

TEST(LevelFlow, LossReloadsTheSameLevelOneSecondLaterAndLeavesTheProgress) {
  TempDir dir;
  std::string prefs = dir.Write("settings.json", "{\"Level\": 4}\n");
  auto h = Levels({"drop_loss.json"}, prefs);
  h->Load(1);
  h->RunUntil(3);
  Json hit = h->First("log", {{"text", "Hit"}});
  ASSERT_FALSE(hit.is_null());
  auto reloads = SceneTimes(*h, 1);
  ASSERT_GE(reloads.size(), 2u);
  EXPECT_NEAR(reloads[1] - hit["t"].get<double>(), 1.0 + kFrame, 1e-6);
  EXPECT_TRUE(h->Events("prefs").empty());
  EXPECT_EQ(ReadAll(prefs), "{\"Level\": 4}\n");
  EXPECT_TRUE(h->Texts("error").empty());
}

TEST(LevelFlow, FirstWinWithAnEmptyStoreWritesTwoAndTheLargestValueIsNeverWrapped) {
  struct Case {
    std::string stored;
    int32_t written;
  } cases[] = {{"", 2}, {"{\"Level\": 7}", 8}, {"{\"Level\": 2147483647}", INT32_MAX}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string prefs = c.stored.empty() ? dir.File("settings.json") : dir.Write("settings.json", c.stored);
    auto h = Levels({"quiet.json", "quiet.json"}, prefs);
    h->Load(1);
    h->Frames(2);
    Controller(*h).GameWin();
    ASSERT_EQ(h->Events("prefs").size(), 1u) << c.stored;
    EXPECT_EQ(h->First("prefs")["value"], c.written) << c.stored;
    EXPECT_EQ(h->prefs()->ReadInt("Level", 0), c.written) << c.stored;
  }
}

// A win in level 3 (saved progress 4), a loss 0.5 s later: level 3 is reloaded, the pending next-level
// load dies with the controller, and the progress keeps the win's advance. A second win advances it
// again (5) and loads build index 4.
TEST(LevelFlow, LossWithinOneSecondOfAWinReloadsAndTheProgressStaysAhead) {
  TempDir dir;
  auto h = Levels({"quiet.json", "quiet.json", "quiet.json", "quiet.json"}, dir.Write("settings.json", "{\"Level\": 3}"));
  h->Load(3);
  h->Frames(30);
  double won = h->rt().Time();
  Controller(*h).GameWin();
  EXPECT_EQ(h->prefs()->ReadInt("Level", 0), 4);
  h->RunUntil(won + 0.5);
  Controller(*h).GameLost();
  h->RunUntil(won + 3.0);
  auto reloads = SceneTimes(*h, 3);
  ASSERT_EQ(reloads.size(), 2u);
  EXPECT_NEAR(reloads[1] - (won + 0.5), 1.0 + kFrame, 1e-6);
  EXPECT_TRUE(SceneTimes(*h, 4).empty()) << "the next-level task ended with its controller";
  EXPECT_EQ(h->rt().PendingTasks(), 0u);
  EXPECT_EQ(h->prefs()->ReadInt("Level", 0), 4);

  double again = h->rt().Time();
  Controller(*h).GameWin();
  EXPECT_EQ(h->prefs()->ReadInt("Level", 0), 5);
  h->RunUntil(again + 2.5);
  EXPECT_EQ(SceneTimes(*h, 4).size(), 1u);
  EXPECT_EQ(h->rt().ActiveIndex(), 4);
}

TEST(LevelFlow, LossMoreThanOneSecondAfterAWinNeverActs) {
  auto h = Levels({"quiet.json", "quiet.json"});
  h->Load(1);
  h->Frames(10);
  double won = h->rt().Time();
  Controller(*h).GameWin();
  h->RunUntil(won + 1.5);
  Controller(*h).GameLost();
  h->RunUntil(won + 4);
  EXPECT_EQ(SceneTimes(*h, 1).size(), 1u) << "no reload";
  EXPECT_EQ(SceneTimes(*h, 2).size(), 1u);
  EXPECT_NEAR(SceneTimes(*h, 2)[0] - won, 2.0 + kFrame, 1e-6);
}

TEST(LevelFlow, TwoWinsInOneRunAdvanceTwiceAndLoadTheNextLevelOnce) {
  auto h = Levels({"quiet.json", "quiet.json", "quiet.json"});
  h->Load(1);
  h->Frames(5);
  double first = h->rt().Time();
  Controller(*h).GameWin();
  h->Frames(12);
  Controller(*h).GameWin();
  EXPECT_EQ(h->Get<ParticleEffect>("Confetti")->Plays(), 2u);
  h->RunUntil(first + 4);
  auto writes = h->Events("prefs");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0]["value"], 2);
  EXPECT_EQ(writes[1]["value"], 3);
  EXPECT_EQ(SceneTimes(*h, 2).size(), 1u);
  EXPECT_NEAR(SceneTimes(*h, 2)[0] - first, 2.0 + kFrame, 1e-6) << "the first task to end decides";
  EXPECT_TRUE(SceneTimes(*h, 3).empty()) << "the second task ended with its controller";
}

TEST(LevelFlow, SeveralLossesStartOneTaskEachAndTheFirstReloadEndsTheRest) {
  auto h = Levels({"quiet.json"});
  h->Load(1);
  h->Frames(5);
  double first = h->rt().Time();
  Controller(*h).GameLost();
  h->Frames(18);
  Controller(*h).GameLost();
  Controller(*h).GameLost();
  EXPECT_EQ(h->rt().PendingTasks(), 3u);
  h->RunUntil(first + 3);
  auto reloads = SceneTimes(*h, 1);
  ASSERT_EQ(reloads.size(), 2u);
  EXPECT_NEAR(reloads[1] - first, 1.0 + kFrame, 1e-6);
  EXPECT_EQ(h->rt().PendingTasks(), 0u);
}

TEST(LevelFlow, SkyHoldsTwentyFourAfterThirtySecondsAcrossALevelLoad) {
  auto h = Levels({"drop_win.json", "quiet.json"});
  h->Load(1);
  h->RunUntil(30);
  h->Frames(1);  // the frame that starts at 30 s
  ASSERT_EQ(h->rt().ActiveIndex(), 2) << "the win in level 1 loaded level 2 on the way";
  float* rotation = h->rt().Sky()->Float("_Rotation");
  ASSERT_NE(rotation, nullptr);
  EXPECT_EQ(*rotation, 24.0f);
}

TEST(LevelFlow, LabelShowsTheSceneNameAlone) {
  auto h = Harness::FromScenes({FixtureScene("menu.json"), FixtureScene("quiet.json", "Caves of Dawn")});
  h->Load(1);
  h->Frames(1);
  EXPECT_EQ(h->Get<Text>("CurrentLevel")->Get(), "Caves of Dawn");
}

// A scene that breaks the contract: the controller logs one error for the callback that fails and goes
// on with what it has.
TEST(LevelFlow, MissingLookupsAreOneErrorAndTheControllerGoesOn) {
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    std::string error;  // the one error of the first-frame step, or "" for none
    bool labelSet;
    bool confetti;
  } cases[] = {
      {"no boom object", [](Json& s) { Remove(s, "Confetti"); },
       "GameManager on \"GameManager\" (scene \"Level 1\") OnStart: null reference: no active object tagged \"boom\"",
       false, false},
      {"boom object without an effect", [](Json& s) { Named(s, "Confetti").erase("components"); Named(s, "Confetti").erase("children"); },
       "", true, false},
      {"no level label", [](Json& s) { Remove(s, "CurrentLevel"); },
       "GameManager on \"GameManager\" (scene \"Level 1\") OnStart: null reference: no active object named \"CurrentLevel\"",
       false, true},
      {"label without text", [](Json& s) { Named(s, "CurrentLevel").erase("components"); },
       "GameManager on \"GameManager\" (scene \"Level 1\") OnStart: null reference: object \"CurrentLevel\" has no Text",
       false, true},
      {"boom tag in other letter case", [](Json& s) { Named(s, "Confetti")["tag"] = "Boom"; },
       "GameManager on \"GameManager\" (scene \"Level 1\") OnStart: null reference: no active object tagged \"boom\"",
       false, false},
      {"inactive label", [](Json& s) { Named(s, "CurrentLevel")["active"] = false; },
       "GameManager on \"GameManager\" (scene \"Level 1\") OnStart: null reference: no active object named \"CurrentLevel\"",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json level = FixtureScene("quiet.json", "Level 1");
    c.edit(level);
    auto h = Harness::FromScenes({FixtureScene("menu.json"), level, FixtureScene("quiet.json", "Level 2")});
    h->Load(1);
    h->Frames(3);
    auto errors = h->Texts("error");
    if (c.error.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], c.error);
    }
    if (auto* label = h->Get<Text>("CurrentLevel")) {
      EXPECT_EQ(label->Get(), c.labelSet ? "Level 1" : "placeholder");
    }
    // Later callbacks still work: the sky turns, and a win goes through, with or without confetti.
    EXPECT_GT(*h->rt().Sky()->Float("_Rotation"), 0.0f);
    Controller(*h).GameWin();
    if (auto* fx = h->Get<ParticleEffect>("Confetti")) {
      EXPECT_EQ(fx->Playing(), c.confetti);
    }
    EXPECT_EQ(h->Events("prefs").size(), 1u);
    h->Frames(130);
    EXPECT_EQ(h->rt().ActiveIndex(), 2);
  }
}

TEST(LevelFlow, SceneWithoutSkyFailsEveryTickAndNothingElse) {
  Json level = FixtureScene("drop_win.json", "Level 1");
  level.erase("sky");
  auto h = Harness::FromScenes({FixtureScene("menu.json"), level, FixtureScene("quiet.json", "Level 2")});
  h->Load(1);
  h->Frames(10);
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), 10u) << "one error for each frame tick";
  EXPECT_EQ(errors[0], "GameManager on \"GameManager\" (scene \"Level 1\") OnFrameTick: null reference: scene \"Level 1\" has no sky material");
  h->RunUntil(3);
  EXPECT_EQ(h->First("prefs")["value"], 2) << "the ball still wins";
  EXPECT_EQ(h->rt().ActiveIndex(), 2);
}

}  // namespace vx::test

namespace vx::test {

// A level at the largest build index (reached from a saved progress that large): its win asks for the
// index after it, which is refused as not in the roster instead of wrapping round to a negative one.
TEST(LevelFlow, WinAtTheLargestBuildIndexIsRefusedAsNotInTheRoster) {
  auto h = Levels({"quiet.json"});
  TempDir dir;
  std::string level = dir.Write("far.json", FixtureScene("drop_win.json", "Far").dump());
  h->rt().pastRoster = [&](int) { return level; };
  h->Load(INT32_MAX);
  h->RunUntil(6);
  ASSERT_EQ(SceneTimes(*h, INT32_MAX).size(), 1u);
  ASSERT_EQ(h->Events("prefs").size(), 1u) << "the level was won";
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("build index 2147483648 is not in the roster"), std::string::npos) << errors[0];
  EXPECT_EQ(h->rt().ActiveIndex(), INT32_MAX) << "the level stays";
}

}  // namespace vx::test
