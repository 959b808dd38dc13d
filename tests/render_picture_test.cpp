// What must be on the screen, read back from the real renderer on SDL's offscreen driver: the sky,
// the balls' colour where the physics has them, the level label's text, the confetti after a win.
// Checks look at regions and colours, never at whole-image hashes.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <stdexcept>

#include "engine/Paths.h"
#include "support/Window.h"

namespace vx::test {

namespace {

bool Yellow(glm::ivec3 c) { return c.r > 120 && c.g * 100 > c.r * 55 && c.b * 2 < c.r; }
bool White(glm::ivec3 c) { return c.r > 235 && c.g > 235 && c.b > 235; }
// Blue and green pieces of the confetti: colours the dusk sky above the puzzle never has.
bool CoolPiece(glm::ivec3 c) { return (c.b > 150 && c.b > c.r + 60) || (c.g > 150 && c.g > c.r + 60); }

double MeanDifference(const Picture& a, const Picture& b, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < a.w; ++x) {
      glm::ivec3 p = a.At(x, y), q = b.At(x, y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  return sum / double((y1 - y0) * a.w);
}

}  // namespace

TEST(RenderPicture, ALevelShowsItsSkyBallsAndLabel) {
  Window w;
  w.Frames(12);
  Picture p = Grab(*w.app);
  ASSERT_EQ(p.w, 540);
  ASSERT_EQ(p.h, 960);

  // The sky: a gradient with features, not a flat clear colour.
  glm::ivec3 top = p.At(270, 5), low = p.At(270, 600);
  EXPECT_GT(std::abs(top.r - low.r) + std::abs(top.g - low.g) + std::abs(top.b - low.b), 60);

  // The ball, where the physics has it.
  Id ball = w.rt().FindByName("Ball 1");
  glm::vec2 at = OnScreen(*w.app, glm::vec3(w.rt().WorldPose(ball).position, 0.3f));
  EXPECT_GT(p.Count(int(at.x) - 6, int(at.y) - 6, int(at.x) + 6, int(at.y) + 6, Yellow), 100)
      << "no yellow ball at " << at.x << ", " << at.y;
  glm::vec2 beside = OnScreen(*w.app, glm::vec3(w.rt().WorldPose(ball).position + glm::vec2(1.2f, 0), 0.3f));
  EXPECT_EQ(p.Count(int(beside.x) - 6, int(beside.y) - 6, int(beside.x) + 6, int(beside.y) + 6, Yellow), 0)
      << "the plate beside the ball is not yellow";

  // The label: white text pixels in its band at the top, centred, and none beside it.
  int label = p.Count(100, 20, 440, 120, White);
  EXPECT_GT(label, 300);
  EXPECT_EQ(p.Count(0, 20, 60, 120, White), 0);
  EXPECT_EQ(w.rt().Find<Text>(w.rt().FindByName("CurrentLevel"))->Get(), "Render Check");
}

TEST(RenderPicture, TextIsTheSameWhetherTheFontsWereBakedBeforeTheContextOrAfter) {
  // The window bakes its fonts on another thread while its context is made; a renderer made later
  // (a quality step) bakes them in its own set-up. Both atlases must reach their textures whole.
  Window w;
  w.Frames(12);
  Picture before = Grab(*w.app);
  std::string error;
  engine::Renderer later;
  ASSERT_TRUE(later.Init(engine::FontDir(), error, w.app->Renderer().Level())) << error;
  later.Update(w.rt().View(), 0);
  ASSERT_TRUE(later.Draw(w.rt().View(), before.w, before.h));
  Picture after;
  ASSERT_TRUE(later.ReadPixels(after.px, after.w, after.h));
  ASSERT_EQ(after.w, before.w);
  EXPECT_GT(before.Count(100, 20, 440, 120, White), 300);
  EXPECT_GT(after.Count(100, 20, 440, 120, White), 300);
  EXPECT_LT(MeanDifference(before, after, 20, 120), 1.0) << "the label differs between the two bakes";
}

TEST(RenderPicture, EveryProgramOfEveryQualityLevelBuilds) {
  // Most programs link at their first draw, where a failure only leaves out what they draw: each
  // level's whole set is built here, so a shader that does not build fails the tests.
  Window w;
  for (engine::Quality q : {engine::Quality::Full, engine::Quality::Reduced, engine::Quality::Cheap}) {
    engine::Renderer r;
    std::string error;
    ASSERT_TRUE(r.Init(engine::FontDir(), error, q)) << error;
    EXPECT_TRUE(r.LinkAll(error)) << "quality " << int(q) << ": " << error;
  }
}

TEST(RenderPicture, AMissingFontStopsTheWindowWithTheFileNamed) {
  // The fonts are read on another thread while the window opens: its error still comes back whole.
  TempDir dir;
  setenv("VEXALUNE_FONTS", dir.File("none").c_str(), 1);
  std::string error;
  try {
    Window w;
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  unsetenv("VEXALUNE_FONTS");
  EXPECT_NE(error.find("renderer: font " + dir.File("none") + "/DejaVuSans-Bold.ttf cannot be read"), std::string::npos)
      << error;
}

TEST(RenderPicture, BallsLookTheSameTracedAndAsMeshes) {
  // Without samples a ball is traced on a quad; with them it is a mesh. Both must give the same
  // round ball in the same place, in front of the plate.
  struct Look {
    int yellow;
    glm::ivec3 centre;
  };
  std::vector<Look> looks;
  for (int samples : {0, 4}) {
    Window w({.samples = samples});
    ASSERT_EQ(w.app->Renderer().Samples(), samples);
    w.Frames(12);
    Picture p = Grab(*w.app);
    Id ball = w.rt().FindByName("Ball 1");
    glm::vec2 pos = w.rt().WorldPose(ball).position;
    glm::vec2 at = OnScreen(*w.app, glm::vec3(pos, 0.3f));
    float r = glm::length(OnScreen(*w.app, glm::vec3(pos + glm::vec2(0.3f, 0), 0)) -
                          OnScreen(*w.app, glm::vec3(pos, 0)));
    int reach = int(r) + 6;
    looks.push_back({p.Count(int(at.x) - reach, int(at.y) - reach, int(at.x) + reach, int(at.y) + reach, Yellow),
                     p.At(int(at.x), int(at.y))});
    // A disc of the ball's radius: about pi r^2 yellow pixels, not a square and not a dot.
    EXPECT_GT(looks.back().yellow, 0.75 * std::numbers::pi * r * r) << samples << " samples";
    EXPECT_LT(looks.back().yellow, 1.2 * std::numbers::pi * r * r) << samples << " samples";
  }
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_NEAR(looks[0].yellow, looks[1].yellow, 0.1 * looks[1].yellow);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(looks[0].centre[c], looks[1].centre[c], 24) << "channel " << c;
}

TEST(RenderPicture, ABoxTurnedRoundOrMirroredIsStillDrawnWhole) {
  // Meshes are drawn one-sided where they face the viewer the way they were built; a box whose open
  // back faces the eye, or whose winding a mirror turned over, must still show its colour.
  auto box = [](const std::string& name, double x, const std::string& colour, const Json& extra) {
    Json o = Obj(name, "", Json::array({Comp("Model", {{"mesh", "box"}, {"size", {1.2, 1.2, 0.6}},
                                                        {"material", {{"color", colour}, {"finish", "matte"}}}})}),
                 {{"position", {x, 0, 0}}});
    if (extra.is_object()) o.update(extra);
    return o;
  };
  Json scene = SceneOf("Boxes", Json::array({box("Upright", -2, "#e03030", {}),
                                             box("Mirrored", 0, "#30e030", {{"scale", {-1, 1, 1}}}),
                                             box("Turned", 2, "#3030e0", {{"rotation", {0, 180, 0}}})}));
  for (int samples : {0, 4}) {
    Window w(Window::Scenes{{scene}}, 0, 540, 960, samples);
    w.Frames(3);
    Picture p = Grab(*w.app);
    for (int i = 0; i < 3; ++i) {
      glm::ivec2 at(OnScreen(*w.app, glm::vec3(-2.0f + 2.0f * float(i), 0, 0)));
      glm::ivec3 c = p.At(at.x, at.y);
      int own = c[i], others = std::max(c[(i + 1) % 3], c[(i + 2) % 3]);
      EXPECT_GT(own, others + 20) << "box " << i << " with " << samples << " samples shows " << c.r << "," << c.g << "," << c.b;
    }
  }
}

TEST(RenderPicture, TheConfettiBurstsAfterAWin) {
  Window w;
  w.Frames(30);
  Picture before = Grab(*w.app);
  auto* fx = w.rt().Find<ParticleEffect>(w.rt().FindByName("Confetti"));
  ASSERT_EQ(fx->Plays(), 0u) << "no win yet";
  // The ball drops onto the goal by gravity a little after one second.
  int frames = 30;
  while (fx->Plays() == 0 && frames < 240) w.Frames(1, false), ++frames;
  ASSERT_EQ(fx->Plays(), 1u);
  w.Frames(30);
  Picture after = Grab(*w.app);
  // Above the puzzle, where the burst flies.
  int top = int(OnScreen(*w.app, glm::vec3(0, 2.7f, 0.3f)).y);
  int coolBefore = before.Count(0, 0, before.w, top, CoolPiece);
  int coolAfter = after.Count(0, 0, after.w, top, CoolPiece);
  EXPECT_LT(coolBefore, 20);
  EXPECT_GT(coolAfter, 800) << "before " << coolBefore << ", after " << coolAfter;
  // Its child effect (sparkles) played with it.
  EXPECT_EQ(w.rt().Find<ParticleEffect>(w.rt().FindByName("Sparkles"))->Plays(), 1u);
  // Three seconds later the pieces have faded.
  w.Frames(200);
  Picture later = Grab(*w.app);
  EXPECT_LT(later.Count(0, 0, later.w, top, CoolPiece), 20);
}

TEST(RenderPicture, TheSkyTurnsWithItsRotation) {
  Window w;
  w.Frames(1);
  Picture a = Grab(*w.app);
  w.Frames(60 * 10);  // 8 degrees of sky
  Picture b = Grab(*w.app);
  EXPECT_NEAR(*w.rt().Sky()->Float("_Rotation"), 8.0f, 0.05f);
  EXPECT_GT(MeanDifference(a, b, 0, 60), 1.0) << "the top of the sky looks the same after turning";
}

TEST(RenderPicture, ASkyRepaintedInBandsKeepsUpWithItsTurn) {
  // Drawn every frame, the sky is repainted a band at a time; drawn once, all at once. Four seconds
  // into the turn (3.2 degrees) the two must agree in every band, so no band is left behind.
  Window banded;
  for (int i = 0; i < 240; ++i) banded.Frames(1);
  Picture a = Grab(*banded.app);
  Window whole;
  whole.Frames(240);
  Picture b = Grab(*whole.app);
  ASSERT_EQ(a.h, b.h);
  for (int y = 0; y + 40 <= 240; y += 40) EXPECT_LT(MeanDifference(a, b, y, y + 40), 1.5) << "rows " << y;
}

TEST(RenderPicture, ScaledRowsRepeatEachPixelAndRunTopDown) {
  // Scene rows come bottom row first; output rows run top-down, every pixel repeated `factor` times
  // each way and the last ones cropped where the window is not a whole multiple.
  struct Case {
    int sw, sh, factor, width, height;
  };
  for (Case c : {Case{3, 2, 1, 3, 2}, Case{3, 2, 2, 6, 4}, Case{3, 2, 2, 5, 3}, Case{2, 2, 3, 6, 5}, Case{1, 1, 4, 3, 2}}) {
    std::vector<uint32_t> scene(size_t(c.sw * c.sh)), out(size_t(c.width * c.height), 0xdeadbeef);
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) scene[size_t(y * c.sw + x)] = uint32_t(100 * y + x);
    engine::Renderer::ScaleRows(scene.data(), c.sw, c.sh, c.factor, out.data(), c.width, c.height);
    for (int r = 0; r < c.height; ++r)
      for (int x = 0; x < c.width; ++x) {
        int fromBottom = c.height - 1 - r;
        EXPECT_EQ(out[size_t(r * c.width + x)], uint32_t(100 * (fromBottom / c.factor) + x / c.factor))
            << c.sw << "x" << c.sh << " by " << c.factor << " into " << c.width << "x" << c.height << ", row " << r
            << " pixel " << x;
      }
  }
}

TEST(RenderPicture, TwiceTheWindowShowsTheSameSceneEachPixelDoubled) {
  // Past its pixel budget a software rasteriser draws the scene at half size and scales it up: the
  // scene below the label must be the smaller window's picture, the right way up and in place.
  Window small;
  small.Frames(12);
  Picture a = Grab(*small.app);
  Window big({.width = 1080, .height = 1920});
  big.Frames(12);
  Picture b = Grab(*big.app);
  ASSERT_EQ(b.w, 2 * a.w);
  ASSERT_EQ(b.h, 2 * a.h);
  int off = 0, rows = 0;
  for (int y = 200; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      glm::ivec3 p = a.At(x, y);
      for (int k = 0; k < 4; ++k) {
        glm::ivec3 q = b.At(2 * x + (k & 1), 2 * y + (k >> 1));
        off += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 6 ? 1 : 0;
      }
      ++rows;
    }
  EXPECT_LT(off, rows * 4 / 200) << "pixels unlike the smaller window's";
}

TEST(RenderPicture, TheScreenshotOptionWritesThatMoment) {
  TempDir dir;
  std::string png = dir.File("shot.png");
  std::string roster = WriteRoster(dir, {FixtureScene("render_level.json"), FixtureScene("render_level.json")});
  std::string input = dir.Write("hold.input", "0 down 500\n");
  std::string cmd = "SDL_VIDEODRIVER=offscreen " + std::string(VX_BINARY) + " --scenes " + roster +
                    " --start 1 --prefs - --quiet --screen 360x640 --input " + input + " --screenshot " + png +
                    " --at 0.5 --trace " + dir.File("trace.jsonl");
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(px);
  EXPECT_EQ(w, 360);
  EXPECT_EQ(h, 640);
  stbi_image_free(px);
  // The held right half turned the puzzle on the same fixed clock as the headless runner.
  std::ifstream trace(dir.File("trace.jsonl"));
  std::string line, last;
  while (std::getline(trace, line)) last = line;
  Json end = Json::parse(last);
  for (auto& o : end["objects"])
    if (o["name"] == "Puzzle") {
      EXPECT_NEAR(o["angle"].get<double>(), 50.0 * 31 / 60, 0.01);
    }

  EXPECT_NE(std::system((std::string(VX_BINARY) + " --at 1 2>/dev/null").c_str()), 0) << "--at without --screenshot";
}

TEST(RenderPicture, ABallsShadowIsTheSameFromItsMeshAsTraced) {
  // On the software path a few balls cast their shadows from the sphere's mesh, many from traced
  // discs: the first ball's shadow on the plate must not tell which. The others sit in a row near
  // the top, their shadows far from the first's; three frames in, none has moved a pixel.
  auto scene = [](int others) {
    Json s = FixtureScene("render_level.json");
    for (int i = 0; i < others; ++i)
      s["objects"].push_back({{"name", "Other " + std::to_string(i)},
                              {"position", {-2.0 + 0.5 * i, 2.0, 0}},
                              {"components", {{{"type", "Body"}},
                                              {{"type", "CircleShape"}, {"radius", 0.12}},
                                              {{"type", "Model"}, {"material", {{"color", "#ffcc33"}}}}}}});
    return s;
  };
  struct Shot {
    Picture p;
    glm::ivec2 at;
    int reach;
  };
  auto shoot = [&](int others) {
    Window w(Window::Scenes{{scene(others), scene(others)}}, 1);
    w.Frames(3);
    glm::vec2 ball = w.rt().WorldPose(w.rt().FindByName("Ball 1")).position;
    glm::vec2 at = OnScreen(*w.app, glm::vec3(ball, 0.3f));
    float r = glm::length(OnScreen(*w.app, glm::vec3(ball + glm::vec2(0.3f, 0), 0)) - OnScreen(*w.app, glm::vec3(ball, 0)));
    return Shot{Grab(*w.app), glm::ivec2(at), int(r * 3)};
  };
  Shot mesh = shoot(0), traced = shoot(9);
  ASSERT_EQ(mesh.at, traced.at);
  glm::ivec3 plate = mesh.p.At(mesh.at.x - 3 * mesh.reach / 2, mesh.at.y - 3 * mesh.reach / 2);  // lit, beside the ball
  auto shaded = [&](glm::ivec3 c) { return !Yellow(c) && c.r + c.g + c.b < (plate.r + plate.g + plate.b) * 6 / 10; };
  int x0 = mesh.at.x - mesh.reach, y0 = mesh.at.y - mesh.reach, x1 = mesh.at.x + mesh.reach, y1 = mesh.at.y + mesh.reach;
  int inMesh = mesh.p.Count(x0, y0, x1, y1, shaded), inTraced = traced.p.Count(x0, y0, x1, y1, shaded);
  double r = mesh.reach / 3.0;
  EXPECT_GT(inMesh, 0.3 * std::numbers::pi * r * r) << "the ball casts no shadow on the plate";
  EXPECT_NEAR(inMesh, inTraced, 0.05 * inTraced);
  int differ = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      glm::ivec3 a = mesh.p.At(x, y), b = traced.p.At(x, y);
      differ += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 12;
    }
  EXPECT_LT(differ, (x1 - x0) * (y1 - y0) / 100) << "pixels around the ball that tell mesh from traced shadows";
}

namespace {

// The pixels of shadow around the first ball of the level fixture, as `edit` leaves its scene.
int ShadowAroundTheBall(const std::function<void(Json&)>& edit) {
  Json s = FixtureScene("render_level.json");
  edit(s);
  Window w(Window::Scenes{{s, s}}, 1);
  w.Frames(3);
  glm::vec2 ball = w.rt().WorldPose(w.rt().FindByName("Ball 1")).position;
  glm::vec2 at = OnScreen(*w.app, glm::vec3(ball, 0.3f));
  float r = glm::length(OnScreen(*w.app, glm::vec3(ball + glm::vec2(0.3f, 0), 0)) - OnScreen(*w.app, glm::vec3(ball, 0)));
  Picture p = Grab(*w.app);
  glm::ivec3 plate = p.At(int(at.x - 4.5f * r), int(at.y - 4.5f * r));  // lit, beside the ball
  auto shaded = [&](glm::ivec3 c) { return !Yellow(c) && c.r + c.g + c.b < (plate.r + plate.g + plate.b) * 6 / 10; };
  int reach = int(r * 3);
  return p.Count(int(at.x) - reach, int(at.y) - reach, int(at.x) + reach, int(at.y) + reach, shaded);
}

// The model of the object named `name` among the scene's objects and their children.
Json& ModelOf(Json& scene, const std::string& name) {
  std::function<Json*(Json&)> find = [&](Json& objects) -> Json* {
    for (Json& o : objects) {
      if (o["name"] == name)
        for (Json& c : o["components"])
          if (c["type"] == "Model") return &c;
      if (o.contains("children"))
        if (Json* m = find(o["children"])) return m;
    }
    return nullptr;
  };
  Json* m = find(scene["objects"]);
  if (!m) throw std::runtime_error("no model on " + name);
  return *m;
}

}  // namespace

TEST(RenderPicture, APlateShadowedOnlyAtFullQualityTakesNoShadowOnTheSoftwarePath) {
  // The ball still stands on the plate; what falls from it onto the plate is what the key leaves out.
  EXPECT_GT(ShadowAroundTheBall([](Json&) {}), 0) << "the ball casts no shadow on a plate that takes them";
  EXPECT_EQ(ShadowAroundTheBall([](Json& s) { ModelOf(s, "Plate")["shadowed"] = "full"; }), 0)
      << "pixels of shadow on a plate shadowed only at full quality";
}

TEST(RenderPicture, ABallThatCastsNoShadowLeavesThePlateLit) {
  EXPECT_EQ(ShadowAroundTheBall([](Json& s) { ModelOf(s, "Ball 1")["casts"] = false; }), 0)
      << "pixels of shadow from a ball that casts none";
}

}  // namespace vx::test

namespace vx::test {

// A generated level's card on a wide screen: while it shows, the puzzle stands clear of it, its
// turning circle and the red trough beside it, from 21:9 to 5:4; after the card's tap it glides back
// to the level's own framing, the size it has without any card. Paused, the view holds still like
// the balls do: a glide waits under the pause panel, and a card that steps aside for the panel
// leaves the puzzle where it was, so nothing jumps when play goes on.
TEST(RenderPicture, OnAWideScreenTheCardMovesThePuzzleAsideOnlyWhileItShows) {
  Json level = Window::Fixtures({"render_level.json"})[0];
  Json plain = level;
  Json& objects = level["objects"];
  objects.push_back({{"name", "Trough"},
                     {"components", Json::array({{{"type", "EdgeShape"}, {"points", {{5, 2}, {5, -5}, {-5, -5}, {-5, 2}}}},
                                                  {{"type", "Model"}, {"thickness", 0.16}, {"frame", false}}})}});
  objects.push_back({{"name", "Teach"}, {"components", Json::array({{{"type", "Teaching"}, {"cards", "x"}}})}});
  objects.push_back({{"name", "Card x"},
                     {"components", Json::array({{{"type", "Button"}, {"label", "Card"}, {"target", "Teach"}, {"action", "Dismiss"},
                                                  {"anchor", "bottom"}, {"size", {1010, 390}},
                                                  {"wide", {{"anchor", "left"}, {"align", "left"}, {"offset", {30, 0}},
                                                            {"size", {420, 570}}, {"aside", true}}}}})}});
  const float reach = std::hypot(2.65f, 2.65f);  // the puzzle's corner, as it turns
  auto still = [](Window& w, int frames) {
    glm::vec2 before = w.app->Renderer().LastView().center;
    w.Frames(frames);
    return glm::length(w.app->Renderer().LastView().center - before) < 1e-5f;
  };
  for (glm::ivec2 size : {glm::ivec2(1920, 1080), glm::ivec2(2520, 1080), glm::ivec2(1440, 1080), glm::ivec2(1024, 768),
                          glm::ivec2(1280, 1024)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    Window own(Window::Scenes{{plain, plain}}, 1, size.x, size.y);
    own.Frames(2);
    engine::View alone = own.app->Renderer().LastView();

    Window w(Window::Scenes{{level, level}}, 1, size.x, size.y);
    w.Frames(2);
    const auto* card = w.rt().Find<engine::Button>(w.rt().FindByName("Card x"));
    ASSERT_TRUE(card && w.rt().ActiveInHierarchy(w.rt().FindByName("Card x")));
    engine::ui::Rect r = card->Rect(glm::vec2(size));
    const bool moved = std::abs(w.app->Renderer().LastView().center.x - alone.center.x) > 1e-3f;
    EXPECT_GT(OnScreen(*w.app, {-reach, 0, 0}).x, r.max.x) << "the turning circle under the card";
    EXPECT_LT(OnScreen(*w.app, {reach, 0, 0}).x, float(size.x));
    EXPECT_GT(OnScreen(*w.app, {-5.1f, 0, 0}).x, r.max.x) << "the trough's wall under the card";
    EXPECT_LE(OnScreen(*w.app, {5.05f, 0, 0}).x, float(size.x)) << "the trough's far wall off the screen";
    if (size.x < 2 * size.y) {  // 21:9 has room beside the card to spare
      EXPECT_GT(OnScreen(*w.app, {0, 0, 0}).x, float(size.x) * 0.5f + 20) << "the puzzle in the middle, under the card";
    }
    EXPECT_GT(w.app->Renderer().LastView().halfExtent.y, alone.halfExtent.y * 0.999f) << "grew while the card shows";
    EXPECT_LT(w.app->Renderer().LastView().halfExtent.y, alone.halfExtent.y * 1.25f) << "too small beside the card";

    w.rt().SetPaused(true);
    w.Frames(2);
    EXPECT_FALSE(w.rt().ActiveInHierarchy(w.rt().FindByName("Card x"))) << "the card stayed over the pause panel";
    EXPECT_TRUE(still(w, 10)) << "the puzzle glided away while paused";
    w.rt().SetPaused(false);
    w.Frames(2);
    ASSERT_TRUE(w.rt().ActiveInHierarchy(w.rt().FindByName("Card x")));
    EXPECT_GT(OnScreen(*w.app, {-5.1f, 0, 0}).x, r.max.x) << "back from the pause under the card";

    Window::Mouse(true, int(r.Center().x), int(r.Center().y));
    w.Frames(1);
    Window::Mouse(false, int(r.Center().x), int(r.Center().y));
    w.Frames(3);
    EXPECT_FALSE(w.rt().ActiveInHierarchy(w.rt().FindByName("Card x")));
    float gliding = OnScreen(*w.app, {0, 0, 0}).x;
    w.rt().SetPaused(true);
    EXPECT_TRUE(still(w, 10)) << "the glide went on under the pause panel";
    w.rt().SetPaused(false);
    w.Frames(40);
    float settled = OnScreen(*w.app, {0, 0, 0}).x;
    if (moved) {
      EXPECT_GT(gliding, settled + 2) << "the puzzle jumped back";
    }
    const engine::View& back = w.app->Renderer().LastView();
    EXPECT_NEAR(back.center.x, alone.center.x, 1e-4f);
    EXPECT_NEAR(back.halfExtent.y, alone.halfExtent.y, 1e-4f);
  }
}

}  // namespace vx::test
