// What a player finds around the level flow: pause, restart, the level chooser, the ball counter,
// best times, the first-time cards, Back, and the sounds mixed offline. The level flow itself keeps
// its own tests; these check that nothing here bends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/Elements.h"
#include "engine/Session.h"
#include "engine/audio/Sounds.h"
#include "engine/render/Look.h"
#include "play/Hud.h"
#include "play/Screens.h"
#include "support/Harness.h"

namespace vx::test {
namespace {

/// The game's own roster with a stored solution fed to the pointer, frame by frame.
struct Play {
  explicit Play(const std::string& prefs = "") : h(GameRoster(), prefs) {}

  void Start(int index, const std::string& solution = "") {
    script.clear();
    next = 0;
    if (!solution.empty()) {
      std::string file = TestFile("../assets/solutions/" + solution + ".input");
      script = engine::ParseInput(ReadAll(file), file);
    }
    h.Load(index);
    h.Frames(1);
    startedAt = h.rt().Time() - engine::Runtime::kPhysicsStep;
  }
  /// The build index of the level of this title (the order of play moves levels, titles stay).
  int IndexOf(const std::string& title) {
    for (int i = 1; i < int(h.rt().Roster().size()); ++i) {
      const std::string& name = h.rt().SceneName(i);
      if (name.size() > title.size() && name.compare(name.size() - title.size(), title.size(), title) == 0 &&
          name.compare(name.size() - title.size() - 2, 2, ". ") == 0)
        return i;
    }
    ADD_FAILURE() << "no level titled \"" << title << "\" in the roster";
    return 1;
  }
  /// Starts the level of this title, optionally with its stored solution driving the pointer.
  void StartLevel(const std::string& title, bool solved = false) {
    int index = IndexOf(title);
    char stem[16];
    std::snprintf(stem, sizeof stem, "level%02d", index);
    Start(index, solved ? stem : "");
  }
  /// One frame, with the script's events that fall due (times count from the level's start).
  void Frame() {
    auto& p = h.rt().pointer;
    while (next < script.size() && startedAt + script[next].time <= h.rt().Time() + 1e-9) {
      const auto& e = script[next++];
      if (e.kind == engine::InputEvent::Kind::Up) p.held[0] = false;
      else p.x = e.x, p.held[0] = e.kind == engine::InputEvent::Kind::Down || p.held[0];
    }
    h.Frames(1);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  /// Runs until a scene other than `index` is active (or the frames run out); the time it came.
  double UntilLeaves(int index, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames && h.rt().ActiveIndex() == index; ++i) Frame();
    return h.rt().Time();
  }
  void Press(const std::string& button) {
    auto* b = h.Get<engine::Button>(button);
    ASSERT_TRUE(b) << "no button " << button;
    ASSERT_TRUE(h.rt().ActiveInHierarchy(b->Owner().RawId())) << button << " is hidden";
    b->Press(h.rt());
  }
  bool Shown(const std::string& object) { return h.rt().ActiveInHierarchy(h.Object(object)); }
  std::string TextOf(const std::string& object) { return h.Get<Text>(object)->Get(); }
  int Saved(const std::string& key, int fallback = 0) { return h.prefs()->ReadInt(key, fallback); }

  Harness h;
  std::vector<engine::InputEvent> script;
  size_t next = 0;
  double startedAt = 0;
};

TEST(Pause, FreezesGameTimeAndDelaysThePendingWinByExactlyThePausedTime) {
  Play p;
  p.h.prefs()->WriteInt("Level", 1);
  p.Start(1, "level01");
  // Play until the win has been declared (the saved progress moved), then pause at once.
  while (p.Saved("Level") == 1 && p.h.rt().Time() < 20) p.Frame();
  ASSERT_EQ(p.Saved("Level"), 2);
  double wonAt = p.h.rt().Time();
  p.Press("PauseButton");
  EXPECT_TRUE(p.Shown("PausePanel"));
  EXPECT_FALSE(p.Shown("PauseButton"));

  auto* sky = p.h.rt().Sky();
  float rotation = *sky->Float("_Rotation");
  double clock = p.h.rt().Time();
  size_t tasks = p.h.rt().PendingTasks();
  p.Frames(600);  // ten seconds of frames, paused
  EXPECT_EQ(p.h.rt().Time(), clock) << "game time stands still";
  EXPECT_EQ(*sky->Float("_Rotation"), rotation) << "the sky waits";
  EXPECT_EQ(p.h.rt().ActiveIndex(), 1) << "the next level's load waits";
  EXPECT_EQ(p.h.rt().PendingTasks(), tasks);

  p.Press("Continue");
  EXPECT_FALSE(p.Shown("PausePanel"));
  EXPECT_TRUE(p.Shown("PauseButton"));
  double loadedAt = p.UntilLeaves(1);
  EXPECT_EQ(p.h.rt().ActiveIndex(), 2);
  // The load happens in the frame after the task asked for it, 2 s of game time after the win.
  EXPECT_NEAR(loadedAt - wonAt, 2.0 + engine::Runtime::kPhysicsStep, 1e-6);
  EXPECT_EQ(p.Saved("Level"), 2) << "pausing never touches the saved progress";
}

TEST(Pause, FreezesPhysicsAndAPendingReload) {
  Play p;
  p.StartLevel("Black Ice");  // a hold to the left sends a ball onto red
  p.h.rt().pointer.held[0] = true;
  p.h.rt().pointer.x = 100;
  while (p.TextOf("Message").empty() && p.h.rt().Time() < 10) p.Frame();
  ASSERT_EQ(p.TextOf("Message"), "Try again");
  p.Frame();
  // The ball that touched red shows it: one of the two yellow balls has turned red.
  int red = 0;
  for (const char* ball : {"Ball 1", "Ball 2"}) {
    const glm::vec3& c = p.h.Get<engine::Model>(ball)->material.color;
    red += c.r > 3 * c.g;
  }
  EXPECT_EQ(red, 1);
  p.h.rt().pointer.held[0] = false;
  double lostAt = p.h.rt().Time();
  p.Press("PauseButton");
  Id ball = p.h.Object("Ball 1");
  auto at = p.h.rt().WorldPose(ball).position;
  p.Frames(300);
  EXPECT_EQ(p.h.rt().WorldPose(ball).position, at) << "balls do not move while paused";
  p.Press("Continue");
  double reloadedAt = 0;
  for (int i = 0; i < 200 && reloadedAt == 0; ++i) {
    size_t loads = p.h.Events("scene").size();
    p.Frame();
    if (p.h.Events("scene").size() > loads) reloadedAt = p.h.rt().Time();
  }
  EXPECT_EQ(p.h.rt().ActiveIndex(), p.IndexOf("Black Ice"));
  EXPECT_NEAR(reloadedAt - lostAt, 1.0 + engine::Runtime::kPhysicsStep, 0.02);
}

TEST(Pause, ThePanelReachesTheDrawnPictureWhilePausedAndLeavesIt) {
  Play p;
  p.h.rt().render = [] {};  // drawn frames, which refresh the view
  p.Start(1);
  Id panel = p.h.Object("PausePanel");
  auto drawn = [&] {
    const auto& screen = p.h.rt().View().Screen();
    return std::any_of(screen.begin(), screen.end(), [&](const auto& e) { return e.object == panel && e.visible; });
  };
  p.Frames(2);
  EXPECT_FALSE(drawn());
  p.Press("PauseButton");
  p.Frames(1);
  EXPECT_TRUE(drawn()) << "a paused frame draws the panel it opened";
  p.Press("Continue");
  p.Frames(1);
  EXPECT_FALSE(drawn());
}

TEST(Hud, TheBallThatTouchedABoundaryShakesWhereItIsDrawnOnly) {
  Play p;
  p.h.rt().render = [] {};  // drawn frames, which refresh the view
  p.StartLevel("Black Ice");  // a hold to the left sends a ball onto red
  p.h.rt().pointer.held[0] = true;
  p.h.rt().pointer.x = 100;
  while (p.TextOf("Message").empty() && p.h.rt().Time() < 10) p.Frame();
  ASSERT_EQ(p.TextOf("Message"), "Try again");
  p.h.rt().pointer.held[0] = false;
  // How far each ball is drawn from where physics has it.
  auto apart = [&](const char* name) {
    Id ball = p.h.Object(name);
    const auto& v = p.h.rt().View();
    for (const auto& m : v.Models())
      if (m.object == ball && !m.shapes.empty())
        return glm::length(v.FindBody(v.FindShape(m.shapes[0])->body)->current.position - p.h.rt().WorldPose(ball).position);
    return -1.0f;
  };
  float most[2] = {0, 0};
  for (int i = 0; i < 20; ++i) {
    p.Frame();
    most[0] = std::max(most[0], apart("Ball 1"));
    most[1] = std::max(most[1], apart("Ball 2"));
  }
  EXPECT_GT(std::max(most[0], most[1]), 0.03f) << "one ball shakes";
  EXPECT_LT(std::min(most[0], most[1]), 1e-5f) << "the other stays still";
  p.Frames(30);
  EXPECT_LT(apart("Ball 1"), 1e-5f);
  EXPECT_LT(apart("Ball 2"), 1e-5f) << "and is drawn where it is once the shake is over";
}

TEST(Pause, RestartReloadsTheLevelAndKeepsTheSavedProgress) {
  Play p;
  p.h.prefs()->WriteInt("Level", 7);
  p.Start(3);
  p.Frames(30);
  p.Press("PauseButton");
  p.Press("Restart");
  p.Frames(1);
  EXPECT_EQ(p.h.rt().ActiveIndex(), 3);
  EXPECT_EQ(p.h.Events("scene").size(), 2u);
  EXPECT_FALSE(p.h.rt().Paused()) << "the reloaded level runs";
  EXPECT_FALSE(p.Shown("PausePanel"));
  EXPECT_EQ(p.Saved("Level"), 7);
  EXPECT_TRUE(p.h.Events("prefs").empty()) << "nothing was written";
}

TEST(Pause, MenuAndLevelsLeaveThePausedLevel) {
  Play p;
  p.Start(2);
  p.Press("PauseButton");
  p.Press("Menu");
  p.Frames(1);
  EXPECT_EQ(p.h.rt().ActiveIndex(), 0);
  EXPECT_FALSE(p.h.rt().Paused());
  p.Start(2);
  p.Press("PauseButton");
  p.Press("Levels");
  p.Frames(1);
  EXPECT_EQ(p.h.rt().ActiveIndex(), engine::Runtime::kSideScene);
  EXPECT_EQ(p.h.rt().ActiveName(), "Levels");
}

TEST(Back, PausesAndResumesALevelAsksAtTheMenuAndQuitsWhereNothingAnswers) {
  Play p;
  p.StartLevel("Zigzag");  // no card that Back would dismiss first
  p.h.rt().PostBack();
  p.Frames(1);
  EXPECT_TRUE(p.h.rt().Paused());
  EXPECT_TRUE(p.Shown("PausePanel"));
  p.h.rt().PostBack();
  p.Frames(1);
  EXPECT_FALSE(p.h.rt().Paused());
  p.h.rt().PostFocusLost();
  p.Frames(1);
  EXPECT_TRUE(p.Shown("PausePanel")) << "losing focus pauses";
  EXPECT_FALSE(p.h.rt().QuitRequested());

  p.Start(0);
  EXPECT_FALSE(p.Shown("QuitPrompt"));
  p.h.rt().PostBack();
  p.Frames(1);
  EXPECT_TRUE(p.Shown("QuitPrompt"));
  p.Press("Stay");
  EXPECT_FALSE(p.Shown("QuitPrompt"));
  p.h.rt().PostBack();
  p.Frames(1);
  p.Press("Quit");
  EXPECT_TRUE(p.h.rt().QuitRequested());

  auto bare = Harness::FromScenes({FixtureScene("drop_win.json")});
  bare->Load(0);
  bare->Frames(1);
  bare->rt().PostBack();
  bare->Frames(1);
  EXPECT_TRUE(bare->rt().QuitRequested()) << "a scene with no screen of ours quits on Back, as before";
}

TEST(LevelSelect, OpensExactlyTheLevelsUpToTheSavedProgress) {
  Play p;
  p.h.prefs()->WriteInt("Level", 4);
  p.h.prefs()->WriteInt("Best.2", 3456);
  p.Start(0);
  p.Press("Levels");
  p.Frames(1);
  ASSERT_EQ(p.h.rt().ActiveName(), "Levels");
  auto* select = p.h.Get<play::LevelSelect>("LevelSelect");
  ASSERT_TRUE(select);
  int levels = int(p.h.rt().Roster().size()) - 1;
  for (int slot = 1; p.h.Object("Tile " + std::to_string(slot)).gen; ++slot) {
    std::string tile = "Tile " + std::to_string(slot);
    int level = select->LevelOf(slot);
    auto* b = p.h.Get<engine::Button>(tile);
    if (level == 0) {
      EXPECT_FALSE(p.Shown(tile));
      continue;
    }
    EXPECT_LE(level, levels);
    EXPECT_EQ(b->enabled, level <= 4) << tile;
    EXPECT_EQ(p.TextOf(tile + " Number"), std::to_string(level));
    EXPECT_EQ(b->label.find("locked") != std::string::npos, level > 4) << b->label;
    // The number's two lines, the name, then the time, "locked" or nothing: names stand in a row.
    EXPECT_EQ(std::count(b->label.begin(), b->label.end(), '\n'), 3) << b->label;
  }
  EXPECT_NE(p.h.Get<engine::Button>("Tile 2")->label.find("3.5 s"), std::string::npos) << "its best time";
  // A locked tile takes no press; an open one loads its level.
  EXPECT_FALSE(p.h.Get<engine::Button>("Tile 5")->Press(p.h.rt()));
  p.Frames(1);
  EXPECT_EQ(p.h.rt().ActiveName(), "Levels");
  p.Press("Tile 1");
  p.Frames(1);
  EXPECT_EQ(p.h.rt().ActiveIndex(), 1);
}

TEST(LevelSelect, EveryPageTogetherShowsTheWholeRosterOnce) {
  Play p;
  p.h.prefs()->WriteInt("Level", 1000);  // past the end: every level open
  p.Start(0);
  p.Press("Levels");
  p.Frames(1);
  auto* select = p.h.Get<play::LevelSelect>("LevelSelect");
  EXPECT_EQ(select->page, 0) << "past the last level, the chooser opens at the start";
  std::vector<int> seen;
  for (int page = 0; page < 10; ++page) {
    for (int slot = 1; p.h.Object("Tile " + std::to_string(slot)).gen; ++slot)
      if (int level = select->LevelOf(slot)) {
        seen.push_back(level);
        EXPECT_TRUE(p.h.Get<engine::Button>("Tile " + std::to_string(slot))->enabled);
      }
    if (!p.Shown("NextPage")) break;
    p.Press("NextPage");
  }
  std::vector<int> all(p.h.rt().Roster().size() - 1);
  for (size_t i = 0; i < all.size(); ++i) all[i] = int(i) + 1;
  EXPECT_EQ(seen, all);
}

TEST(LevelSelect, AReplayedLevelsWinFollowsTheLevelFlow) {
  // Progress 6, level 2 replayed from the chooser: the win writes 6 + 1 and loads index 3, as any
  // win does; replays are not special.
  Play p;
  p.h.prefs()->WriteInt("Level", 6);
  p.Start(0);
  p.Press("Levels");
  p.Frames(1);
  p.Press("Tile 2");
  p.Frames(1);
  ASSERT_EQ(p.h.rt().ActiveIndex(), 2);
  p.Start(2, "level02");  // the same load, now with the stored solution driving the pointer
  p.UntilLeaves(2);
  EXPECT_EQ(p.h.rt().ActiveIndex(), 3);
  EXPECT_EQ(p.Saved("Level"), 7);
}

TEST(Hud, CountsBallsIntoTheGoalThroughAMultiBallLevel) {
  Play p;
  p.StartLevel("The Funnel", true);  // three balls
  const int level = p.IndexOf("The Funnel");
  std::vector<std::string> shown{p.TextOf("BallCounter")};
  auto* hud = p.h.Get<play::LevelHud>("Hud");
  int hits = 0;
  while (p.h.rt().ActiveIndex() == level && p.h.rt().Time() < 60) {
    p.Frame();
    if (p.h.rt().ActiveIndex() != level) break;
    if (shown.back() != p.TextOf("BallCounter")) shown.push_back(p.TextOf("BallCounter"));
    std::vector<std::string> lines = p.h.Texts();
    hits = int(std::count(lines.begin(), lines.end(), "Hit"));
    EXPECT_EQ(hud->InGoal(), hits) << "the counter follows the collector ball for ball";
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Balls 0 / 3", "Balls 1 / 3", "Balls 2 / 3", "Balls 3 / 3"}));
}

TEST(Hud, SaysTheWinAndKeepsTheBestTimePerLevel) {
  Play p;
  p.Start(1, "level01");
  while (p.TextOf("Message").empty() && p.h.rt().Time() < 20) p.Frame();
  std::string first = p.TextOf("Message");
  EXPECT_EQ(first.rfind("Level complete!", 0), 0u) << first;
  int best = p.Saved("Best.1");
  EXPECT_GT(best, 500);
  EXPECT_LT(best, 10000);
  EXPECT_EQ(first.find("New best"), std::string::npos) << "the first time is no record to beat";

  // Slower this time (every hold a second later): the best stays, and the text says what it is.
  p.Start(1, "level01");
  for (auto& e : p.script) e.time += 1.0;
  while (p.TextOf("Message").empty() && p.h.rt().Time() < 40) p.Frame();
  EXPECT_EQ(p.Saved("Best.1"), best);
  EXPECT_NE(p.TextOf("Message").find("best " + play::FormatTime(best)), std::string::npos) << p.TextOf("Message");
}

TEST(Hud, FormatsTimes) {
  struct Case {
    int ms;
    const char* text;
  } cases[] = {{0, "0.0 s"}, {2345, "2.3 s"}, {59949, "59.9 s"}, {60000, "1:00.0"}, {125400, "2:05.4"}};
  for (const auto& c : cases) EXPECT_EQ(play::FormatTime(c.ms), c.text) << c.ms;
}

TEST(Teaching, ACardShowsOnceAndIsRememberedAfterItsTap) {
  TempDir dir;
  std::string prefs = dir.File("settings.json");
  {
    Play p(prefs);
    p.Start(1);
    EXPECT_TRUE(p.Shown("Hint")) << "level 1 shows the hold zones";
    p.h.rt().pointer.held[0] = true;
    p.Frames(2);
    EXPECT_FALSE(p.Shown("Hint")) << "until the first touch";
    p.h.rt().pointer.held[0] = false;

    p.Start(2);  // the first red stripes
    ASSERT_TRUE(p.Shown("Card boundary"));
    EXPECT_FALSE(p.h.rt().Paused()) << "a card leaves the level running";
    // The pause panel would sit over it: the card steps aside, unread, and Back goes to the panel.
    p.Press("PauseButton");
    p.Frames(1);
    EXPECT_FALSE(p.Shown("Card boundary"));
    p.h.rt().PostBack();
    p.Frames(2);
    EXPECT_FALSE(p.h.rt().Paused()) << "Back continued the level";
    EXPECT_TRUE(p.Shown("Card boundary")) << "the card is back, still unread";
    EXPECT_EQ(p.Saved("Card.boundary"), 0);
    p.Press("Card boundary");
    EXPECT_FALSE(p.Shown("Card boundary"));
    EXPECT_EQ(p.Saved("Card.boundary"), 1);
    p.Start(2);
    EXPECT_FALSE(p.Shown("Card boundary")) << "no nagging on a replay";
  }
  Play again(prefs);
  again.Start(2);
  EXPECT_FALSE(again.Shown("Card boundary")) << "remembered across runs";
  again.StartLevel("Black Ice");
  EXPECT_TRUE(again.Shown("Card ice")) << "another element still gets its card";

  // Lost with the card up (a hold to the left sends a ball onto red): the card gives way to the word,
  // unread, and is there again after the reload.
  again.h.rt().pointer.held[0] = true;
  again.h.rt().pointer.x = 100;
  while (again.TextOf("Message").empty() && again.h.rt().Time() < 10) again.Frame();
  again.h.rt().pointer.held[0] = false;
  ASSERT_EQ(again.TextOf("Message"), "Try again");
  again.Frame();
  EXPECT_FALSE(again.Shown("Card ice"));
  EXPECT_EQ(again.Saved("Card.ice"), 0);
  size_t loads = again.h.Events("scene").size();
  for (int i = 0; i < 90 && again.h.Events("scene").size() == loads; ++i) again.Frame();
  again.Frames(1);
  EXPECT_TRUE(again.Shown("Card ice")) << "the reloaded level shows it again";
}

TEST(Sound, TheMixerRendersALevelWithImpactsUnclippedAndNotSilent) {
  // A scripted level with knocks, rolling, chimes and the win phrase, mixed offline into memory.
  Play p;
  engine::audio::Sounds sounds(48000);
  p.h.rt().sounds = &sounds;
  p.StartLevel("Gearbox", true);
  std::vector<float> block(2 * 800);
  double energy = 0;
  float peak = 0;
  long samples = 0;
  int loud = 0;
  const int level = p.IndexOf("Gearbox");
  while (p.h.rt().ActiveIndex() == level && p.h.rt().Time() < 60) {
    p.Frame();
    sounds.Update(p.h.rt());
    sounds.Output().Render(block.data(), 800);
    float blockPeak = 0;
    for (float s : block) {
      ASSERT_TRUE(std::isfinite(s));
      energy += double(s) * s;
      blockPeak = std::max(blockPeak, std::abs(s));
    }
    samples += long(block.size());
    peak = std::max(peak, blockPeak);
    if (blockPeak > 0.05f) ++loud;
  }
  double rms = std::sqrt(energy / double(samples));
  EXPECT_GT(rms, 0.01) << "audible";
  EXPECT_LE(peak, engine::audio::Mixer::kCeiling + 1e-6f) << "never clipped";
  EXPECT_GT(loud, 30) << "sound through much of the level, not one blip";
  p.h.rt().sounds = nullptr;
}

TEST(Sound, EveryVoiceAtOnceStaysUnderTheCeilingAndSilenceIsSilent) {
  engine::audio::Sounds sounds(48000);
  engine::audio::Mixer& m = sounds.Output();
  std::vector<float> block(2 * 512);
  m.Render(block.data(), 512);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float s) { return s == 0; })) << "nothing asked, nothing heard";
  for (int i = 0; i < 80; ++i) sounds.Play(sound::Cue(i % int(sound::Cue::Count)), 1.0f);
  float peak = 0;
  for (int b = 0; b < 100; ++b) {
    m.Render(block.data(), 512);
    for (float s : block) peak = std::max(peak, std::abs(s));
  }
  EXPECT_GT(peak, 0.3f);
  EXPECT_LE(peak, engine::audio::Mixer::kCeiling + 1e-6f);
  EXPECT_LE(m.ActiveVoices(), engine::audio::Mixer::kVoices);
  sounds.SetEnabled(false);
  for (int i = 0; i < 10; ++i) sounds.Play(sound::Cue::Win, 1.0f);
  for (int b = 0; b < 200; ++b) m.Render(block.data(), 512);
  EXPECT_LT(*std::max_element(block.begin(), block.end()), 1e-4f) << "sound off is silent";
}

TEST(Sound, TheSoundToggleIsSavedAndAppliedInTheNextScene) {
  Play p;
  p.Start(2);
  EXPECT_TRUE(p.h.rt().soundOn);
  p.Press("PauseButton");
  p.Press("PauseSound");
  EXPECT_FALSE(p.h.rt().soundOn);
  EXPECT_EQ(p.Saved("Sound", 1), 0);
  EXPECT_EQ(p.h.Get<engine::Button>("PauseSound")->label, "Sound: off");
  p.h.rt().soundOn = true;  // as at a new start of the game
  p.Start(0);
  EXPECT_FALSE(p.h.rt().soundOn) << "read back from the settings";
}

}  // namespace
}  // namespace vx::test
