// The pointer script takes the window's path: a scripted press is a tap at the button's laid-out
// centre, so overlays and buttons on top get it first, as they would a finger.
#include <gtest/gtest.h>

#include "app/Game.h"
#include "engine/Elements.h"
#include "engine/Layout.h"
#include "engine/PointerRouter.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

class Consuming : public engine::ui::Overlay {
 public:
  bool OnPointer(const engine::ui::PointerEvent&) override { return ++pointer, true; }
  int pointer = 0;
};

/// A menu whose "Under" button (MoreGame) lies beneath "Cover" (StartGame, which loads level 1).
struct Menu {
  TempDir dir;
  std::unique_ptr<engine::Session> session;
  std::vector<std::string> errors;

  explicit Menu(const std::string& script) {
    Json menu = FixtureScene("render_button.json");
    // A copy placed before it in the file, so it is laid out first and lies beneath.
    Json under = Named(menu, "Reload");
    under["name"] = "Under";
    under["components"][0]["action"] = "MoreGame";
    Named(menu, "Reload")["name"] = "Cover";
    menu["objects"].insert(menu["objects"].begin(), under);
    engine::Options o;
    o.roster = WriteRoster(dir, {menu, FixtureScene("quiet.json")});
    o.prefs = "-";
    o.quiet = true;
    o.width = 540, o.height = 960;
    session = std::make_unique<engine::Session>(o, app::Setup());
    session->trace.SetListener([this](const Json& e) {
      if (e["event"] == "error") errors.push_back(e["text"]);
    });
    session->input = engine::ParseInput(script, "script");
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) session->Frame(engine::Runtime::kPhysicsStep);
  }
  engine::Runtime& rt() { return *session->runtime; }
};

}  // namespace

TEST(PointerRouter, AScriptedPressIsATapAtTheButtonsLaidOutCentre) {
  struct Case {
    const char* script;
    bool held;            // whether the game sees the pointer held at 0.25 s
    int scene;            // where the run is after it
    const char* error;    // part of the one error expected, or none
  } cases[] = {
      {"0.1 press Cover\n", false, 1, nullptr},
      {"0.1 press Under\n", false, 1, nullptr},  // Cover lies on top and takes the tap
      {"0.1 press Nothing\n", false, 0, "no active button named \"Nothing\""},
      // A press while the hold is down is a second finger: it presses, and the hold still steers.
      {"0.1 down 10 10\n0.2 press Cover\n", true, 1, nullptr},
      // A held pointer that goes down on a button presses it and never reaches the game.
      {"0.1 down 370 480\n0.3 up\n", false, 1, nullptr},
      {"0.1 down 370 480\n0.2 move 10 10\n0.3 up\n", false, 0, nullptr},  // lifted off the button
  };
  for (const Case& c : cases) {
    Menu m(c.script);
    m.Frames(16);
    EXPECT_EQ(m.rt().pointer.held[0], c.held) << c.script;
    m.Frames(10);
    EXPECT_EQ(m.rt().ActiveIndex(), c.scene) << c.script;
    if (c.error) {
      ASSERT_EQ(m.errors.size(), 1u) << c.script;
      EXPECT_NE(m.errors[0].find(c.error), std::string::npos) << m.errors[0];
    } else {
      EXPECT_TRUE(m.errors.empty()) << c.script << (m.errors.empty() ? "" : m.errors[0]);
    }
  }
}

TEST(PointerRouter, AnOverlayTakesAScriptedPressBeforeTheButtons) {
  Menu m("0.1 press Cover\n");
  auto* overlay = static_cast<Consuming*>(m.session->context->overlays.Push(std::make_unique<Consuming>()));
  m.Frames(20);
  EXPECT_EQ(overlay->pointer, 2);
  EXPECT_EQ(m.rt().ActiveIndex(), 0);
  m.session->context->overlays.Remove(overlay);
}

TEST(PointerRouter, TheLatestFingerHeldOnTheGameSteers) {
  // Steps: "dN S" puts finger N down on side S (L, R, or B on the button), "mN S" moves it there,
  // "uN" lifts it; after each step the game steers right, left, or not at all (-).
  struct Case {
    const char* steps;
    const char* steering;
  } cases[] = {
      {"d1 R|d2 L|u2|u1", "RLR-"},           // lifting the steering thumb hands back to the other
      {"d1 L|d2 R|u1|u2", "LRR-"},           // lifting the other one changes nothing
      {"d1 L|m1 R|u1", "LR-"},               // a thumb rolled across turns the other way at once
      {"d1 L|d2 R|d3 L|u3|u2|u1", "LRLRL-"}, // three fingers: back through them in order
      {"d1 L|d2 R|u2|d2 R|u1|u2", "LRLRR-"}, // a finger down again steers again
      {"d1 B|d2 L|u1|u2", "-LL-"},           // a finger on a button never steers; the other does
      {"d1 L|d2 B|u2|u1", "LLL-"},           // nor does one pressing a button beside a steering one
      {"d1 B|d2 B|u2|u1", "----"},           // a second finger on a button is ignored
  };
  for (const Case& c : cases) {
    Menu m("");
    m.Frames(1);
    engine::ui::OverlayStack overlays;
    engine::PointerRouter router(m.rt(), overlays);
    auto where = [](char side) {
      return side == 'L' ? glm::vec2(50, 200) : side == 'R' ? glm::vec2(500, 200) : glm::vec2(370, 480);
    };
    std::string steps = c.steps, seen;
    for (size_t at = 0; at <= steps.size();) {
      size_t end = std::min(steps.find('|', at), steps.size());
      std::string step = steps.substr(at, end - at);
      engine::PointerId finger{engine::PointerId::Device::Touch, step[1] - '0'};
      glm::vec2 p = step.size() > 3 ? where(step[3]) : glm::vec2(0);
      if (step[0] == 'd') router.Down(finger, p);
      else if (step[0] == 'm') router.Move(finger, p);
      else router.Up(finger, p);
      const auto& ptr = m.rt().pointer;
      seen += !ptr.held[0] ? '-' : ptr.x > float(ptr.width) * 0.5f ? 'R' : 'L';
      at = end + 1;
    }
    EXPECT_EQ(seen, c.steering) << c.steps;
  }
}

TEST(Layout, AWidePlaceIsTakenOnScreensWiderThanTallOnly) {
  engine::ScreenPlace card{engine::ScreenPlace::Bottom, {0, -30}};
  engine::ScreenPlace wide = card;
  wide.hasWide = true, wide.wideAnchor = engine::ScreenPlace::Top, wide.wideOffset = {0, 20};
  engine::ScreenPlace column = wide;  // beside the puzzle, a size of its own
  column.wideAnchor = engine::ScreenPlace::Center, column.wideOffset = {-720, 0}, column.wideSize = {440, 600};
  struct Case {
    const engine::ScreenPlace* place;
    glm::vec2 screen;
    glm::vec2 min, size;  // of a 1010 x 390 card, in pixels
  } cases[] = {
      // Portrait and square screens keep the portrait place and scale, wide or not.
      {&wide, {1080, 1920}, {35, 1920 - 30 - 390}, {1010, 390}},
      {&column, {1170, 2532}, {585 - 505 * 1170 / 1080.0f, 2532 - 420 * 1170 / 1080.0f}, {1010 * 1170 / 1080.0f, 390 * 1170 / 1080.0f}},
      {&wide, {1000, 1000}, {500 - 505 * 1000 / 1920.0f, 1000 - 420 * 1000 / 1920.0f}, {1010 * 1000 / 1920.0f, 390 * 1000 / 1920.0f}},
      // Landscape: on the 1920 x 1080 reference turned on its side.
      {&wide, {1920, 1080}, {455, 20}, {1010, 390}},
      {&wide, {960, 540}, {227.5f, 10}, {505, 195}},
      {&column, {1920, 1080}, {20, 240}, {440, 600}},
      // A phone of 844 x 390 CSS pixels at 3 device pixels each: 1170 / 1080 a reference pixel.
      {&column, {2532, 1170}, {1266 - 940 * 1170 / 1080.0f, 585 - 300 * 1170 / 1080.0f}, {440 * 1170 / 1080.0f, 600 * 1170 / 1080.0f}},
      // A landscape screen nearer square is bound by its width.
      {&column, {1440, 1080}, {720 - 940 * 0.75f, 540 - 300 * 0.75f}, {440 * 0.75f, 600 * 0.75f}},
      // Without a wide place, landscape keeps the portrait layout scaled to fit.
      {&card, {1920, 1080}, {960 - 505 * 0.5625f, 1080 - (30 + 390) * 0.5625f}, {1010 * 0.5625f, 390 * 0.5625f}},
  };
  for (const Case& c : cases) {
    engine::ui::Rect r = engine::Place(*c.place, {1010, 390}, c.screen);
    EXPECT_NEAR(r.min.x, c.min.x, 0.01f) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.min.y, c.min.y, 0.01f) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.Size().x, c.size.x, 0.01f) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.Size().y, c.size.y, 0.01f) << c.screen.x << "x" << c.screen.y;
  }
}

// A notch, rounded corners or a home bar cut the screen's edges: what is anchored to an edge keeps its
// offset from the cut, what is anchored to the middle stays there (the puzzle is framed on the whole
// screen), and a box that reaches into a cut moves out of it where it fits.
TEST(Layout, EdgeElementsKeepTheirOffsetFromWhatCoversTheEdge) {
  using A = engine::ScreenPlace;
  A pause{A::TopLeft, {36, 60}}, card{A::Bottom, {0, -30}}, middle{A::Center, {0, 40}}, corner{A::TopRight, {-20, 20}};
  A column = middle;  // beside the puzzle on a wide screen
  column.hasWide = true, column.wideAnchor = A::Center, column.wideOffset = {-720, 0}, column.wideSize = {440, 600};
  A wideCorner = pause;
  wideCorner.hasWide = true, wideCorner.wideAnchor = A::TopLeft, wideCorner.wideOffset = {56, 26};
  const float s = 1170 / 1080.0f;  // both phones below: 390 x 844 CSS pixels at 3 device pixels each
  glm::vec2 tall(1170, 2532), flat(2532, 1170);
  engine::ui::Insets notch{141, 0, 102, 0}, sideways{0, 141, 63, 141};
  struct Case {
    const char* what;
    const A* place;
    glm::vec2 size, screen;
    engine::ui::Insets safe;
    glm::vec2 min;
  } cases[] = {
      {"no insets: the place it always had", &pause, {132, 132}, tall, {}, {36 * s, 60 * s}},
      {"under a notch", &pause, {132, 132}, tall, notch, {36 * s, 141 + 60 * s}},
      {"over a home bar", &card, {1010, 390}, tall, notch, {585 - 505 * s, 2532 - 102 - 420 * s}},
      {"in the middle: unmoved", &middle, {720, 1060}, tall, notch, {585 - 360 * s, 1266 + 40 * s - 530 * s}},
      {"a right corner, a notch on the left only", &corner, {100, 100}, tall, {0, 0, 0, 141}, {1170 - 120 * s, 20 * s}},
      {"sideways, beside a notch", &wideCorner, {132, 132}, flat, sideways, {141 + 56 * s, 26 * s}},
      {"a middle column reaching into the notch moves out", &column, {1, 1}, flat, {0, 0, 0, 400}, {400, 585 - 300 * s}},
      {"a box wider than the safe area stays put", &middle, {2000, 100}, tall, {0, 141, 0, 141}, {585 - 1000 * s, 1266 + 40 * s - 50 * s}},
  };
  for (const Case& c : cases) {
    engine::ui::Rect r = engine::Place(*c.place, c.size, engine::ui::Screen(c.screen, c.safe));
    EXPECT_NEAR(r.min.x, c.min.x, 0.01f) << c.what;
    EXPECT_NEAR(r.min.y, c.min.y, 0.01f) << c.what;
  }
  // A text is drawn from its anchor point, which moves with the edge the same way.
  glm::vec2 at = engine::AnchorPoint({A::Top, {0, 110}}, engine::ui::Screen(tall, notch));
  EXPECT_NEAR(at.x, 585, 0.01f);
  EXPECT_NEAR(at.y, 141 + 110 * s, 0.01f);
}

// Every screen a player meets, on phones held sideways: each text at least 14 CSS pixels high, each
// button at least 44 tall, all of it on the screen and out of a notch's or a home bar's way, and no
// two buttons of one group on each other. Upright, the level chooser's names are 14 as well.
TEST(Layout, TheGamesScreensAreReadableAndPressableOnALandscapePhone) {
  struct Phone {
    float width, height, dpr;  // CSS pixels and device pixels per CSS pixel
    engine::ui::Insets safe;   // CSS pixels: a notched phone's, as its browser reports them
  } phones[] = {{844, 390, 3, {}}, {932, 430, 2, {}}, {740, 360, 3, {}}, {390, 844, 3, {}},
                {844, 390, 3, {0, 47, 21, 47}}, {932, 430, 3, {0, 59, 21, 59}}, {390, 844, 3, {47, 0, 34, 0}},
                {1024, 768, 2, {}}};  // and a tablet held sideways, 4:3
  Harness h(GameRoster());
  std::vector<std::string> scenes;
  for (size_t i = 0; i < h.rt().Roster().size(); ++i) scenes.push_back(std::to_string(i));
  scenes.push_back("closing.json");
  scenes.push_back("levelselect.json");
  scenes.push_back("endless.json");
  for (const std::string& scene : scenes) {
    if (scene.find(".json") != std::string::npos) h.rt().RequestLoadFile(h.rt().RosterDir() + scene);
    else h.Load(std::stoi(scene));
    h.Frames(1);
    std::string name = h.rt().ActiveName();
    for (const Phone& phone : phones) {
      bool landscape = phone.width > phone.height;
      const engine::ui::Insets& in = phone.safe;
      engine::ui::Screen screen({phone.width * phone.dpr, phone.height * phone.dpr},
                                {in.top * phone.dpr, in.right * phone.dpr, in.bottom * phone.dpr, in.left * phone.dpr});
      std::string where = name + " at " + std::to_string(int(phone.width)) + "x" + std::to_string(int(phone.height)) +
                          (in == engine::ui::Insets{} ? "" : " with a notch");
      engine::ui::Rect safe = screen.Safe();
      auto onScreen = [&](const engine::ui::Rect& r, const std::string& what) {
        EXPECT_TRUE(r.min.x >= safe.min.x - 0.5f && r.min.y >= safe.min.y - 0.5f && r.max.x <= safe.max.x + 0.5f &&
                    r.max.y <= safe.max.y + 0.5f)
            << where << ": " << what << " leaves the screen or reaches under the notch or the bar";
      };
      std::vector<std::pair<Id, const engine::Button*>> buttons;
      for (Id id : h.rt().Order()) {
        const std::string& object = h.rt().Object(id)->name;
        if (auto* b = h.rt().Find<engine::Button>(id)) {
          engine::ui::Rect r = b->Rect(screen);
          onScreen(r, object);
          if (!landscape) {
            // Portrait keeps the layout it had: a wide place changes nothing there.
            engine::ScreenPlace tall = b->place;
            tall.hasWide = false;
            engine::ui::Rect t = engine::Place(tall, b->size, screen);
            EXPECT_TRUE(t.min == r.min && t.max == r.max) << where << ": " << object << " moved in portrait";
            if (object.rfind("Tile ", 0) == 0) {
              EXPECT_GE(b->textSize * b->place.Scale(screen) / phone.dpr, 14 - 0.01f) << where << ": label of " << object;
            }
            continue;
          }
          EXPECT_GE(r.Size().y / phone.dpr, 44 - 0.01f) << where << ": button " << object;
          EXPECT_GE(b->place.TextSizeOn(b->textSize, screen) * b->place.Scale(screen) / phone.dpr, 14 - 0.01f)
              << where << ": label of " << object;
          buttons.emplace_back(id, b);
        } else if (auto* t = h.rt().Find<engine::TextLabel>(id)) {
          if (landscape) {
            EXPECT_GE(t->place.TextSizeOn(t->size, screen) * t->place.Scale(screen) / phone.dpr, 14 - 0.01f)
                << where << ": text " << object;
          }
          glm::vec2 at = engine::AnchorPoint(t->place, screen);
          EXPECT_TRUE(safe.Contains(at) || at == safe.max) << where << ": text " << object << " starts under the notch";
        }
      }
      for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = i + 1; j < buttons.size(); ++j) {
          const engine::Button &a = *buttons[i].second, &b = *buttons[j].second;
          // One card is up at a time, all in the same place.
          if (h.rt().Object(buttons[i].first)->parent != h.rt().Object(buttons[j].first)->parent ||
              (a.target == b.target && a.action == b.action))
            continue;
          engine::ui::Rect p = a.Rect(screen), q = b.Rect(screen);
          bool apart = p.max.x <= q.min.x || q.max.x <= p.min.x || p.max.y <= q.min.y || q.max.y <= p.min.y;
          EXPECT_TRUE(apart) << where << ": " << h.rt().Object(buttons[i].first)->name << " and "
                             << h.rt().Object(buttons[j].first)->name << " overlap";
        }
    }
  }
}

// The chooser's title and tiles stand as one block about the middle of a wide screen: on a squarer
// one (4:3, 5:4), taller in reference pixels, the sky left above the title and the sky left under
// the tiles, down to the buttons, stay within a tile's height of each other.
TEST(Layout, TheLevelChooserStandsAboutTheMiddleOfAWideScreen) {
  Harness h(GameRoster());
  h.rt().RequestLoadFile(h.rt().RosterDir() + "levelselect.json");
  h.Frames(1);
  auto rect = [&](const std::string& name, const engine::ui::Screen& screen) {
    return h.rt().Find<engine::Button>(h.rt().FindByName(name))->Rect(screen);
  };
  for (glm::vec2 size : {glm::vec2(1920, 1080), glm::vec2(1024, 768), glm::vec2(1280, 1024), glm::vec2(2560, 1600)}) {
    engine::ui::Screen screen(size, {});
    auto* title = h.rt().Find<engine::TextLabel>(h.rt().FindByName("Title"));
    ASSERT_TRUE(title);
    // The title's box is about four fifths of its size high (its ascent), hung from its align point.
    float box = title->place.TextSizeOn(title->size, screen) * title->place.Scale(screen) * 0.8f;
    float above = engine::AnchorPoint(title->place, screen).y - box * engine::AnchorFraction(title->place.AlignOn(screen)).y;
    float below = rect("ToMenu", screen).min.y - rect("Tile 15", screen).max.y;
    float tile = rect("Tile 1", screen).Size().y;
    EXPECT_GT(above, 0) << size.x << "x" << size.y;
    EXPECT_GT(below, 0) << size.x << "x" << size.y;
    EXPECT_LT(std::abs(above - below), tile) << size.x << "x" << size.y << ": " << above << " above, " << below << " below";
  }
}

}  // namespace vx::test
