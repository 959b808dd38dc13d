// What the renderer draws again: a frame whose picture would be the one already drawn is neither
// drawn nor presented; whatever changes the picture, and a window that lost it, draws it again. The
// 2D layer, kept as a picture of its own, is laid back exactly where it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Paths.h"
#include "engine/SceneFile.h"
#include "engine/render/gl/Damage.h"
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

TEST(Redraw, AStillScreenBuildsWhatLaterFramesWantWithoutDrawingAFrame) {
  // The programs of a burst and of other skies are drawn once, over no pixels, on frames that draw
  // nothing; a screen that keeps moving never spends one of its frames on them.
  Window w(StillScreen("day"), 0);
  ASSERT_EQ(DrawnOf(w, 10), 1);
  Picture before = Grab(*w.app);
  EXPECT_FALSE(w.app->Renderer().WarmedAhead());
  EXPECT_EQ(DrawnOf(w, 60), 0);
  EXPECT_TRUE(w.app->Renderer().WarmedAhead());
  // Drawn anew from what it keeps (the sky among it), the picture is the one before.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  Window::Push(e);
  ASSERT_EQ(DrawnOf(w, 1), 1);
  EXPECT_EQ(Grab(*w.app).px, before.px);
  // Then a burst draws as it would have.
  w.rt().Find<ParticleEffect>(w.rt().FindByName("Burst"))->Play();
  DrawnOf(w, 10);
  EXPECT_NE(Grab(*w.app).px, before.px);

  Json spinning = FixtureScene("still_screen.json");
  Named(spinning, "Block")["components"].push_back(Comp("MenuSpin", {{"speed", 50}}));
  Window moving(Window::Scenes{{spinning}}, 0);
  EXPECT_EQ(DrawnOf(moving, 90), 90);
  EXPECT_FALSE(moving.app->Renderer().WarmedAhead());
  EXPECT_TRUE(moving.app->Renderer().ParticlesDrawn(1)) << "the first scene's own burst, after its first frame";
  // The next scene's first frame, which replaces the picture anyway, draws its own burst's program
  // first, and only that: it is the wait after a press.
  moving.rt().RequestLoad(0);
  EXPECT_EQ(DrawnOf(moving, 1), 1);
  EXPECT_TRUE(moving.app->Renderer().ParticlesDrawn(1));
  EXPECT_FALSE(moving.app->Renderer().ParticlesDrawn(0));
  EXPECT_FALSE(moving.app->Renderer().WarmedAhead());
}

TEST(Redraw, ALaterSkyLooksTheSameDrawnByAProgramWithMorePartsAsByItsOwn) {
  // After a dusk scene, a day sky is drawn by dusk's program (its stars at 0) until its own has been
  // drawn ahead: on still frames where each run compiles anew, on the scene's first frame where the
  // driver keeps compiles. Each is a whole repaint of the same sky.
  Window alone(StillScreen("day"), 0);
  ASSERT_EQ(DrawnOf(alone, 5), 1);
  Picture own = Grab(*alone.app);
  for (bool kept : {false, true}) {
    Window w(Window::Scenes{{StillScreen("dusk").list[0], StillScreen("day").list[0]}}, 0);
    w.app->Renderer().KeepsCompiles(kept);
    DrawnOf(w, 5);
    w.rt().RequestLoad(1);
    ASSERT_GE(DrawnOf(w, 5), 1);
    EXPECT_EQ(w.app->Renderer().OwnSkyDrawn(), kept) << kept;
    EXPECT_EQ(Grab(*w.app).px, own.px) << kept;
    DrawnOf(w, 60);
    EXPECT_TRUE(w.app->Renderer().OwnSkyDrawn()) << kept;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    Window::Push(e);
    ASSERT_EQ(DrawnOf(w, 1), 1);
    EXPECT_EQ(Grab(*w.app).px, own.px) << kept << ": drawn by its own program";
  }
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

TEST(Redraw, TheLayerLaidOverInOurMemoryIsTheDriversBlendByteForByte) {
  // Where the scene goes out through our memory the layer is laid over it there, not by the driver:
  // for every alpha of the layer and every byte beneath, with colours up to that alpha (premultiplied),
  // the result is the driver's own blend of the same pixels into an 8-bit target.
  Window w;
  constexpr int N = 256;
  std::vector<uint32_t> under(N * N), layer(N * N);
  for (uint32_t a = 0; a < N; ++a)
    for (uint32_t d = 0; d < N; ++d) {
      uint32_t c0 = d * a / 255, c1 = (a * 7 + d * 3) % (a + 1), c2 = a - c0;
      layer[a * N + d] = c0 | c1 << 8 | c2 << 16 | a << 24;
      under[a * N + d] = d | (255 - d) << 8 | ((d * 37 + a) & 255) << 16 | (255 - a) << 24;
    }
  auto texture = [](const std::vector<uint32_t>& px) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, engine::gl::kBgra, N, N, 0, engine::gl::kBgra, GL_UNSIGNED_BYTE, px.data());
    engine::gl::Sampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    return t;
  };
  GLuint target = texture(under), source = texture(layer), fbo = 0, vao = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  std::string error;
  GLuint program = engine::gl::Program("layer over", R"(
    void main() {
      vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 4.0 - 1.0;
      gl_Position = vec4(p, 0.0, 1.0);
    })", R"(
    uniform sampler2D u_image;
    out vec4 o_color;
    void main() { o_color = texelFetch(u_image, ivec2(gl_FragCoord.xy), 0); })", error);
  ASSERT_NE(program, 0u) << error;
  glUseProgram(program);
  glBindTexture(GL_TEXTURE_2D, source);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glViewport(0, 0, N, N);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  std::vector<uint32_t> driver(N * N);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, N, N, engine::gl::kBgra, GL_UNSIGNED_BYTE, driver.data());
  glDisable(GL_BLEND);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
  glDeleteTextures(1, &source);
  // In runs of odd lengths, so the pixels past the last whole group of four are laid over too.
  std::vector<uint32_t> ours = under;
  for (int at = 0, run = 1; at < N * N; at += run, run = run % 13 + 2)
    engine::Renderer::BlendOver(layer.data() + at, ours.data() + at, std::min(run, N * N - at));
  size_t differ = 0;
  for (size_t i = 0; i < ours.size(); ++i) differ += ours[i] != driver[i];
  EXPECT_EQ(differ, 0u);
}

TEST(Redraw, TheSkyScaledUpInOurMemoryIsTheDriversLinearFilterByteForByte) {
  // Where the scene goes out through our memory the sky's half-resolution picture is scaled up
  // there: the same bytes as the driver's copy of it, filtered linearly, at each target pixel's
  // centre, edges clamped, over steep steps either way; the same in bands of rows as in one go.
  Window w;
  std::string error;
  GLuint program = engine::gl::Program("scale-up", R"(
    out vec2 v_uv;
    void main() {
      const int kCorner[6] = int[6](0, 1, 2, 2, 1, 3);
      int k = kCorner[gl_VertexID];
      v_uv = vec2(float(k & 1), float(k >> 1));
      gl_Position = vec4(v_uv * 2.0 - 1.0, 1.0, 1.0);
    })", R"(
    in vec2 v_uv;
    uniform sampler2D u_image;
    out vec4 o_color;
    void main() { o_color = texture(u_image, v_uv); })", error);
  ASSERT_NE(program, 0u) << error;
  struct Case {
    int sw, sh, width, height;
  };
  for (Case c : {Case{270, 480, 540, 960}, Case{540, 960, 1080, 1920}, Case{509, 300, 1017, 599}, Case{5, 3, 9, 5},
                 Case{7, 4, 13, 8}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint32_t> src(size_t(c.sw) * size_t(c.sh));
    uint32_t h = 12345;
    for (uint32_t& p : src) {
      h = h * 1664525u + 1013904223u;
      p = h >> 8 ^ h << 24;
    }
    auto texture = [](int tw, int th, const void* px, GLenum filter) {
      GLuint t = 0;
      glGenTextures(1, &t);
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, engine::gl::kBgra, tw, th, 0, engine::gl::kBgra, GL_UNSIGNED_BYTE, px);
      engine::gl::Sampling(filter, GL_CLAMP_TO_EDGE);
      return t;
    };
    GLuint source = texture(c.sw, c.sh, src.data(), GL_LINEAR), target = texture(c.width, c.height, nullptr, GL_NEAREST);
    GLuint fbo = 0, vao = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glUseProgram(program);
    glBindTexture(GL_TEXTURE_2D, source);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glViewport(0, 0, c.width, c.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    std::vector<uint32_t> driver(size_t(c.width) * size_t(c.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, c.width, c.height, engine::gl::kBgra, GL_UNSIGNED_BYTE, driver.data());
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    glDeleteTextures(1, &source);
    // Whole, and in a few bands of rows as a repaint asks for them.
    std::vector<uint32_t> ours(driver.size());
    engine::Renderer::ScaleWork work;
    engine::Renderer::ScaleUpLinear(src.data(), 0, c.sw, c.sh, c.width, c.height, 0, c.height, ours.data(), work);
    size_t differ = 0;
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
      for (int shift = 0; shift < 32; shift += 8) {
        int d = std::abs(int((ours[i] >> shift) & 255) - int((driver[i] >> shift) & 255));
        differ += d != 0, worst = std::max(worst, d);
      }
    if (c.width == 2 * c.sw && c.height == 2 * c.sh) {
      EXPECT_EQ(differ, 0u) << "bytes differ, by up to " << worst;
    } else {
      // An uneven factor puts a few positions within the driver's own rounding of a half: there
      // a byte may be 1 off, never more.
      EXPECT_LE(worst, 1);
      EXPECT_LT(differ * 1000, ours.size() * 4) << "bytes differ";
    }
    std::vector<uint32_t> banded(ours.size());
    for (int y = 0, n = 1; y < c.height; y += n, n = n % 5 + 2) {
      int y1 = std::min(c.height, y + n);
      auto [r0, r1] = engine::Renderer::SkyRowsFor(c.height, c.sh, y, y1);
      std::vector<uint32_t> only(src.begin() + r0 * c.sw, src.begin() + (r1 + 1) * c.sw);
      engine::Renderer::ScaleUpLinear(only.data(), r0, c.sw, c.sh, c.width, c.height, y, y1,
                                      banded.data() + size_t(y * c.width), work);
    }
    EXPECT_TRUE(banded == ours);
  }
  glDeleteProgram(program);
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

TEST(Redraw, TextLaidOutAgainKernsAsTheFirstTime) {
  // Every frame lays its text out again, so kerning is remembered; more pairs than it keeps are asked
  // for, in two orders, and each must come out as the font has it.
  engine::text::Font forward, backward;
  std::string error;
  ASSERT_TRUE(forward.Open(engine::FontDir() + "/DejaVuSans.ttf", error)) << error;
  ASSERT_TRUE(backward.Open(engine::FontDir() + "/DejaVuSans.ttf", error)) << error;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t a = 32; a < 127; ++a)
    for (uint32_t b = 32; b < 127; ++b) pairs.emplace_back(a, b);
  std::vector<float> there;
  for (auto [a, b] : pairs) there.push_back(forward.Kern(forward.Get(a), forward.Get(b)));
  for (size_t i = pairs.size(); i-- > 0;) {
    auto [a, b] = pairs[i];
    EXPECT_EQ(backward.Kern(backward.Get(a), backward.Get(b)), there[i]) << char(a) << char(b);
    EXPECT_EQ(forward.Kern(forward.Get(a), forward.Get(b)), there[i]) << char(a) << char(b);
  }
  EXPECT_LT(forward.Kern(forward.Get('A'), forward.Get('V')), 0.0f);  // a pair the font draws closer
}

TEST(Redraw, AFontCopyBakesIntoAnAtlasOfItsOwn) {
  // A second context's fonts are copies of the baked ones, sharing the file and the atlas: a glyph
  // either bakes later goes into its own atlas only. Both pens stand at the same place, so with one
  // atlas between them the glyph baked last would show in both.
  engine::text::Font first, copy;
  std::string error;
  ASSERT_TRUE(first.Open(engine::FontDir() + "/DejaVuSans.ttf", error)) << error;
  first.Preload();
  copy.CopyBaked(first);
  const engine::text::Glyph& mine = copy.Get(0x00e9);  // é
  const engine::text::Glyph& theirs = first.Get(0x00fc);  // ü
  ASSERT_EQ(mine.uv0, theirs.uv0);
  ASSERT_TRUE(first.Atlas() && copy.Atlas());
  glm::ivec2 size = first.AtlasSize();
  int w = size.x, x0 = int(std::lround(mine.uv0.x * float(w))), y0 = int(std::lround(mine.uv0.y * float(size.y)));
  size_t differ = 0;
  for (int y = y0; y < y0 + int(mine.size.y); ++y)
    for (int x = x0; x < x0 + int(mine.size.x); ++x) differ += first.Atlas()[y * w + x] != copy.Atlas()[y * w + x];
  EXPECT_GT(differ, 50u) << "each atlas holds its own glyph there";
  EXPECT_NE(copy.Kern(copy.Get('A'), copy.Get('V')), 0.0f) << "the copy reads the shared file";
}

TEST(Redraw, AModelCoversItselfAndWhereItsShadowCanFall) {
  // A 100 x 100 frame over the square -5..5 of the plane, seen straight on: a metre is 10 pixels.
  using engine::damage::Bounds, engine::damage::Box;
  glm::mat4 flat = glm::ortho(-5.0f, 5.0f, -5.0f, 5.0f, -10.0f, 10.0f);
  glm::mat4 eye = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f) *
                  glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0), glm::vec3(0, 1, 0));
  Bounds tile{{-1.05f, -1.05f, 0}, {1.05f, 1.05f, 0}};  // 39.5 to 60.5 pixels: clear of rounding
  Bounds wall{{-5, -5, -1}, {5, 5, 0}};  // a receiver a metre deep behind it
  Bounds none;
  struct Case {
    const char* what;
    Bounds model;
    glm::mat4 viewProj;
    glm::vec3 light;
    Bounds receivers;
    float penumbra;
    Box expect;
  } cases[] = {
      {"no receiver: itself and a pixel round it", tile, flat, {1, 0, -1}, none, 0, {38, 38, 62, 62}},
      {"the penumbra widens it", tile, flat, {1, 0, -1}, none, 0.2f, {36, 36, 64, 64}},
      {"its shadow a metre back along a slanted light", tile, flat, {1, 0, -1}, wall, 0, {38, 38, 72, 62}},
      {"a light from straight ahead casts it behind itself", tile, flat, {0, 0, -1}, wall, 0, {38, 38, 62, 62}},
      {"cut at the frame's edge", {{4.05f, -1.05f, 0}, {6.05f, 1.05f, 0}}, flat, {0, 0, -1}, none, 0, {89, 38, 100, 62}},
      {"wholly outside", {{7, 7, 0}, {8, 8, 0}}, flat, {0, 0, -1}, none, 0, {}},
      {"behind the eye: the whole frame", {{-1, -1, 11}, {1, 1, 12}}, eye, {0, 0, -1}, none, 0, {0, 0, 100, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::damage::Covered(c.model, c.viewProj, c.light, c.receivers, c.penumbra, {100, 100}), c.expect)
        << c.what;
  // Placed: a part's own box turned a quarter about z and moved.
  glm::mat4 world = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(2, 0, 0)), glm::radians(90.0f), glm::vec3(0, 0, 1));
  Bounds placed = engine::damage::Placed({{-1, -0.5f, 0}, {1, 0.5f, 0.2f}}, world);
  EXPECT_NEAR(placed.lo.x, 1.5f, 1e-5f);
  EXPECT_NEAR(placed.hi.x, 2.5f, 1e-5f);
  EXPECT_NEAR(placed.lo.y, -1.0f, 1e-5f);
  EXPECT_NEAR(placed.hi.z, 0.2f, 1e-5f);
}

TEST(Redraw, APartIsRedrawnWhereModelsMovedAndTheWholeWhenAnythingElseChanged) {
  // Frames in order, each against the one before: what each model covers and whether it moved in,
  // what is redrawn out (a second box where one round both would take in much that did not change).
  using engine::damage::Box;
  const Box all{0, 0, 100, 100}, a{10, 10, 20, 20}, a2{12, 10, 22, 20}, b{60, 60, 70, 70}, b2{62, 60, 72, 70};
  struct Frame {
    const char* what;
    std::vector<Box> boxes;
    std::vector<char> same;
    Box expect;
    Box sky = {};
    bool whole = false, invalidate = false;
    glm::ivec2 size{100, 100};
    Box second = {};
  } frames[] = {
      {"the first frame", {a, b}, {1, 1}, all},
      {"nothing moved", {a, b}, {1, 1}, {}},
      {"one moved: where it was and where it is", {a2, b}, {0, 1}, {10, 10, 22, 20}},
      {"both moved: one part round them", {a, b2}, {0, 0}, {10, 10, 72, 70}},
      {"a band of the sky repainted", {a, b2}, {1, 1}, {0, 40, 100, 44}, {0, 40, 100, 44}},
      {"the view, the light or the text changed", {a, b2}, {1, 1}, all, {}, true},
      {"back to a part", {a2, b2}, {0, 1}, {10, 10, 22, 20}},
      {"resized", {a2, b2}, {1, 1}, {0, 0, 100, 120}, {}, false, false, {100, 120}},
      {"a model more", {a2, b2, a}, {1, 1, 1}, {0, 0, 100, 120}, {}, false, false, {100, 120}},
      {"exposed, or a new renderer for another quality", {a2, b2, a}, {1, 1, 1}, {0, 0, 100, 120}, {}, false, true,
       {100, 120}},
      {"a move over most of the frame", {{0, 0, 100, 90}, b2, a}, {0, 1, 1}, {0, 0, 100, 120}, {}, false, false,
       {100, 120}},
      {"the sky over the edge, clipped", {{0, 0, 100, 90}, b2, a}, {1, 1, 1}, {0, 110, 100, 120}, {-5, 110, 105, 130},
       false, false, {100, 120}},
      {"a band of the sky far above one that moved: the two apart", {{0, 0, 100, 90}, b2, a2}, {1, 1, 0},
       {10, 10, 22, 20}, {0, 100, 100, 104}, false, false, {100, 120}, {0, 100, 100, 104}},
      {"a band over the top of one that moved: that one's rows below it", {{0, 0, 100, 90}, b2, a}, {1, 1, 0},
       {10, 10, 22, 15}, {0, 15, 100, 30}, false, false, {100, 120}, {0, 15, 100, 30}},
      {"a band over all of one that moved: the band", {{0, 0, 100, 90}, b2, a2}, {1, 1, 0}, {0, 5, 100, 25},
       {0, 5, 100, 25}, false, false, {100, 120}},
      {"a band through the middle of one that moved: one box round both", {{0, 0, 100, 90}, b2, a2}, {1, 1, 0},
       {0, 10, 100, 20}, {0, 14, 100, 16}, false, false, {100, 120}},
  };
  engine::damage::Tracker t;
  for (const Frame& f : frames) {
    if (f.invalidate) t.Invalidate();
    engine::damage::Region want(f.expect);
    if (!f.second.Empty()) want.boxes[1] = f.second, want.count = 2;
    EXPECT_EQ(t.Plan(f.size, f.whole, f.same, f.boxes, f.sky), want) << f.what;
  }
}

TEST(Redraw, APartDrawnOverTheLastFrameIsTheWholeFrameDrawnAgain) {
  // The menu's turning box and rolling ball, and a block moved over a wall it shadows: after frames
  // drawn in part, the picture is the one a whole frame of the same moment draws, pixel for pixel,
  // both where the window keeps its picture and where it is drawn whole. Under a sky without stars:
  // a whole frame repaints a twinkling one on its own schedule, so the two would differ in stars.
  Json shadowed = FixtureScene("still_screen.json");
  shadowed["objects"].push_back(Obj("Wall", "", Json::array({Comp("Model", {{"mesh", "box"}, {"size", {6, 6, 0.2}},
                                                                              {"material", {{"color", "#d0c8e0"}}}})})));
  Named(shadowed, "Wall")["position"] = {0, 0, -1};
  Json menu = Json::parse(engine::ReadTextFile(engine::AssetDir() + "/scenes/menu.json"));
  menu["sky"]["material"] = "day";
  struct Case {
    const char* what;
    Json scene;
    int width, height;
    bool keeps;
    bool moveBlock;
    bool windowMemory = true;  // drawn into the window's pixels in our memory, else through GL
  } cases[] = {
      {"the menu", menu, 540, 960, true, false},
      {"the menu drawn at half size and scaled up", menu, 1080, 1920, true, false},
      {"the menu through GL on a target that keeps its picture", menu, 1080, 1920, true, false, false},
      {"the menu on a target drawn whole", menu, 540, 960, false, false, false},
      {"a block and its shadow", shadowed, 540, 960, true, true},
      {"a block and its shadow on a window narrower than the shadow map", shadowed, 320, 480, true, true},
  };
  for (const Case& c : cases) {
    Window w(Window::Scenes{{c.scene}}, 0, c.width, c.height);
    engine::Renderer& r = w.app->Renderer();
    ASSERT_TRUE(r.DrawsParts()) << "the software path";
    w.app->UseWindowMemory(c.windowMemory);
    ASSERT_EQ(w.app->FromWindowMemory(), c.windowMemory) << c.what;
    r.KeepTarget(c.keeps);
    int parts = 0;
    for (int i = 0; i < 40; ++i) {
      if (c.moveBlock) w.rt().SetWorldPose(w.rt().FindByName("Block"), {{0.05f * float(i), 0.02f * float(i)}, 0.03f * float(i)});
      w.app->PumpEvents();
      w.app->Step(engine::Runtime::kPhysicsStep, true);
      engine::damage::Box b = r.Presented();
      if (w.app->Drew() && b.Area() < long(c.width) * c.height) ++parts;
    }
    if (c.keeps) {
      EXPECT_GT(parts, 20) << c.what << ": most frames drawn in part";
    }
    Picture partial = Grab(*w.app);
    r.Invalidate();
    w.app->Render(w.rt(), 0, true);
    ASSERT_TRUE(w.app->Drew()) << c.what;
    EXPECT_EQ(r.Presented(), (engine::damage::Box{0, 0, c.width, c.height})) << c.what;
    Picture whole = Grab(*w.app);
    ASSERT_EQ(partial.px.size(), whole.px.size()) << c.what;
    size_t differ = 0;
    for (size_t i = 0; i < whole.px.size(); ++i) differ += partial.px[i] != whole.px[i];
    EXPECT_EQ(differ, 0u) << c.what;
  }
}

TEST(Redraw, TheTwinkleAndTheTurningBoxAreDrawnApartAsTheWholeFrameWould) {
  // The menu as it ships: twice a second its stars are repainted while the box turns. That band of
  // sky and the box are drawn and shown as two boxes apart, not as one round both (most of the
  // frame, so the whole of it), and the picture is the one a whole frame of that moment draws.
  Json menu = Json::parse(engine::ReadTextFile(engine::AssetDir() + "/scenes/menu.json"));
  struct Case {
    int width, height;
    bool memory;  // drawn into the window's memory, else through GL
  } cases[] = {{540, 960, true}, {1080, 1920, true}, {960, 540, true}, {540, 960, false}};
  for (const Case& c : cases) {
    std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.memory ? " in memory" : " through GL");
    Window w(Window::Scenes{{menu}}, 0, c.width, c.height);
    w.app->UseWindowMemory(c.memory);
    engine::Renderer& r = w.app->Renderer();
    if (!c.memory) r.KeepTarget(true);  // as where the window can be shown a part of its GL buffer
    bool apart = false;
    for (int i = 0; i < 90 && !apart; ++i) {
      w.app->PumpEvents();
      w.app->Step(engine::Runtime::kPhysicsStep, true);
      apart = w.app->Drew() && r.PresentedParts().count == 2;
    }
    ASSERT_TRUE(apart) << what << ": a twinkle within a second and a half";
    EXPECT_LT(r.PresentedParts().Area(), r.Presented().Area()) << what;
    Picture parts = Grab(*w.app);
    // At the same moment the sky is not repainted again: the whole frame has the same stars.
    r.Invalidate();
    w.app->Render(w.rt(), 0, true);
    ASSERT_TRUE(w.app->Drew()) << what;
    Picture whole = Grab(*w.app);
    ASSERT_EQ(parts.px.size(), whole.px.size()) << what;
    size_t differ = 0;
    for (size_t i = 0; i < whole.px.size(); ++i) differ += parts.px[i] != whole.px[i];
    EXPECT_EQ(differ, 0u) << what;
  }
}

}  // namespace vx::test

namespace vx::test {

TEST(Redraw, TheWindowsOwnMemoryShowsWhatTheGlPathDraws) {
  // A frame drawn straight into the window's memory and the same moment drawn through GL: the same
  // bytes, the 2D layer included. Then the window turned on its side and back: new memory, drawn in
  // full (nothing left unpainted in it) and in part again after.
  Json menu = Json::parse(engine::ReadTextFile(engine::AssetDir() + "/scenes/menu.json"));
  Json level = FixtureScene("render_level.json");
  for (Json* scene : {&menu, &level}) (*scene)["sky"]["material"] = "day";  // a twinkle repainted on its own schedule would differ
  struct Case {
    const char* what;
    Json scene;
    int width, height;
  } cases[] = {
      {"the menu", menu, 540, 960},
      {"the menu drawn at half size and scaled up", menu, 1080, 1920},
      {"a level with its text and buttons", level, 540, 960},
  };
  auto frames = [](Window& w, int n) {
    for (int i = 0; i < n; ++i) {
      w.app->PumpEvents();
      w.app->Step(engine::Runtime::kPhysicsStep, true);
    }
  };
  auto sameAsGl = [](Window& w, const std::string& what) {
    // Both whole, at one moment: a frame in part may still be partway through a repaint of the sky.
    w.app->Renderer().Invalidate();
    w.app->Render(w.rt(), 0, true);
    Picture memory = Grab(*w.app);
    w.app->UseWindowMemory(false);
    ASSERT_FALSE(w.app->FromWindowMemory()) << what;
    w.app->Render(w.rt(), 0, true);
    ASSERT_TRUE(w.app->Drew()) << what;
    Picture gl = Grab(*w.app);
    ASSERT_EQ(memory.w, gl.w) << what;
    ASSERT_EQ(memory.h, gl.h) << what;
    size_t differ = 0;
    for (size_t i = 0; i < gl.px.size(); ++i) differ += memory.px[i] != gl.px[i];
    EXPECT_EQ(differ, 0u) << what;
    w.app->UseWindowMemory(true);
  };
  for (const Case& c : cases) {
    Window w(Window::Scenes{{c.scene}}, 0, c.width, c.height);
    ASSERT_TRUE(w.app->FromWindowMemory()) << c.what << ": the software path draws into the window's memory";
    frames(w, 40);
    sameAsGl(w, c.what);
  }
  Window w(Window::Scenes{{menu}}, 0, 540, 960);
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  for (glm::ivec2 size : {glm::ivec2(960, 540), glm::ivec2(540, 960)}) {
    frames(w, 20);
    SDL_SetWindowSize(window, size.x, size.y);
    frames(w, 1);
    ASSERT_TRUE(w.app->FromWindowMemory()) << size.x << "x" << size.y;
    EXPECT_EQ(w.app->Renderer().Presented(), (engine::damage::Box{0, 0, size.x, size.y})) << "the first frame on the new memory";
    frames(w, 20);
    Picture parts = Grab(*w.app);
    EXPECT_EQ(parts.w, size.x);
    w.app->Renderer().Invalidate();
    w.app->Render(w.rt(), 0, true);
    Picture whole = Grab(*w.app);
    ASSERT_EQ(parts.px.size(), whole.px.size());
    size_t differ = 0;
    for (size_t i = 0; i < whole.px.size(); ++i) differ += parts.px[i] != whole.px[i];
    EXPECT_EQ(differ, 0u) << size.x << "x" << size.y << ": drawn in part over the new memory";
  }
}

}  // namespace vx::test
