#pragma once
// The desktop game in-process on SDL's offscreen driver (a real GL context, no X server), for tests
// of what reaches the screen and of the input path.
#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "engine/Elements.h"
#include "engine/desktop/Desktop.h"
#include "support/Harness.h"

namespace vx::test {

/// The set-up most render and input tests share: the fixture level render_level.json in play.
struct LevelWindow {
  int width = 540, height = 960;
  int samples = -1;  // MSAA samples; -1 as the game picks them (none on the software rasteriser)
};

struct Window {
  TempDir dir;
  std::unique_ptr<desktop::App> app;

  explicit Window(LevelWindow level = {})
      : Window({"render_level.json", "render_level.json"}, 1, level.width, level.height, level.samples) {}

  /// Opens the game over a roster of `scenes` (fixture files under tests/scenes/, index 0 first).
  /// A window that does not open fails the test: the error is thrown and names what failed.
  Window(const std::vector<std::string>& scenes, int start, int width = 540, int height = 960, int samples = -1)
      : Window(Scenes{Fixtures(scenes)}, start, width, height, samples) {}

  /// Scenes made in the test rather than read from fixture files.
  struct Scenes {
    std::vector<Json> list;
  };
  Window(const Scenes& scenes, int start, int width = 540, int height = 960, int samples = -1) {
    const std::vector<Json>& fixtures = scenes.list;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    engine::Options o;
    o.roster = WriteRoster(dir, fixtures);
    o.start = start;
    o.prefs = "-";
    o.width = width;
    o.height = height;
    o.quiet = true;
    desktop::WindowOptions w;
    w.sizeGiven = true;
    w.hidden = true;
    w.samples = samples;
    app = std::make_unique<desktop::App>();
    if (std::string error = app->Open(app::Setup(), o, w); !error.empty())
      throw std::runtime_error("the window did not open: " + error);
  }

  engine::Runtime& rt() { return *app->Session().runtime; }

  static std::vector<Json> Fixtures(const std::vector<std::string>& files) {
    std::vector<Json> out;
    for (const std::string& file : files) out.push_back(FixtureScene(file));
    return out;
  }

  /// Pumps the pushed events, then runs `n` frames of 1/60 s; only the last one is drawn.
  void Frames(long n, bool drawLast = true) {
    for (long i = 0; i < n; ++i) {
      app->PumpEvents();
      app->Step(engine::Runtime::kPhysicsStep, drawLast && i + 1 == n);
    }
  }

  float AngleDegrees(const std::string& object) {
    Id id = rt().FindByName(object);
    return rt().WorldPose(id).angle * 180.0f / std::numbers::pi_v<float>;
  }

  static void Push(SDL_Event e) { SDL_PushEvent(&e); }
  static void Mouse(bool down, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.which = which;
    e.button.x = x, e.button.y = y;
    Push(e);
  }
  static void Finger(Uint32 type, float x, float y, SDL_FingerID id = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x, e.tfinger.y = y;
    Push(e);
  }
  static void Key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    Push(e);
  }
};

/// An RGBA picture, top row first.
struct Picture {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  glm::ivec3 At(int x, int y) const {
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  /// Pixels in the rectangle for which `pred` holds.
  template <class F>
  int Count(int x0, int y0, int x1, int y1, F pred) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) n += pred(At(x, y)) ? 1 : 0;
    return n;
  }
};

inline Picture Grab(desktop::App& app) {
  Picture p;
  app.Renderer().ReadPixels(p.px, p.w, p.h);
  return p;
}

/// Where a point of the play plane lands on the screen, in pixels from the top-left.
inline glm::vec2 OnScreen(desktop::App& app, glm::vec3 world) {
  const engine::View& v = app.Renderer().LastView();
  glm::vec4 c = v.proj * v.view * glm::vec4(world, 1);
  glm::ivec2 size = app.DrawableSize();
  return {(c.x / c.w * 0.5f + 0.5f) * float(size.x), (0.5f - c.y / c.w * 0.5f) * float(size.y)};
}

}  // namespace vx::test
