// What the renderer draws again: a frame whose picture would be the one already drawn is neither
// drawn nor presented; whatever changes the picture, and a window that lost it, draws it again. The
// 2D layer, kept as a picture of its own, is laid back exactly where it draws.
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/gl/Ui.h"
#include "support/Window.h"

namespace vx::test {

namespace {

// Text, a button and a resting block under a sky: nothing on it moves by itself.
Window::Scenes StillScreen(const std::string& sky) {
  Json scene = FixtureScene("still_screen.json");
  scene["sky"]["material"] = sky;
  return {{scene}};
}

int DrawnOf(Window& w, int frames) {
  int drawn = 0;
  for (int i = 0; i < frames; ++i) {
    w.app->PumpEvents();
    w.app->Step(engine::Runtime::kPhysicsStep, true);
    drawn += w.app->Drew() ? 1 : 0;
  }
  return drawn;
}

bool White(glm::ivec3 c) { return c.r > 235 && c.g > 235 && c.b > 235; }

}  // namespace

TEST(Redraw, AStillScreenIsDrawnOnceAndAgainOnlyForItsTwinkle) {
  // Two seconds of frames. A sky without stars or aurora never changes; a starry one is repainted
  // for its twinkle twice a second when nothing else moves.
  struct Case {
    const char* sky;
    int least, most;
  } cases[] = {{"day", 1, 1}, {"dusk", 3, 6}, {"aurora", 3, 6}};
  for (const Case& c : cases) {
    Window w(StillScreen(c.sky), 0);
    int drawn = DrawnOf(w, 120);
    EXPECT_GE(drawn, c.least) << c.sky;
    EXPECT_LE(drawn, c.most) << c.sky;
  }
}

TEST(Redraw, AChangeOrALostWindowDrawsAgainOnce) {
  struct Case {
    const char* what;
    std::function<void(Window&)> change;
  } cases[] = {
      {"a text changes", [](Window& w) { w.rt().Find<Text>(w.rt().FindByName("Title"))->SetText("Something moved"); }},
      {"a button goes down",
       [](Window& w) {
         glm::vec2 at = w.app->Session().router->Centre(*w.rt().Find<engine::Button>(w.rt().FindByName("Go")));
         Window::Mouse(true, int(at.x), int(at.y));
       }},
      {"a model moves", [](Window& w) { w.rt().SetWorldPose(w.rt().FindByName("Block"), {{0.5f, 0}, 0.2f}); }},
      {"the window is exposed",
       [](Window&) {
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_EXPOSED;
         Window::Push(e);
       }},
      {"the sky is turned",
       [](Window& w) {
         *w.rt().Sky()->Float("_Rotation") += 30;
       }},
  };
  for (const Case& c : cases) {
    Window w(StillScreen("day"), 0);
    ASSERT_EQ(DrawnOf(w, 10), 1) << c.what;
    Picture before = Grab(*w.app);
    c.change(w);
    EXPECT_EQ(DrawnOf(w, 1), 1) << c.what;
    Picture after = Grab(*w.app);
    EXPECT_EQ(DrawnOf(w, 10), 0) << c.what << ": it settles again";
    if (std::string(c.what) != "the window is exposed") {
      EXPECT_NE(before.px, after.px) << c.what << ": the new picture differs";
    }
  }
}

TEST(Redraw, ABurstIsDrawnWhileItLivesAndErasedAfter) {
  Window w(StillScreen("day"), 0);
  ASSERT_EQ(DrawnOf(w, 10), 1);
  Picture before = Grab(*w.app);
  w.rt().Find<ParticleEffect>(w.rt().FindByName("Burst"))->Play();
  EXPECT_GE(DrawnOf(w, 20), 20) << "every frame of a live burst";
  DrawnOf(w, 600);
  EXPECT_EQ(DrawnOf(w, 10), 0) << "it settles once the burst is over";
  EXPECT_EQ(Grab(*w.app).px, before.px) << "and no piece of it is left on the screen";
}

TEST(Redraw, TheLayerStaysOverAMovingScene) {
  // The level's balls fall and its sky turns: every frame is drawn, its texts laid back from the
  // layer's picture without being drawn again.
  Window w;
  w.Frames(12);
  Picture first = Grab(*w.app);
  w.Frames(20);
  ASSERT_TRUE(w.app->Drew());
  Picture later = Grab(*w.app);
  int a = first.Count(100, 20, 440, 120, White), b = later.Count(100, 20, 440, 120, White);
  EXPECT_GT(a, 300);
  EXPECT_NEAR(b, a, a / 50) << "the label is where it was, as it was";
  EXPECT_EQ(later.Count(0, 20, 60, 120, White), 0);
}

TEST(Redraw, TheLayerCoversTheSquaresItDrawsOn) {
  // A 64 x 48 drawable in squares of 16: rectangles from its bottom left, rows merged where equal.
  using engine::ui::Rect;
  struct Case {
    const char* what;
    std::vector<Rect> panels;  // in the drawable's pixels from the top left
    std::vector<glm::ivec4> cover;
  } cases[] = {
      {"nothing", {}, {}},
      {"one square at the top left", {{{1, 1}, {10, 10}}}, {{0, 32, 16, 16}}},
      {"across a square's edge", {{{10, 1}, {20, 10}}}, {{0, 32, 32, 16}}},
      {"two squares apart on a row", {{{1, 1}, {10, 10}}, {{40, 1}, {50, 10}}}, {{0, 32, 16, 16}, {32, 32, 32, 16}}},
      {"a column grows upwards", {{{1, 1}, {10, 40}}}, {{0, 0, 16, 48}}},
      {"clipped at the drawable", {{{-30, -30}, {70, 60}}}, {{0, 0, 64, 48}}},
      {"wholly outside", {{{100, 100}, {120, 120}}}, {}},
  };
  for (const Case& c : cases) {
    engine::ui::Batch batch;
    batch.Begin({64, 48});
    for (const Rect& r : c.panels) batch.Panel(r, 0, glm::vec4(1), 0);
    std::vector<glm::ivec4> cover;
    batch.Cover(16, cover);
    EXPECT_EQ(cover, c.cover) << c.what;
  }
}

}  // namespace vx::test
