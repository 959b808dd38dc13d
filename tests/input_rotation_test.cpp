// Holding a half of the screen turns the puzzle body, through the window's real event path: SDL
// events in, the engine's pointer, RotatePuzzle on the physics steps.
#include <gtest/gtest.h>

#include "engine/Elements.h"
#include "game/RotationDrivers.h"
#include "support/Window.h"

namespace vx::test {

namespace {

class Consuming : public engine::ui::Overlay {
 public:
  bool OnPointer(const engine::ui::PointerEvent&) override { return ++pointer, true; }
  bool OnKey(const engine::ui::KeyEvent& k) override { return k.key == engine::ui::Key::Escape; }
  int pointer = 0;
};

}  // namespace

TEST(InputRotation, HoldingAHalfForOneSecondTurnsFiftyDegreesThatWay) {
  Window w;
  w.Frames(1);
  float start = w.AngleDegrees("Puzzle");
  // Right half, mouse: +50 degrees in one simulated second.
  Window::Mouse(true, 400, 500);
  w.Frames(60);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 50.0f, 0.05f);
  Window::Mouse(false, 400, 500);
  w.Frames(30);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 50.0f, 0.05f) << "the body stops when the button is released";
  EXPECT_EQ(w.rt().Find<RotatePuzzle>(w.rt().FindByName("Puzzle"))->speed, 0.0f);
  // Left half, finger: back by 50.
  Window::Finger(SDL_FINGERDOWN, 0.2f, 0.5f);
  w.Frames(60);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 0.0f, 0.05f);
  Window::Finger(SDL_FINGERUP, 0.2f, 0.5f);
  w.Frames(1);
  EXPECT_FALSE(w.rt().pointer.held[0]);
}

TEST(InputRotation, TouchesAreReadOnceAndTheLatestFingerSteers) {
  Window w;
  w.Frames(1);
  float start = w.AngleDegrees("Puzzle");
  Window::Finger(SDL_FINGERDOWN, 0.8f, 0.5f, 7);
  // What a touch screen also sends: a mouse press made from the touch, ignored; then a second
  // finger on the left, which steers while it is down.
  Window::Mouse(true, 50, 500, SDL_TOUCH_MOUSEID);
  w.Frames(30);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 25.0f, 0.05f);
  Window::Finger(SDL_FINGERDOWN, 0.1f, 0.5f, 8);
  w.Frames(30);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 0.0f, 0.05f);
  Window::Finger(SDL_FINGERUP, 0.1f, 0.5f, 8);  // the steering goes back to the first finger
  w.Frames(30);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 25.0f, 0.05f);
  Window::Mouse(false, 50, 500, SDL_TOUCH_MOUSEID);
  Window::Finger(SDL_FINGERUP, 0.8f, 0.5f, 7);
  w.Frames(10);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 25.0f, 0.05f);
}

TEST(InputRotation, ClicksShorterThanAFrameEachTurnOneStep) {
  Window w;
  w.Frames(1);
  float start = w.AngleDegrees("Puzzle");
  // Down and up both arrive before the frame reads them, as fast clicks do.
  for (int i = 0; i < 60; ++i) {
    Window::Mouse(true, 500, 500);
    Window::Mouse(false, 500, 500);
    w.Frames(1, false);
  }
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 60 * 50.0f / 60.0f, 0.05f);
}

TEST(InputRotation, TheMidpointTurnsTheNegativeWayAndAnOddWidthPutsItOnAHalfPixel) {
  // 1081 pixels: the midpoint is 540.5, so 540 turns the negative way and 541 the positive way.
  // 1080 pixels: a pointer exactly on the midpoint, 540, turns the negative way.
  struct Press {
    int x;
    float speed;
  };
  struct Case {
    int width;
    std::vector<Press> presses;
  } cases[] = {{1081, {{540, -50}, {541, 50}, {0, -50}, {1080, 50}}}, {1080, {{540, -50}, {541, 50}}}};
  for (const Case& c : cases) {
    Window w({.width = c.width, .height = 400});
    w.Frames(1, false);
    ASSERT_EQ(w.rt().pointer.width, c.width);
    auto* rotate = w.rt().Find<RotatePuzzle>(w.rt().FindByName("Puzzle"));
    for (const Press& p : c.presses) {
      Window::Mouse(true, p.x, 200);
      w.Frames(1, false);
      EXPECT_EQ(rotate->speed, p.speed) << "width " << c.width << ", x = " << p.x;
      Window::Mouse(false, p.x, 200);
      w.Frames(1, false);
      EXPECT_EQ(rotate->speed, 0.0f);
    }
  }
}

TEST(InputRotation, OverlaysAndButtonsTakeThePointerBeforeTheGame) {
  Window w;
  w.Frames(1);
  float start = w.AngleDegrees("Puzzle");
  auto* overlay = static_cast<Consuming*>(w.app->Session().context->overlays.Push(std::make_unique<Consuming>()));
  Window::Mouse(true, 400, 500);
  w.Frames(30);
  Window::Mouse(false, 400, 500);
  Window::Key(SDLK_ESCAPE);
  EXPECT_TRUE(w.app->PumpEvents()) << "an overlay that takes Escape keeps the game running";
  EXPECT_EQ(overlay->pointer, 2);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 0.0f, 1e-4f);
  w.app->Session().context->overlays.Remove(overlay);
  EXPECT_TRUE(w.app->Session().context->overlays.Empty());
  Window::Key(SDLK_ESCAPE);
  w.Frames(1);
  EXPECT_FALSE(w.app->PumpEvents()) << "Escape that no screen of the scene answers quits the desktop game";
}

TEST(InputRotation, APressOnAButtonCallsItsActionAndNeverTurnsThePuzzle) {
  Window w({"render_button.json", "render_level.json"}, 0);
  w.Frames(1);
  float start = w.AngleDegrees("Puzzle");
  auto* button = w.rt().Find<engine::Button>(w.rt().FindByName("Reload"));
  ASSERT_TRUE(button);
  glm::vec2 c = w.app->Session().router->Centre(*button);
  Window::Mouse(true, int(c.x), int(c.y));
  w.Frames(20);
  EXPECT_TRUE(button->pressed);
  EXPECT_NEAR(w.AngleDegrees("Puzzle") - start, 0.0f, 1e-4f);
  Window::Mouse(false, int(c.x), int(c.y));
  w.Frames(2);
  EXPECT_EQ(w.rt().ActiveIndex(), 1) << "StartGame loads the saved level, 1";
}

}  // namespace vx::test
