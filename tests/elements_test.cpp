// The level elements in a running scene: the switch and its door, the magnet's pull, and balls of two
// colours with goals of their own.
#include <gtest/gtest.h>

#include <cmath>

#include "elements/Switch.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

std::unique_ptr<Harness> WithLevel(const Json& level) {
  return Harness::FromScenes({FixtureScene("menu.json"), level, FixtureScene("quiet.json", "Level 2")});
}

glm::vec2 Where(Harness& h, const std::string& name) { return h.rt().WorldPose(h.Object(name)).position; }

}  // namespace

TEST(Switch, DoorOpensWhileABallRestsOnThePadAndShutsAfterTheHold) {
  auto h = WithLevel(FixtureScene("switch_door.json", "Level 1"));
  h->Load(1);
  h->Frames(2);
  EXPECT_TRUE(h->rt().Object(h->Object("Door"))->active) << "closed at the start: no ball on the pad";
  // The key lands on the pad: the door goes and the rider falls through into the goal.
  h->RunUntil(0.6);
  EXPECT_FALSE(h->rt().Object(h->Object("Door"))->active) << "open and hidden while the key is on the pad";
  h->RunUntil(1.5);
  EXPECT_FALSE(h->Object("Rider").gen) << "the rider fell through the open door into the goal";
  // The key rolls off down the slope; the door shuts once the hold is over and stays shut.
  h->RunUntil(4);
  EXPECT_TRUE(h->rt().Object(h->Object("Door"))->active);
  EXPECT_TRUE(h->Texts("error").empty());
}

TEST(Switch, DoorStaysShutWithNoBallOnThePad) {
  Json level = FixtureScene("switch_door.json", "Level 1");
  Remove(level, "Key");
  auto h = WithLevel(level);
  h->Load(1);
  h->RunUntil(2);
  EXPECT_NEAR(Where(*h, "Rider").y, 0.35f, 0.02f) << "the rider still rests on the shut door";
  EXPECT_TRUE(h->Texts("error").empty());
}

// Shutting on a ball would put the ball inside a wall, which the physics throws out at any speed.
TEST(Switch, DoorNeverShutsOnABallInIt) {
  Json level = FixtureScene("switch_door.json", "Level 1");
  Named(level, "Pad")["components"][0]["angle"] = 0;  // the key stays on the pad
  Named(level, "Rider")["components"][0]["gravityScale"] = 0;
  Named(level, "Rider")["position"] = Json::array({2, 0.6, 0});
  auto h = WithLevel(level);
  h->Load(1);
  h->RunUntil(0.8);
  ASSERT_TRUE(h->Get<Switch>("Pad")->Open());
  auto place = [&](const std::string& name, float x, float y) {
    engine::ObjectData* o = h->rt().Object(h->Object(name));
    o->local.position = {x, y, 0};
    h->rt().Moved(*o);
  };
  place("Rider", 2, 0);  // inside the open door
  place("Key", -6, 0);   // off the pad, falling
  h->RunUntil(2);
  EXPECT_TRUE(h->Get<Switch>("Pad")->Open()) << "the hold is over, but the rider is in the door";
  place("Rider", 2, 3);
  h->RunUntil(2.2);
  EXPECT_FALSE(h->Get<Switch>("Pad")->Open());
  EXPECT_TRUE(h->rt().Object(h->Object("Door"))->active);
}

TEST(Magnet, PullsBallsInReachTowardItsCentreAndPushesWhenNegative) {
  // A ball at rest on a floor 1 m beside the magnet (its centre at ball height).
  struct Case {
    float strength, range;
    int direction;  // +1 toward the magnet, -1 away, 0 stays
  } cases[] = {{12, 1.5f, +1}, {-12, 1.5f, -1}, {12, 0.9f, 0}, {0, 1.5f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "strength " << c.strength << ", range " << c.range);
    Json level = SceneOf("Level 1", Json::array({
        Obj("GameManager", "", Json::array({Comp("GameManager")})),
        Obj("CurrentLevel", "", Json::array({Comp("Text")})),
        Obj("Confetti", "boom", Json::array({Comp("ParticleEffect")})),
        Obj("Ground", "", Json::array({Comp("BoxShape", {{"size", {20, 0.2}}})})),
        Obj("Ball", "ball", Json::array({Comp("Body"), Comp("CircleShape", {{"radius", 0.25}})}), {{"position", {0, 0.36, 0}}}),
        Obj("Magnet", "", Json::array({Comp("Magnet", {{"strength", c.strength}, {"range", c.range}})}), {{"position", {1, 0.36, 0}}}),
        Obj("Goal", "", Json::array({Comp("BoxShape"), Comp("ballCollector")}), {{"position", {0, -30, 0}}}),
    }), {{"sky", {{"material", "dusk"}, {"properties", {{"_Rotation", 0}}}}}});
    auto h = WithLevel(level);
    h->Load(1);
    h->RunUntil(0.5);
    float x = Where(*h, "Ball").x;
    if (c.direction > 0) {
      EXPECT_GT(x, 0.2f);
    } else if (c.direction < 0) {
      EXPECT_LT(x, -0.2f);
    } else {
      EXPECT_NEAR(x, 0.0f, 0.01f);
    }
    EXPECT_TRUE(h->Texts("error").empty());
  }
}

TEST(BallColors, GoalTakesOnlyItsColourAndTheLastBallInWinsOnce) {
  {
    // Each ball lands on the other colour's goal: both rest there, nothing is won.
    auto h = WithLevel(FixtureScene("two_colors.json", "Level 1"));
    h->Load(1);
    h->RunUntil(2);
    EXPECT_TRUE(h->Object("Yellow").gen && h->Object("Pink").gen) << "a goal leaves the other colour alone";
    EXPECT_NEAR(Where(*h, "Yellow").y, 0.35f, 0.02f) << "it rests on the goal as on a wall";
    EXPECT_TRUE(h->Events("prefs").empty());
    auto logs = h->Texts();
    ASSERT_GE(logs.size(), 2u);
    EXPECT_EQ(logs[0], "1") << "each goal counts the balls of its colour";
  }
  // Over their own goals, one after the other and both at once: one win, when the last is in.
  for (double later : {1.0, 0.0}) {
    SCOPED_TRACE(later);
    Json level = FixtureScene("two_colors.json", "Level 1");
    Named(level, "Yellow")["position"] = Json::array({2, 1, 0});
    Named(level, "Pink")["position"] = Json::array({-2, 1 + later * 6, 0});
    auto h = WithLevel(level);
    h->Load(1);
    h->RunUntil(0.7);
    EXPECT_FALSE(h->Object("Yellow").gen);
    EXPECT_EQ(h->Events("prefs").empty(), later > 0) << "no win while the pink ball is still in play";
    h->RunUntil(2.5);
    EXPECT_FALSE(h->Object("Pink").gen);
    EXPECT_EQ(h->Events("prefs").size(), 1u);
  }
}

}  // namespace vx::test
