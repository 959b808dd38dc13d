// Physics through the runtime: contact events (once per begin of touching, none for sensors, the
// other party named by its body), shapes on descendants, and a turning container that holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>

#include "engine/Physics.h"
#include "platform/Scene.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

/// Records every contact event its object receives, by the other party's name.
class ContactProbe : public Component {
 public:
  static constexpr std::string_view kKind = "ContactProbe";
  void OnContact(ObjectRef other) override { seen.emplace_back(other.Name()); }
  std::vector<std::string> seen;
};

std::unique_ptr<Harness> Scene(const Json& objects) {
  auto h = Harness::FromScenes({SceneOf("Physics", objects)});
  h->rt().Types().Add<ContactProbe>();
  h->Load(0);
  return h;
}

Json Ball(const std::string& name, double x, double y, double radius = 0.25) {
  return Obj(name, "ball",
             Json::array({Comp("Body"), Comp("CircleShape", {{"radius", radius}, {"restitution", 0}}), Comp("ContactProbe")}),
             {{"position", {x, y, 0}}});
}

Json Box(double w, double h, double x, double y, bool sensor = false) {
  return Comp("BoxShape", {{"size", {w, h}}, {"offset", {x, y}}, {"restitution", 0}, {"sensor", sensor}});
}

// Keys whose home slot in a fresh pair counter (1,024 slots) is `home`, as the counter hashes them.
std::vector<uint64_t> KeysAt(size_t home, size_t n) {
  std::vector<uint64_t> out;
  for (uint64_t k = 1; out.size() < n; ++k)
    if (((k * 0x9E3779B97F4A7C15ull) >> 20 & 1023) == home) out.push_back(k);
  return out;
}

}  // namespace

// A tilted L of two boxes on one object: a ball lands on the floor, rolls into the corner and rests
// against both boxes, and the object has begun touching the ball once.
TEST(Physics, SeveralShapesOfOneObjectBeginTouchingOnce) {
  Json corner = Obj("Corner", "", Json::array({Box(4, 0.2, 0, -0.1), Box(0.2, 4, -2.1, 1.9), Comp("ContactProbe")}),
                    {{"rotation", {0, 0, 10}}});
  auto h = Scene(Json::array({corner, Ball("Ball", -1.2, 0.5)}));
  h->Frames(180);
  b2Body* ball = h->Get<engine::Body>("Ball")->body;
  int touching = 0;
  for (b2ContactEdge* e = ball->GetContactList(); e; e = e->next) touching += e->contact->IsTouching();
  ASSERT_EQ(touching, 2) << "the ball rests against both boxes";
  EXPECT_EQ(h->Get<ContactProbe>("Corner")->seen, std::vector<std::string>{"Ball"});
  EXPECT_EQ(h->Get<ContactProbe>("Ball")->seen, std::vector<std::string>{"Corner"});
}

TEST(Physics, TouchingAgainAfterParting) {
  auto h = Scene(Json::array({Obj("Pad", "", Json::array({Box(4, 0.2, 0, 0), Comp("ContactProbe")})), Ball("Ball", 0, 0.5)}));
  h->Frames(30);
  b2Body* ball = h->Get<engine::Body>("Ball")->body;
  ball->SetLinearVelocity(b2Vec2(0, 4));  // up and back down
  h->Frames(90);
  EXPECT_EQ(h->Get<ContactProbe>("Pad")->seen.size(), 2u);
}

TEST(Physics, SensorsRaiseNoContactEvents) {
  Json sensor = Obj("Sensor", "", Json::array({Box(4, 1, 0, 0, true), Comp("ContactProbe")}));
  Json pad = Obj("Pad", "", Json::array({Box(4, 0.2, 0, 0)}), {{"position", {0, -3, 0}}});
  auto h = Scene(Json::array({sensor, pad, Ball("Ball", 0, 2)}));
  h->Frames(90);
  EXPECT_TRUE(h->Get<ContactProbe>("Sensor")->seen.empty());
  EXPECT_EQ(h->Get<ContactProbe>("Ball")->seen, std::vector<std::string>{"Pad"}) << "it fell through the sensor";
}

// A shape on a child joins its nearest ancestor's body. The event goes to the shape's object and
// names the other party by the object that carries its body, or the shape's own object where there
// is no body.
TEST(Physics, EventsGoToTheShapeObjectAndNameTheOtherPartysBody) {
  Json deck = Obj("Deck", "", Json::array({Box(4, 0.2, 0, 0), Comp("ContactProbe")}));
  Json cart = Obj("Cart", "", Json::array({Comp("Body", {{"body", "kinematic"}}), Comp("ContactProbe")}),
                  {{"position", {0, 0, 0}}, {"children", Json::array({deck})}});
  Json wheel = Obj("Wheel", "", Json::array({Comp("CircleShape", {{"radius", 0.25}, {"restitution", 0}}), Comp("ContactProbe")}));
  Json rider = Obj("Rider", "ball", Json::array({Comp("Body"), Comp("ContactProbe")}),
                   {{"position", {0, 1, 0}}, {"children", Json::array({wheel})}});
  Json wall = Obj("Wall", "", Json::array({Box(0.2, 4, 0, 0), Comp("ContactProbe")}), {{"position", {-3, 0, 0}}});
  Json ball = Ball("Ball", -2.4, 0.3);
  auto h = Scene(Json::array({cart, rider, wall, ball}));
  h->Frames(1);
  h->Get<engine::Body>("Ball")->body->SetLinearVelocity(b2Vec2(-3, 0));
  h->Frames(60);
  EXPECT_EQ(h->Get<ContactProbe>("Deck")->seen, std::vector<std::string>{"Rider"});
  EXPECT_EQ(h->Get<ContactProbe>("Wheel")->seen, std::vector<std::string>{"Cart"});
  EXPECT_TRUE(h->Get<ContactProbe>("Cart")->seen.empty()) << "the body's object carries no shape";
  EXPECT_TRUE(h->Get<ContactProbe>("Rider")->seen.empty());
  EXPECT_EQ(h->Get<ContactProbe>("Wall")->seen, std::vector<std::string>{"Ball"});
  EXPECT_EQ(h->Get<ContactProbe>("Ball")->seen, std::vector<std::string>{"Wall"});
  // The wheel rides with its body.
  auto pose = h->rt().WorldPose(h->Object("Wheel"));
  EXPECT_NEAR(pose.position.y, 0.1 + 0.01 + 0.25, 0.02);
}

// Box2D's user data is as wide as an address: 32 bits on wasm32. Whole ids, high bits and all, must
// come back from a body, as must the objects of the bodies a scene makes (own static bodies included).
TEST(Physics, BodiesNameTheirObjectsWithWholeIds) {
  b2World world(b2Vec2(0, 0));
  const Id ids[] = {{0, 1}, {1, 0xffffffffu}, {0xffffffffu, 1}, {0x80000001u, 0x80000002u}, {0xfffffffeu, 0xfffffffdu}};
  for (const Id& id : ids) {
    b2BodyDef def;
    def.userData.pointer = engine::UserData::Of(id);
    b2Body* body = world.CreateBody(&def);
    EXPECT_EQ(engine::UserData::Owner(*body), id) << id.index << ", " << id.gen;
  }
  b2BodyDef stranger;
  EXPECT_EQ(engine::UserData::Owner(*world.CreateBody(&stranger)), Id{}) << "a body without our user data";

  auto h = Scene(Json::array({Obj("Pad", "", Json::array({Box(4, 0.2, 0, 0)})), Ball("Ball", 0, 1)}));
  h->Frames(1);
  std::map<std::string, int> owners;
  for (b2Body* b = h->rt().World().World().GetBodyList(); b; b = b->GetNext()) {
    engine::ObjectData* o = h->rt().Object(engine::UserData::Owner(*b));
    ++owners[o ? o->name : "(none)"];
  }
  EXPECT_EQ(owners, (std::map<std::string, int>{{"Ball", 1}, {"Pad", 1}}));
}

// The player's control turns the puzzle body by its transform; the body follows by velocity, so the
// balls inside are pushed, never passed through. Five minutes of turning, one way and the other.
TEST(Physics, TurningContainerHoldsItsBallsForMinutes) {
  constexpr double kInner = 4.0, kWall = 0.3;
  Json walls = Json::array({Comp("Body", {{"body", "kinematic"}}), Comp("RotatePuzzle")});
  walls.push_back(Box(kWall, kInner + 2 * kWall, -(kInner + kWall) / 2, 0));
  walls.push_back(Box(kWall, kInner + 2 * kWall, (kInner + kWall) / 2, 0));
  walls.push_back(Box(kInner, kWall, 0, (kInner + kWall) / 2));
  walls.push_back(Box(kInner, kWall, 0, -(kInner + kWall) / 2));
  Json objects = Json::array({Obj("Puzzle", "", walls)});
  constexpr int kBalls = 40;
  for (int i = 0; i < kBalls; ++i)
    objects.push_back(Ball("Ball " + std::to_string(i), -1.6 + 0.4 * (i % 8), -1.6 + 0.4 * (i / 8), 0.15));
  auto h = Scene(objects);
  auto& p = h->rt().pointer;
  p.held[0] = true;
  double worst = 0;
  const double limit = kInner / 2 - 0.15 + 0.02;  // a ball's centre stays inside, give or take the skin
  for (int minute = 0; minute < 5; ++minute) {
    p.x = minute % 2 ? 100.0f : 1000.0f;  // right half turns one way, left half the other
    for (int f = 0; f < 3600; ++f) {
      h->Frames(1);
      if (f % 30) continue;
      engine::Pose2 box = h->rt().WorldPose(h->Object("Puzzle"));
      float c = std::cos(-box.angle), s = std::sin(-box.angle);
      for (int i = 0; i < kBalls; ++i) {
        glm::vec2 w = h->rt().WorldPose(h->Object("Ball " + std::to_string(i))).position - box.position;
        glm::vec2 local(c * w.x - s * w.y, s * w.x + c * w.y);
        worst = std::max({worst, double(std::abs(local.x)), double(std::abs(local.y))});
      }
    }
  }
  EXPECT_LT(worst, limit);
  // 50°/s for 60 s one way, then back, and so on: after five minutes, 60 s worth of turning remains.
  double turned = h->rt().WorldPose(h->Object("Puzzle")).angle * 180 / std::numbers::pi;
  EXPECT_NEAR(std::remainder(turned - 3000.0, 360.0), 0.0, 0.5);
  EXPECT_TRUE(h->Texts("error").empty());
}

// A turn made by code reaches the body; else the body writes its own unturned pose back on the next step.
TEST(Physics, ABodyFollowsATurnMadeByCode) {
  auto h = Scene(Json::array({Ball("Ball", 0, 5)}));
  h->Frames(1);
  h->rt().Rotate(h->Object("Ball"), {0, 0, 1}, 30);
  h->Frames(2);
  EXPECT_NEAR(h->Get<engine::Body>("Ball")->body->GetAngle(), 30 * std::acos(-1.0) / 180, 1e-4);
}

// The pair counter against a plain map, through inserts and removals in the middle of probe chains
// (keys sharing a home slot, chains that wrap past the table's end) and through growth.
TEST(Physics, PairCounterKeepsEveryCountThroughInsertsAndRemovals) {
  auto join = [](std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint64_t> many(700);
  std::iota(many.begin(), many.end(), 1);
  struct Case {
    const char* name;
    std::vector<uint64_t> keys;
    std::vector<size_t> removal;  // indices into keys, in the order they are removed
  } cases[] = {
      {"one chain, front first", KeysAt(40, 10), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"one chain, middle first", KeysAt(40, 10), {5, 4, 6, 3, 7, 2, 8, 1, 9, 0}},
      {"two neighbouring chains", join(KeysAt(40, 6), KeysAt(41, 6)), {0, 6, 2, 8, 1, 7, 3, 9, 4, 10, 5, 11}},
      {"a chain wrapping past the end", join(KeysAt(1023, 6), KeysAt(0, 4)), {1, 6, 0, 2, 7, 3, 8, 4, 9, 5}},
      {"growth past half full", many, {}},
  };
  std::vector<size_t> every3rd;
  for (size_t i = 0; i < many.size(); i += 3) every3rd.push_back(i);
  cases[4].removal = every3rd;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::PairCounter counter;
    std::map<uint64_t, int> model;
    auto agree = [&] {
      ASSERT_EQ(counter.Size(), model.size());
      for (uint64_t k : c.keys) ASSERT_EQ(counter.Add(k, 0), model.count(k) ? model[k] : 0) << "key " << k;
    };
    // Every key begins touching; every other key twice (two shapes of one object).
    for (size_t i = 0; i < c.keys.size(); ++i) {
      for (int n = 0; n < 1 + int(i % 2); ++n) EXPECT_EQ(counter.Add(c.keys[i], 1), ++model[c.keys[i]]);
    }
    agree();
    for (size_t i : c.removal) {
      uint64_t k = c.keys[i];
      while (model.count(k)) {
        int left = --model[k];
        if (left == 0) model.erase(k);
        ASSERT_EQ(counter.Add(k, -1), left);
      }
      agree();
      if (HasFatalFailure()) return;
    }
    // What was removed comes back, on top of what stayed.
    for (size_t i : c.removal) EXPECT_EQ(counter.Add(c.keys[i], 1), ++model[c.keys[i]]);
    agree();
  }
}

}  // namespace vx::test
