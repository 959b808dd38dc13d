// The goal collector, the boundary and the persistent coin counter: what they count, when they report,
// and what they do when the scene lacks the controller.
#include <gtest/gtest.h>

#include "game/BallAccounting.h"
#include "game/GameManager.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

std::unique_ptr<Harness> WithLevel(const Json& level, const std::string& second = "quiet.json") {
  return Harness::FromScenes({FixtureScene("menu.json"), level, FixtureScene(second, "Level 2")});
}

int Count(const std::vector<std::string>& texts, const std::string& text) {
  return int(std::count(texts.begin(), texts.end(), text));
}

}  // namespace

TEST(BallAccounting, CollectorLogsTheTotalCountsCatchesAndWinsOnEquality) {
  Json level = FixtureScene("drop_win.json", "Level 1");
  AddCopy(level, "Ball", "Ball 2", Json::array({0.6, 1.0, 0}));
  auto h = WithLevel(level);
  h->Load(1);
  h->RunUntil(1);
  auto logs = h->Texts();
  ASSERT_GE(logs.size(), 3u);
  EXPECT_EQ(logs[0], "2") << "the total, as a bare number, before the first frame";
  EXPECT_EQ(Count(logs, "Hit"), 2);
  EXPECT_EQ(h->Events("prefs").size(), 1u);
  EXPECT_FALSE(h->Object("Ball").gen) << "caught balls are destroyed";
  EXPECT_TRUE(h->Texts("error").empty());
}

TEST(BallAccounting, NoBallsWinsOnTheFirstTick) {
  Json level = FixtureScene("drop_win.json", "Level 1");
  Named(level, "Ball")["tag"] = "Ball";  // not a ball: tags match exactly
  auto h = WithLevel(level);
  h->Load(1);
  h->Frames(1);
  EXPECT_EQ(h->Texts()[0], "0");
  EXPECT_EQ(h->Events("prefs").size(), 1u);
  h->RunUntil(1);
  EXPECT_EQ(Count(h->Texts(), "Hit"), 0) << "the collector ignores what is not tagged \"ball\"";
  EXPECT_TRUE(h->Object("Ball").gen != 0);
}

// The count passing the total before a tick sees them equal (here through addBall) never wins.
TEST(BallAccounting, CountAboveTheTotalNeverWins) {
  auto h = WithLevel(FixtureScene("drop_win.json", "Level 1"));
  h->Load(1);
  h->Frames(1);
  auto* collector = h->Get<ballCollector>("Goal");
  collector->addBall();
  collector->addBall();
  h->RunUntil(3);
  EXPECT_EQ(Count(h->Texts(), "Hit"), 1);
  EXPECT_TRUE(h->Events("prefs").empty());
  EXPECT_EQ(h->rt().ActiveIndex(), 1);
}

TEST(BallAccounting, WinIsDeclaredOnceAndLaterBallsAreStillCounted) {
  // A second ball far above lands after the first has won the level (the total counts both, so
  // report one of them early through addBall).
  Json level = FixtureScene("drop_win.json", "Level 1");
  AddCopy(level, "Ball", "Late", Json::array({0, 8, 0}));
  auto h = WithLevel(level);
  h->Load(1);
  h->Frames(1);
  h->Get<ballCollector>("Goal")->addBall();
  h->RunUntil(1.9);
  EXPECT_EQ(Count(h->Texts(), "Hit"), 2);
  EXPECT_FALSE(h->Object("Late").gen);
  EXPECT_EQ(h->Events("prefs").size(), 1u);
}

// A ball landing on the seam of two collectors touches both in one step; a ball caught while several
// physics steps run in one frame stays in the world until the frame's end. Either way it is counted once.
TEST(BallAccounting, DestroyedBallIsCountedOnce) {
  Json level = FixtureScene("drop_win.json", "Level 1");
  Named(level, "Goal")["position"] = Json::array({-1.0, 0, 0});
  AddCopy(level, "Goal", "Goal 2", Json::array({1.0, 0, 0}));
  for (double dt : {engine::Runtime::kPhysicsStep, 5 * engine::Runtime::kPhysicsStep}) {
    SCOPED_TRACE(dt);
    auto h = WithLevel(level);
    h->Load(1);
    for (int i = 0; i < 40; ++i) h->rt().Frame(dt);
    EXPECT_EQ(Count(h->Texts(), "Hit"), 1);
    EXPECT_EQ(h->Events("prefs").size(), 1u) << "one collector counted it and won; the other never saw it";
  }
}

TEST(BallAccounting, BoundaryReportsEveryBallContactAndIgnoresTheRest) {
  Json level = FixtureScene("drop_loss.json", "Level 1");
  AddCopy(level, "Ball", "Crate", Json::array({1.2, 1.0, 0})).erase("tag");
  AddCopy(level, "Ball", "Ball 2", Json::array({-1.2, 1.3, 0}));
  auto h = WithLevel(level);
  h->Load(1);
  h->RunUntil(0.8);
  EXPECT_EQ(Count(h->Texts(), "Hit"), 2) << "two balls, and nothing for the untagged crate";
  EXPECT_EQ(h->rt().PendingTasks(), 2u) << "one reload task for each report";
  EXPECT_TRUE(h->Object("Ball").gen != 0) << "the boundary neither destroys nor counts";
}

TEST(BallAccounting, WithoutTheControllerEveryReportFailsAloneAndCountingGoesOn) {
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    std::string startError;  // from the first-frame steps of collector and boundary, each
    std::string reportError;
  } cases[] = {
      {"no object named GameManager", [](Json& s) { Named(s, "GameManager")["name"] = "gameManager"; },
       "OnStart: null reference: no active object named \"GameManager\"", "reference to GameManager was never set"},
      {"GameManager object without the component", [](Json& s) { Named(s, "GameManager").erase("components"); }, "",
       "object \"GameManager\" has no GameManager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json level = FixtureScene("drop_win.json", "Level 1");
    c.edit(level);
    // A second ball rests on the boundary from the start.
    AddCopy(level, "Ball", "Resting", Json::array({0, -19.5, 0}));
    auto h = WithLevel(level);
    h->Load(1);
    h->RunUntil(1);
    auto errors = h->Texts("error");
    size_t starts = 0, ticks = 0, contacts = 0;
    for (auto& e : errors) {
      if (!c.startError.empty() && e.find(c.startError) != std::string::npos) ++starts;
      if (e.find("ballCollector on \"Goal\" (scene \"Level 1\") OnFrameTick: null reference: " + c.reportError) == 0) ++ticks;
      if (e == "GameBoundry on \"Floor\" (scene \"Level 1\") OnContact: null reference: " + c.reportError) ++contacts;
    }
    EXPECT_EQ(starts, c.startError.empty() ? 0u : 2u);
    EXPECT_EQ(contacts, 1u) << "the resting ball touches the boundary: Hit, then the failed report";
    EXPECT_EQ(ticks + starts + contacts, errors.size()) << "no other errors";
    EXPECT_EQ(Count(h->Texts(), "Hit"), 2) << "the falling ball is still caught and the resting one reported";
    EXPECT_FALSE(h->Object("Ball").gen);
    if (c.startError.empty()) {
      // The total was taken (2), so only the frame at which both were counted would report; one is on the floor.
      EXPECT_EQ(ticks, 0u);
    } else {
      // The total stayed 0: every tick fails until the first catch makes the count differ.
      EXPECT_GT(ticks, 10u);
      h->Frames(30);
      EXPECT_EQ(h->Texts("error").size(), errors.size()) << "no more reports once the count moved past the total";
    }
    EXPECT_TRUE(h->Events("prefs").empty());
    EXPECT_EQ(h->rt().ActiveIndex(), 1);
  }
}

TEST(BallAccounting, CoinManagerDeclaresAtFiveOnTheNextTickOnce) {
  auto h = WithLevel(FixtureScene("quiet.json", "Level 1"));
  h->Load(1);
  h->Frames(1);
  auto* coins = h->Get<CoinManager>("Coins");
  for (int i = 0; i < 4; ++i) coins->addBall();
  h->Frames(3);
  EXPECT_TRUE(h->Events("prefs").empty()) << "four is not enough";
  coins->addBall();
  EXPECT_TRUE(h->Events("prefs").empty()) << "not inside addBall";
  h->Frames(1);
  EXPECT_EQ(h->Events("prefs").size(), 1u);
  coins->addBall();
  h->Frames(5);
  EXPECT_EQ(h->Events("prefs").size(), 1u) << "declared once";
}

// The first CoinManager survives every load and keeps naming the controller of the scene it came
// from; copies in later scenes remove themselves. Once that controller is gone, its report is a
// null-reference error on each tick, and the level plays on.
TEST(BallAccounting, PersistentCoinManagerKeepsItsStaleControllerWithoutCrashing) {
  auto h = WithLevel(FixtureScene("quiet.json", "Level 1"));
  h->Load(1);
  h->Frames(1);
  Ref<CoinManager> first = CoinManager::Instance;
  ASSERT_TRUE(bool(first));
  h->Get<GameManager>("GameManager")->GameLost();
  h->RunUntil(1.2);
  EXPECT_EQ(h->Events("scene").size(), 2u) << "the level was reloaded";
  EXPECT_TRUE(CoinManager::Instance == first);
  int coinObjects = 0;
  for (Id id : h->rt().Order()) coinObjects += h->rt().Object(id)->name == "Coins";
  EXPECT_EQ(coinObjects, 1) << "the reloaded scene's copy removed itself";
  EXPECT_FALSE(bool(first->_gameManager)) << "its controller went with the old scene";

  for (int i = 0; i < 5; ++i) first->addBall();
  h->Frames(3);
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), 3u) << "one failed report on each tick";
  EXPECT_EQ(errors[0], "CoinManager on \"Coins\" (scene \"Level 1\") OnFrameTick: null reference: destroyed GameManager");
  EXPECT_TRUE(h->Events("prefs").empty());
  // The new controller is unaffected.
  h->Get<GameManager>("GameManager")->GameWin();
  EXPECT_EQ(h->Events("prefs").size(), 1u);
}

}  // namespace vx::test
