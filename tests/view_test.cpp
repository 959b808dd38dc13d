// The view the renderer draws from: the outlines and poses physics publishes, which shapes each model
// draws, and what leaves the view with its object.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Runtime.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

// A turning frame whose four walls are two shapes on the frame and two on a child; a second child
// carries its own model, so its box is drawn by that model alone. A ball falls inside.
Json Frame() {
  Json side = Obj("Side", "", Json::array({Comp("BoxShape", {{"size", {0.2, 4}}})}), {{"position", {-2, 0, 0}}});
  Json lid = Obj("Lid", "", Json::array({Comp("BoxShape", {{"size", {1, 0.2}}}), Comp("Model")}), {{"position", {0, 1, 0}}});
  Json frame = Obj("Frame", "",
                   Json::array({Comp("Body", {{"body", "kinematic"}}), Comp("BoxShape", {{"size", {4, 0.2}}, {"offset", {0, -2}}}),
                                Comp("EdgeShape", {{"points", {{-2, 2}, {2, 2}, {2, 3}}}, {"loop", true}}), Comp("Model")}),
                   {{"children", Json::array({side, lid})}});
  Json ball = Obj("Ball", "", Json::array({Comp("Body"), Comp("CircleShape", {{"radius", 0.25}}), Comp("Model")}),
                  {{"position", {0, 0, 0}}});
  return SceneOf("View", Json::array({frame, ball, Obj("Title", "", Json::array({Comp("Text", {{"text", "Hello"}})}))}));
}

const engine::view::ModelEntry* ModelOf(engine::Runtime& rt, Id object) {
  for (const auto& m : rt.View().Models())
    if (m.object == object) return &m;
  return nullptr;
}

}  // namespace

TEST(View, PhysicsPublishesOutlinesAndEachModelDrawsItsOwnShapes) {
  auto h = Harness::FromScenes({Frame()});
  engine::Runtime& rt = h->rt();
  rt.render = [] {};  // a drawn frame refreshes the view
  h->Load(0);
  h->Frames(30);
  const engine::view::Scene& v = rt.View();

  const auto* frame = ModelOf(rt, h->Object("Frame"));
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->shapes.size(), 3u) << "the frame's two shapes and its child's, not the lid's";
  const engine::view::Shape* floor = v.FindShape(frame->shapes[0]);
  ASSERT_EQ(floor->outlines.size(), 1u);
  EXPECT_EQ(floor->outlines[0].kind, engine::view::Outline::Kind::Polygon);
  EXPECT_EQ(floor->outlines[0].points.size(), 4u);
  const engine::view::Outline& loop = v.FindShape(frame->shapes[1])->outlines.at(0);
  EXPECT_EQ(loop.kind, engine::view::Outline::Kind::Chain);
  EXPECT_TRUE(loop.loop);
  EXPECT_EQ(loop.points.size(), 3u) << "a loop's repeated first point is not an outline point";
  const engine::view::Outline& side = v.FindShape(frame->shapes[2])->outlines.at(0);
  float left = 1e9f;
  for (glm::vec2 q : side.points) left = std::min(left, q.x);
  EXPECT_NEAR(left, -2.1f, 1e-5f) << "in the frame's body, not the child's own frame";
  EXPECT_EQ(ModelOf(rt, h->Object("Lid"))->shapes.size(), 1u);

  const auto* ball = ModelOf(rt, h->Object("Ball"));
  ASSERT_EQ(ball->shapes.size(), 1u);
  const engine::view::Body* body = v.FindBody(v.FindShape(ball->shapes[0])->body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->kind, engine::view::BodyKind::Dynamic);
  EXPECT_TRUE(body->smooth);
  EXPECT_LT(body->current.position.y, body->previous.position.y) << "falling between the last two steps";
  EXPECT_FLOAT_EQ(body->current.position.y, rt.WorldPose(h->Object("Ball")).position.y);
  ASSERT_EQ(v.Screen().size(), 1u);
  EXPECT_EQ(v.Screen()[0].text->Get(), "Hello");

  // What goes with its object leaves the view; the frame's shape list is redone without the side.
  uint32_t revision = frame->shapesRevision;
  rt.Destroy(h->Object("Ball"));
  rt.Destroy(h->Object("Side"));
  h->Frames(1);
  EXPECT_FALSE(ModelOf(rt, h->Object("Ball")));
  frame = ModelOf(rt, h->Object("Frame"));
  EXPECT_EQ(frame->shapes.size(), 2u);
  EXPECT_NE(frame->shapesRevision, revision);
}

}  // namespace vx::test
