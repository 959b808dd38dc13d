// The level elements in a running scene: the switch and its door, the magnet's pull, one-way gates,
// portals, geared bodies, and balls of two colours with goals of their own.
#include <gtest/gtest.h>

#include <cmath>

#include "elements/Switch.h"
#include "engine/Physics.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

std::unique_ptr<Harness> WithLevel(const Json& level) {
  return Harness::FromScenes({FixtureScene("menu.json"), level, FixtureScene("quiet.json", "Level 2")});
}

glm::vec2 Where(Harness& h, const std::string& name) { return h.rt().WorldPose(h.Object(name)).position; }

glm::vec2 Speed(Harness& h, const std::string& name) {
  b2Vec2 v = h.Get<engine::Body>(name)->body->GetLinearVelocity();
  return {v.x, v.y};
}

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

TEST(OneWayGate, LetsBallsThroughOneWayAndStopsThemComingBack) {
  // The gate's faces are at y = +-0.1 and the ball's radius is 0.25.
  struct Case {
    const char* what;
    float angle;           // the gate's way through, in its own frame
    float holder, gate;    // the body's turn and the gate's own turn within it, degrees
    bool through;
  } cases[] = {
      {"a floor that lets balls down", -90, 0, 0, true},
      {"a floor that lets balls up: the ball rests on it", 90, 0, 0, false},
      {"turned over, up in its own frame is down", 90, 0, 180, true},
      {"on a turned body, down in the gate's frame", -90, 90, -90, true},
      {"on a turned body, up in the gate's frame: the ball rests", 90, 90, -90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json level = FixtureScene("one_way_gate.json", "Level 1");
    Named(level, "Holder")["rotation"] = Json::array({0, 0, c.holder});
    Named(level, "Gate")["rotation"] = Json::array({0, 0, c.gate});
    Named(level, "Gate")["components"][1]["angle"] = c.angle;
    auto h = WithLevel(level);
    h->Load(1);
    float lowest = 10, highestAfter = -10;
    int knocksBeforeTheFloor = 0;
    for (int frame = 0; frame < 240; ++frame) {
      h->Frames(1);
      float y = Where(*h, "Ball").y;
      int knocks = h->rt().World().TakeImpacts().count;
      if (std::min(lowest, y) > -1.5f) knocksBeforeTheFloor += knocks;
      if (lowest < -0.5f) highestAfter = std::max(highestAfter, y);
      lowest = std::min(lowest, y);
    }
    EXPECT_EQ(knocksBeforeTheFloor > 0, !c.through) << "a ball passing makes no knock; one landing does";
    if (c.through) {
      EXPECT_LT(lowest, -1.5f) << "it fell through to the floor";
      // The floor throws it back up hard enough to reach y = 1.5; the underside stops it.
      EXPECT_GT(highestAfter, -0.6f) << "it bounced back up to the gate";
      EXPECT_LT(highestAfter, -0.33f) << "and was stopped under it";
    } else {
      EXPECT_NEAR(Where(*h, "Ball").y, 0.35f, 0.02f) << "it rests on the gate";
      EXPECT_GT(lowest, 0.33f) << "without sinking into it";
    }
    EXPECT_TRUE(h->Texts("error").empty());
  }
}

TEST(Portal, SendsTheBallOutOfItsPartnerTurnedByTheirAngles) {
  struct Case {
    float in, out;   // the portals' turns, degrees
    glm::vec2 way;   // the way the ball leaves Out
  } cases[] = {{0, 0, {0, -1}}, {0, 90, {1, 0}}, {0, 180, {0, 1}}, {90, 0, {-1, 0}}, {45, 45, {0, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "in " << c.in << ", out " << c.out);
    Json level = FixtureScene("portals.json", "Level 1");
    Named(level, "In")["rotation"] = Json::array({0, 0, c.in});
    Named(level, "Out")["rotation"] = Json::array({0, 0, c.out});
    Remove(level, "Floor");
    auto h = WithLevel(level);
    h->Load(1);
    h->Frames(1);
    glm::vec2 before{};
    int frames = 0;
    while (Where(*h, "Ball").x < 0 && frames++ < 120) {
      before = Speed(*h, "Ball");
      h->Frames(1);
    }
    ASSERT_GT(Where(*h, "Ball").x, 0) << "the ball went through";
    EXPECT_LT(glm::distance(Where(*h, "Ball"), glm::vec2(2, 0)), 0.3f) << "out of Out's centre, give or take a step";
    glm::vec2 after = Speed(*h, "Ball");
    // One step of gravity lies between the two readings.
    EXPECT_NEAR(glm::length(after), glm::length(before), 0.3f);
    EXPECT_GT(glm::dot(glm::normalize(after), c.way), 0.95f) << after.x << ", " << after.y;
    EXPECT_TRUE(h->Texts("error").empty());
  }
}

// A ball that comes out inside the other portal is not sent back until it has left it.
TEST(Portal, BallRestingInTheExitStaysThereAndALeavingOneCanComeBack) {
  auto h = WithLevel(FixtureScene("portals.json", "Level 1"));
  h->Load(1);
  bool out = false, back = false;
  for (int frame = 0; frame < 240; ++frame) {
    h->Frames(1);
    float x = Where(*h, "Ball").x;
    back = back || (out && x < 0);
    out = out || x > 0;
  }
  EXPECT_TRUE(out);
  EXPECT_FALSE(back) << "it stayed in the exit it came out of";
  EXPECT_LT(glm::distance(Where(*h, "Ball"), glm::vec2(2, -0.05f)), 0.1f) << "at rest on the floor in Out";
  // Rolled out and back in, it goes through again.
  engine::ObjectData* o = h->rt().Object(h->Object("Ball"));
  o->local.position = {3, 0, 0};
  h->rt().Moved(*o);
  h->Frames(2);
  o->local.position = {2, 0.2f, 0};
  h->rt().Moved(*o);
  h->Frames(2);
  EXPECT_LT(Where(*h, "Ball").x, 0) << "sent to In";
  EXPECT_TRUE(h->Texts("error").empty());
}

TEST(Gear, TurnsBySetRatiosOfThePuzzlesTurnAndCarriesItsBallsWithoutLosingThem) {
  auto h = WithLevel(FixtureScene("gear.json", "Level 1"));
  h->Load(1);
  h->Frames(1);
  auto angle = [&](const std::string& name) { return glm::degrees(h->rt().WorldPose(h->Object(name)).angle); };
  auto& p = h->rt().pointer;
  // Right, left, then right again past a half turn: Wheel goes the other way, Cup twice as fast
  // (in the world, whatever its parent's turn adds).
  struct Hold {
    float x;
    int frames;
    float puzzle;  // the puzzle's angle after it, degrees
  } holds[] = {{900, 60, 50}, {100, 30, 25}, {900, 150, 150}};
  for (const Hold& hold : holds) {
    SCOPED_TRACE(testing::Message() << "after the puzzle reached " << hold.puzzle);
    p.held[0] = true;
    p.x = hold.x;
    for (int f = 0; f < hold.frames; ++f) {
      h->Frames(1);
      glm::vec2 ball = Where(*h, "Ball") - Where(*h, "Wheel");
      ASSERT_LT(glm::length(ball), 0.4f) << "the ball stays in the box, frame " << f;
    }
    p.held[0] = false;
    h->Frames(2);
    auto wrap = [](float a) { return a - 360 * std::round(a / 360); };
    EXPECT_NEAR(wrap(angle("Puzzle") - hold.puzzle), 0, 0.1f);
    EXPECT_NEAR(wrap(angle("Wheel") + hold.puzzle), 0, 0.1f);
    EXPECT_NEAR(wrap(angle("Cup") - 2 * hold.puzzle), 0, 0.1f);
  }
  EXPECT_TRUE(h->Texts("error").empty());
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
