// The game's own levels: each stored solution still wins, no level is won by doing nothing, the
// lint finds what a broken level lacks, and a win in the last level reaches the closing scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/CheckScenes.h"
#include "app/Game.h"
#include "engine/LineBreak.h"
#include "engine/Paths.h"
#include "engine/SceneFile.h"
#include "engine/render/gl/Font.h"
#include "support/Harness.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// One playable level as the parameterised tests see it. The index is the file's position in the
// roster, the same number that Play takes as its start and that scene events report.
struct LevelCase {
  int index = 0;
  std::string file;  // scene file name, e.g. level05.json
  std::string stem;  // level05
};

// GoogleTest finds this overload by argument-dependent lookup and prints the file name for a
// failing parameter; without it the report would show the struct's raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.file; }

// Roster order is kept because a file's position is its scene index; sorting or filtering here
// would shift the index that the tests compare.
std::vector<std::string> RosterFiles() {
  Json j = engine::ParseJson(engine::ReadTextFile(GameRoster()), GameRoster());
  std::vector<std::string> out;
  for (auto& s : j["scenes"]) out.push_back(s.get<std::string>());
  return out;
}

// Starts at 1 because entry 0 is the menu, and keeps the roster position as the index. A roster of
// menu.json and level01.json gives one case: index 1, file level01.json, stem level01.
std::vector<LevelCase> Levels() {
  std::vector<LevelCase> out;
  std::vector<std::string> files = RosterFiles();
  for (size_t i = 1; i < files.size(); ++i) out.push_back({int(i), files[i], fs::path(files[i]).stem().string()});
  return out;
}

/// A headless run exactly as `vexalune --headless` makes it, with the trace kept in memory.
struct Play {
  // Declared before the session so that it is destroyed after it: the listener writes into this
  // vector for as long as the session can trace.
  std::vector<Json> events;
  std::unique_ptr<engine::Session> session;

  Play(int start, const std::string& input, const std::string& prefs) {
    engine::Options o;
    o.start = start;
    o.prefs = prefs;
    o.input = input;
    o.quiet = true;
    session = std::make_unique<engine::Session>(o, app::Setup());
    // The listener holds this object's address, so a Play has to stay where it was built; moving
    // one would leave the callback writing to the old place.
    session->trace.SetListener([this](const Json& e) { events.push_back(e); });
  }
  // Advances the session one physics step at a time until its clock reaches t. The 1e-9 absorbs
  // rounding in the summed steps: with t = 1.0 and a clock at 0.9999999999 the loop stops instead
  // of running a further frame. It ends only if Frame moves the clock on.
  void Until(double t) {
    engine::Runtime& rt = *session->runtime;
    while (rt.Time() + 1e-9 < t) {
      session->Frame(engine::Runtime::kPhysicsStep);
    }
  }
  // Returns copies in the order they were traced, so element 0 is the earliest event of that kind,
  // and frames run later do not change a result already taken.
  std::vector<Json> Of(const std::string& kind) const {
    std::vector<Json> out;
    for (auto& e : events)
      if (e["event"] == kind) out.push_back(e);
    return out;
  }
  /// Writes of the saved progress (a win also writes its best time under another key).
  std::vector<Json> ProgressWrites() const {
    std::vector<Json> out;
    for (auto& e : Of("prefs"))
      if (e["key"] == "Level") out.push_back(e);
    return out;
  }
};

// Takes the last entry as the latest, which relies on the input being in time order. A run without
// input gives 0, so callers can add their margin to it either way.
double LastInputTime(const engine::Session& s) { return s.input.empty() ? 0.0 : s.input.back().time; }

// An empty fixture that carries the LevelCase parameter; the per-level tests share no state
// through it.
class Level : public ::testing::TestWithParam<LevelCase> {};

// Replays the stored input, then judges the run from its trace alone: the write of saved progress
// marks the moment of the win, and the other events are placed before or after that time.
TEST_P(Level, StoredSolutionWinsWithoutTouchingABoundary) {
  const LevelCase& c = GetParam();
  std::string solution = engine::AssetDir() + "/solutions/" + c.stem + ".input";
  ASSERT_TRUE(fs::exists(solution)) << c.file << ": no stored solution " << solution
                                    << "; find one with vexalune-solve " << c.stem;
  // A fresh settings file for each run, so progress saved by another level cannot change the value
  // written at the win. Declared ahead of the Play, it is destroyed after the session that uses
  // the path.
  TempDir dir;
  Play p(c.index, solution, dir.File("settings.json"));
  ASSERT_TRUE(p.session->Ready()) << c.file << ": the run could not start";
  // The margin has to cover both the last balls falling and the 2 s between the win and the next
  // scene. With the last input at 6.0 s the run ends at 10.0 s, so a win later than about 8.0 s
  // would leave the second scene event out.
  p.Until(LastInputTime(*p.session) + 4.0);
  const std::string hint = "; the level or the physics changed: find a new one with vexalune-solve " + c.stem;

  std::vector<Json> scenes = p.Of("scene");
  ASSERT_FALSE(scenes.empty());
  std::string name = scenes[0]["name"];
  std::string level = c.file + " \"" + name + "\"";
  std::vector<Json> wins = p.ProgressWrites();
  // The exact count matters twice over: no write means no win, two would mean that the level was
  // won again. The assert also guards the reads of wins[0] below.
  ASSERT_EQ(wins.size(), 1u) << level << ": the stored solution does not win (no advance of the saved progress)" << hint;
  EXPECT_EQ(wins[0]["key"], "Level");
  EXPECT_EQ(wins[0]["value"], 2) << level;
  double wonAt = wins[0]["t"];

  // Before the win: the collectors' totals (one per goal of a colour), then one "Hit" per ball; any
  // other "Hit" is a boundary.
  int total = -1, hits = 0;
  // Relies on events being in time order and leaves at the first one after the win. Events stamped
  // with the same time as the win still count, since the last ball's hit can share its step.
  for (auto& e : p.events) {
    if (e["t"].get<double>() > wonAt + 1e-9) break;
    if (e["event"] == "error") ADD_FAILURE() << level << ": error during play: " << e["text"];
    if (e["event"] != "log") continue;
    std::string text = e["text"];
    // Totals are summed only until the first hit, so a number logged later is not taken for one.
    // The -1 start marks that none was seen: totals 3 and 2 take it from -1 to 3 and then 5. The
    // empty text is excluded first because all_of accepts an empty range and stoi would throw on
    // it.
    if (hits == 0 && !text.empty() && std::all_of(text.begin(), text.end(), ::isdigit)) total = std::max(total, 0) + std::stoi(text);
    else if (text == "Hit") ++hits;
  }
  // A total of 0 with no hits would satisfy the equality below without a ball having been
  // collected, so a positive total is asked for separately.
  EXPECT_GT(total, 0) << level;
  // With totals 3 and 2, five hits are the five balls; a sixth can only have come from a boundary,
  // which logs the same word.
  EXPECT_EQ(hits, total) << level << ": a ball touched a boundary before the win" << hint;
  for (size_t i = 1; i < scenes.size(); ++i)
    EXPECT_GE(scenes[i]["t"].get<double>(), wonAt) << level << ": the level reloaded before the win" << hint;

  // One scene event is the starting level and the other the load after the win. A third would mean
  // a further load in the remaining time, and with fewer than two the reads of scenes[1] would be
  // out of range.
  ASSERT_EQ(scenes.size(), 2u) << level << ": expected exactly one scene load after the win";
  EXPECT_EQ(scenes[1]["index"], c.index + 1) << level << ": the next build index did not load";
  EXPECT_NEAR(scenes[1]["t"].get<double>() - wonAt, 2.0, 0.05) << level;
}

// The counterpart of the solution test: the same trace is read for a run with no input. Progress
// must stay unwritten, and the starting load must remain the sole scene event, as a lost level
// shows itself by loading again.
TEST_P(Level, IsNeitherWonNorLostByDoingNothing) {
  const LevelCase& c = GetParam();
  Play p(c.index, "", "-");
  p.Until(60.0);
  EXPECT_TRUE(p.ProgressWrites().empty()) << c.file << ": 60 s with no input won the level: gravity alone solves it";
  // A level that loses on its own reloads for ever before the player can act.
  EXPECT_EQ(p.Of("scene").size(), 1u) << c.file << ": with no input a ball reaches a boundary";
  for (auto& e : p.Of("error")) ADD_FAILURE() << c.file << ": " << e["text"];
}

// Levels() reads the roster while tests are being registered, before any of them runs. The stems
// become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Game, Level, ::testing::ValuesIn(Levels()),
                         [](const ::testing::TestParamInfo<LevelCase>& i) { return i.param.stem; });

/// Lines of the bold face the game draws labels in, measured as it measures them (reference pixels).
struct BoldText {
  engine::text::Font bold;
  std::string error;
  // A failed open leaves its message in error, which the tests check before they measure anything.
  BoldText() { bold.Open(engine::FontDir() + "/DejaVuSans-Bold.ttf", error); }
  // Adds advances and the kerning between neighbours at the baked size, then scales the sum once.
  // Advances of 20 and 22 with a kern of -2 give 40, or 20 at half the baked size. NextCodepoint
  // moves i on, which is why the loop header has no step, and prev needs its glyph to stay in
  // place while the next one is fetched.
  float Width(std::string_view line, float size) {
    float w = 0;
    const engine::text::Glyph* prev = nullptr;
    for (size_t i = 0; i < line.size();) {
      const engine::text::Glyph& g = bold.Get(engine::text::NextCodepoint(line, i));
      w += (prev ? bold.Kern(*prev, g) : 0) + g.advance;
      prev = &g;
    }
    return w * size / engine::text::Font::kBakeSize;
  }
};

// Every element card, upright and on a wide screen, in every level and in the parts generated levels
// take theirs from: each line fits the card's face in the font the game draws it in, and no
// paragraph of several lines ends on one lone word.
TEST(Levels, CardTextFitsItsCardAndNeverEndsOnALoneWord) {
  BoldText text;
  ASSERT_TRUE(text.error.empty()) << text.error;
  auto width = [&](std::string_view line, float size) { return text.Width(line, size); };
  int cards = 0;
  auto check = [&](const std::string& where, const std::string& label, float faceWidth, float size) {
    std::vector<std::string> lines;
    // The <= keeps a final empty line: an empty label gives one empty line, and a label ending in
    // a newline gives one after it. The min turns a failed find into the label's end, so at then
    // passes the size and the loop stops.
    for (size_t at = 0; at <= label.size();) {
      size_t end = std::min(label.find('\n', at), label.size());
      lines.push_back(label.substr(at, end - at));
      at = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      // The face keeps 0.3 of the text's height clear at each side, as a wrapped label does.
      EXPECT_LE(width(lines[i], size), faceWidth - 2 * 0.3f * size) << where << ": \"" << lines[i] << "\"";
      // A paragraph ends at the last line or before a blank one. In "Tilt the box\nslowly" the
      // second line ends a paragraph of several lines and has no space, so it fails; a label of
      // the one word "slowly" passes because no line stands before it.
      bool ends = !lines[i].empty() && (i + 1 == lines.size() || lines[i + 1].empty());
      bool several = i > 0 && !lines[i - 1].empty();
      if (ends && several) {
        EXPECT_NE(lines[i].find(' '), std::string::npos) << where << ": \"" << lines[i] << "\" stands alone";
      }
    }
  };
  // A std::function rather than a plain lambda because it calls itself for children, so cards
  // nested at any depth are reached.
  std::function<void(const Json&, const std::string&)> walk = [&](const Json& objects, const std::string& file) {
    for (const Json& o : objects) {
      std::string name = o.value("name", "");
      // rfind from position 0 is a prefix test: the name has to begin with "Card " and not merely
      // contain it.
      if (name.rfind("Card ", 0) == 0)
        for (const Json& c : o["components"]) {
          if (c.value("type", "") != "Button") continue;
          ++cards;
          check(file + " " + name, c["label"], c["size"][0], c["textSize"]);
          // The wide layout is read through a const Json, which cannot add a missing key, so each
          // card button has to carry its own wide label, size and textSize.
          const Json& wide = c["wide"];
          check(file + " " + name + " (wide)", wide["label"], wide["size"][0], wide["textSize"]);
        }
      if (o.contains("children")) walk(o["children"], file);
    }
  };
  fs::path dir = fs::path(GameRoster()).parent_path();
  for (const std::string& file : RosterFiles()) {
    Json scene = engine::ParseJson(engine::ReadTextFile((dir / file).string()), file);
    walk(scene["objects"], file);
  }
  Json parts = engine::ParseJson(engine::ReadTextFile((dir / "endless-parts.json").string()), "endless-parts.json");
  walk(parts["screens"], "endless-parts.json");
  // Guards against an empty pass: if the cards were renamed or moved, walk would find none and no
  // check above would run.
  EXPECT_GT(cards, 0);
}

// Every level's name on its chooser tile, upright and wide, broken where the game breaks it: each
// line keeps 0.3 of the text's height clear at each side, and the number's two lines, the name and
// the best time or "locked" under it stand inside the tile's height.
TEST(Levels, EveryNameFitsItsChooserTile) {
  BoldText text;
  ASSERT_TRUE(text.error.empty()) << text.error;
  fs::path dir = fs::path(GameRoster()).parent_path();
  Json chooser = engine::ParseJson(engine::ReadTextFile((dir / "levelselect.json").string()), "levelselect.json");
  // Points into chooser, which must outlive it. "Tile 1" is measured on behalf of the other tiles,
  // and its first component is taken to be the one holding the text layout.
  const Json* tile = nullptr;
  for (const Json& o : chooser["objects"])
    if (o["name"] == "Tile 1") tile = &o["components"][0];
  ASSERT_TRUE(tile);
  engine::text::LineBreaks breaks;
  for (bool wide : {false, true}) {
    // The upright layout sits directly on the component and the wide one under its "wide" key,
    // with the same field names in both.
    const Json& place = wide ? (*tile)["wide"] : *tile;
    float w = place["size"][0], h = place["size"][1], size = place["textSize"];
    bool wrap = place.value("wrap", false);
    for (const LevelCase& c : Levels()) {
      std::string name = engine::ParseJson(engine::ReadTextFile((dir / c.file).string()), c.file)["name"];
      // Drops the number that the tile shows on its own lines: in "7. Upside Down" the separator
      // is found at 1, so the name starts at 3. This relies on the prefix that
      // FillTheRosterWithTitledScenes checks.
      name = name.substr(name.find(". ") + 2);
      std::string label;
      if (wrap) breaks.Text(name, w - 2 * 0.3f * size, [&](std::string_view l) { return text.Width(l, size); }, label);
      else label = name;
      std::string where = c.file + (wide ? " (wide): \"" : ": \"") + label + "\"";
      // Starts at the number's two lines plus the line under the name, and the loop header adds
      // one for each line of the name. A name broken in two makes 5.
      int lines = 3;
      for (size_t at = 0; at <= label.size(); ++lines) {
        size_t end = std::min(label.find('\n', at), label.size());
        EXPECT_LE(text.Width(label.substr(at, end - at), size), w - 2 * 0.3f * size) << where;
        at = end + 1;
      }
      float k = size / engine::text::Font::kBakeSize;
      // Counts one line height from each line to the next and one ascent for the first, so five
      // lines take four line heights and an ascent, scaled from the baked size to the tile's.
      float box = (float(lines - 1) * text.bold.LineHeight() + text.bold.Ascent()) * k;
      EXPECT_LE(box, h - 2 * 0.3f * size) << where << " in " << lines << " lines";
    }
  }
}

TEST(Levels, FillTheRosterWithTitledScenes) {
  std::vector<LevelCase> levels = Levels();
  EXPECT_GE(levels.size(), 15u);
  std::vector<std::string> files = RosterFiles();
  // Levels() skips entry 0 without looking at it, so this is what ensures that no level is lost
  // there.
  EXPECT_EQ(files[0], "menu.json");
  Harness h(GameRoster());
  for (const LevelCase& c : levels) {
    engine::SceneDesc s = engine::ReadScene(h.rt().Roster()[size_t(c.index)], h.rt().Types());
    // The label shows the scene's name as it stands, so the name carries the level's number.
    EXPECT_EQ(s.name.rfind(std::to_string(c.index) + ". ", 0), 0u) << c.file << ": title \"" << s.name << "\"";
    // Something must follow the prefix: for index 12, "12. " is four characters long, so the name
    // needs at least five.
    EXPECT_GT(s.name.size(), std::to_string(c.index).size() + 2) << c.file;
  }
}

TEST(Levels, WinInTheLastLevelReachesTheClosingScene) {
  std::vector<LevelCase> levels = Levels();
  ASSERT_FALSE(levels.empty());
  const LevelCase& last = levels.back();
  TempDir dir;
  Play p(last.index, engine::AssetDir() + "/solutions/" + last.stem + ".input", dir.File("settings.json"));
  p.Until(LastInputTime(*p.session) + 4.0);
  std::vector<Json> scenes = p.Of("scene");
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["index"], last.index + 1);
  EXPECT_EQ(scenes[1]["name"], "Thank You");
  // The streamed part is evaluated only when the expectation fails, so indexing the first error is
  // in range whenever it runs.
  EXPECT_TRUE(p.Of("error").empty()) << p.Of("error")[0].dump();
  // The closing texts are read from the "end" event, so the session has to be ended before the
  // trace is searched for it.
  p.session->End();
  Json end = p.Of("end").at(0);
  std::string tally = end["texts"]["Tally"];
  EXPECT_NE(tally.find(std::to_string(levels.size()) + " levels"), std::string::npos) << tally;
  // The saved progress advanced past the roster, as after any win.
  ASSERT_EQ(p.ProgressWrites().size(), 1u);
  EXPECT_EQ(p.ProgressWrites()[0]["value"], 2);
}

TEST(Levels, ClosingSceneAnswersEveryIndexPastTheRosterButNoNegativeOne) {
  // Scene indices start at 0, so the roster's size is the first index beyond it, the one that a
  // win in the last level loads.
  int past = int(RosterFiles().size());
  for (int index : {past, past + 1, past + 40}) {
    Play p(index, "", "-");
    p.Until(0.5);
    ASSERT_EQ(p.Of("scene").size(), 1u) << index;
    EXPECT_EQ(p.Of("scene")[0]["index"], index);
    EXPECT_EQ(p.Of("scene")[0]["name"], "Thank You");
    EXPECT_TRUE(p.Of("error").empty()) << index;
  }
  Play p(-1, "", "-");
  p.Until(0.1);
  EXPECT_TRUE(p.Of("scene").empty());
  ASSERT_FALSE(p.Of("error").empty());
  EXPECT_NE(p.Of("error")[0]["text"].get<std::string>().find("not in the roster"), std::string::npos);
}

// Finds a level by the end of its name, so a test keeps working when the level is renumbered: "7.
// Upside Down" has 14 characters and the title 11, so the comparison starts at 3. The length test
// comes first because the unsigned subtraction would wrap for a shorter name. No match gives -1.
int IndexOfTitle(const std::string& title) {
  Harness h(GameRoster());
  for (const LevelCase& c : Levels()) {
    std::string name = engine::ReadScene(h.rt().Roster()[size_t(c.index)], h.rt().Types()).name;
    if (name.size() >= title.size() && name.compare(name.size() - title.size(), title.size(), title) == 0) return c.index;
  }
  return -1;
}

// Its goal is a pocket let into the ceiling: any hold that turns the box over drops the ball in. With
// a raised end at the goal the ball rested against it from 45 to 70 degrees, and only some holds won.
TEST(Levels, UpsideDownIsWonByEveryHoldThatTurnsItOver) {
  int index = IndexOfTitle("Upside Down");
  ASSERT_GT(index, 0);
  // The two positions lie on opposite sides of the screen, so both directions of turning are
  // tried. At the 50 degrees a second that the physics tests measure, the holds run from 180
  // degrees (3.6 s) to 290 (5.8 s).
  for (int x : {180, 900})
    for (double hold : {3.6, 3.8, 4.0, 4.5, 5.0, 5.8}) {
      char script[64];
      std::snprintf(script, sizeof script, "0 down %d\n%.2f up\n", x, hold);
      Play p(index, "", "-");
      // The script replaces the session's input directly, without a file, and must be in place
      // before the first frame because its press is at time 0.
      p.session->input = engine::ParseInput(script, "hold");
      p.Until(hold + 4.0);
      EXPECT_EQ(p.ProgressWrites().size(), 1u) << "this does not win:\n" << script;
    }
}

// ------------------------------------------------------------------ the lint

const Json kSky = {{"material", "dusk"}, {"properties", {{"_Rotation", 0}}}};

Json Scene(const std::vector<Json>& objects, const Json& sky = kSky) {
  return SceneOf("Fixture", Json(objects), {{"sky", sky}});
}

Json Holder(const std::string& name, const std::string& tag, std::initializer_list<Json> components) {
  return Obj(name, tag, Json(components));
}

// This and the six objects after it together form a level without findings. The cases below leave
// one out, double it or alter it, so a change here shifts the ground under each of them.
const Json kManager = Holder("GameManager", "", {Comp("GameManager")});
const Json kLabel = Holder("CurrentLevel", "", {Comp("Text")});
const Json kBoom = Holder("Confetti", "boom", {Comp("ParticleEffect")});
const Json kBall = Obj("Ball", "ball", Json::array({Comp("Body"), Comp("CircleShape")}), {{"position", {0, 3, 0}}});
const Json kGoal = Holder("Goal", "", {Comp("BoxShape"), Comp("ballCollector")});
const Json kBound = Holder("Abyss", "", {Comp("BoxShape"), Comp("GameBoundry")});
const Json kPuzzle = Holder("Puzzle", "", {Comp("Body", {{"body", "kinematic"}}), Comp("RotatePuzzle")});

// Joins the lists in order and keeps duplicates, which the "doubled" cases need: two managers
// joined to the six objects of full give eight.
std::vector<Json> Join(std::initializer_list<std::vector<Json>> parts) {
  std::vector<Json> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The scene is written out as text and parsed again, so the lint sees what it would get from a
// scene file. The harness has no roster and serves here for its component types.
std::vector<std::string> Findings(const Json& scene) {
  Harness h("");
  return app::LevelFindings(engine::ParseScene(scene.dump(), "fixture.json", h.rt().Types()));
}

TEST(CheckScenes, CompleteLevelHasNoFinding) {
  EXPECT_TRUE(Findings(Scene({kManager, kLabel, kBoom, kBall, kGoal, kBound, kPuzzle})).empty());
}

TEST(CheckScenes, NamesWhatIsMissingOrDoubled) {
  // A complete level but for its manager, so that a case can add none, two, a bare one or an
  // inactive one.
  const std::vector<Json> full = {kLabel, kBoom, kBall, kGoal, kBound, kPuzzle};
  struct Case {
    Json scene;
    std::string finding;
  } cases[] = {
      {Scene(full), "missing: an object named \"GameManager\""},
      {Scene(Join({{kManager, kManager}, full})), "doubled: an object named \"GameManager\" (2 objects)"},
      {Scene(Join({{Obj("GameManager")}, full})), "\"GameManager\": carries no GameManager component"},
      {Scene({kManager, kLabel, kBall, kGoal, kBound, kPuzzle}), "missing: an object tagged \"boom\""},
      {Scene({kManager, Obj("Confetti", "boom"), kLabel, kBall, kGoal, kBound, kPuzzle}),
       "\"boom\": carries no ParticleEffect"},
      {Scene({kManager, kBoom, kBall, kGoal, kBound, kPuzzle}), "missing: an object named \"CurrentLevel\""},
      {Scene({kManager, kLabel, kLabel, kBoom, kBall, kGoal, kBound, kPuzzle}),
       "doubled: an object named \"CurrentLevel\""},
      {Scene({kManager, kLabel, kBoom, kGoal, kBound, kPuzzle}), "missing: a ball"},
      {Scene({kManager, kLabel, kBoom, Obj("B", "Ball", Json::array({Comp("Body"), Comp("CircleShape")}), {{"position", {0, 3, 0}}}),
                   kGoal, kBound, kPuzzle}),
       "missing: a ball"},
      {Scene({kManager, kLabel, kBoom, Holder("B", "ball", {Comp("CircleShape")}),
                   kGoal, kBound, kPuzzle}),
       "ball \"B\": needs a dynamic Body"},
      {Scene({kManager, kLabel, kBoom, kBall, kBound, kPuzzle}), "missing: a goal collector"},
      {Scene({kManager, kLabel, kBoom, kBall, kGoal, kGoal, kBound, kPuzzle}), "doubled: a goal collector"},
      {Scene({kManager, kLabel, kBoom, kBall,
                   Holder("Goal", "", {Comp("BoxShape", {{"sensor", true}}), Comp("ballCollector")}),
                   kBound, kPuzzle}),
       "goal collector: needs a solid shape"},
      {Scene({kManager, kLabel, kBoom, kBall, kGoal, kPuzzle}), "missing: a boundary"},
      {Scene({kManager, kLabel, kBoom, kBall, kGoal, kBound}), "missing: a turning puzzle body"},
      {Scene({kManager, kLabel, kBoom, kBall, kGoal, kBound, Holder("P", "", {Comp("RotatePuzzle")})}),
       "needs a kinematic Body"},
      {Scene({kManager, kLabel, kBoom, kBall, kGoal, kBound, kPuzzle}, {{"material", "dusk"}}),
       "sky: missing the float property \"_Rotation\""},
      {SceneOf("F", Json::array({kManager, kLabel, kBoom, kBall, kGoal, kBound, kPuzzle})),
       "missing: a sky material"},
      // The game's lookups see only active objects.
      {Scene(Join({{Obj("GameManager", "", Json::array({Comp("GameManager")}), {{"active", false}})}, full})),
       "missing: an object named \"GameManager\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> f = Findings(c.scene);
    // Looks for the expected words inside any finding, so a case still passes when its broken
    // level yields others as well; the full list is printed on failure.
    bool found = std::any_of(f.begin(), f.end(), [&](const std::string& s) { return s.find(c.finding) != std::string::npos; });
    std::string all;
    for (auto& s : f) all += "\n  " + s;
    EXPECT_TRUE(found) << "expected \"" << c.finding << "\" among:" << all;
  }
}

TEST(CheckScenes, NamesWhatTheLevelElementsLack) {
  auto colored = [](const std::string& name, const std::string& color) {
    return Holder(name, "", {Comp("BoxShape"), Comp("ballCollector"), Comp("GoalColor", {{"color", color}})});
  };
  float x = 0;
  // x is captured by reference and not reset between cases: the first case's balls stand at 2 and
  // 4, and the next pair made by this helper at 6 and 8.
  auto ball = [&x](const std::string& name, const std::string& color) {
    x += 2;  // apart: balls may not start inside each other
    return Obj(name, "ball", Json::array({Comp("Body"), Comp("CircleShape"), Comp("BallColor", {{"color", color}})}),
               {{"position", {x, 3, 0}}});
  };
  // The object is named "Pad" whatever its door, so the case with two switches spells out its
  // second one as "Pad 2".
  auto pad = [](const std::string& door) {
    return Holder("Pad", "", {Comp("BoxShape"), Comp("Switch", {{"door", door}})});
  };
  const Json door = Holder("Door", "", {Comp("BoxShape")});
  auto portal = [](const std::string& name, const std::string& partner, float radius = 0.35f) {
    return Holder(name, "", {Comp("Portal", {{"partner", partner}, {"radius", radius}})});
  };
  // Leaves out the ball and the goal, since the cases below bring their own, coloured or plain.
  const std::vector<Json> base = {kManager, kLabel, kBoom, kBound, kPuzzle};
  struct Case {
    std::vector<Json> objects;
    std::string finding;  // empty: no finding at all
  } cases[] = {
      {{ball("A", "pink"), ball("B", "yellow"), colored("G1", "pink"), colored("G2", "yellow")}, ""},
      {{kBall, pad("Door"), door, kGoal}, ""},
      {{ball("A", "pink"), ball("B", "yellow"), colored("G1", "pink")}, "ball \"B\": no goal takes its colour \"yellow\""},
      {{kBall, colored("G1", "")}, ""},  // a plain ball and a goal for the plain colour
      {{ball("A", "pink"), colored("G1", "pink"), kGoal}, "1 of 2 carry no GoalColor"},
      {{kBall, kGoal, Holder("G2", "", {Comp("BoxShape"), Comp("GoalColor", {{"color", "pink"}})})},
       "goal colour on \"G2\": no ballCollector"},
      {{kBall, kGoal, pad("Gate")}, "switch \"Pad\": no door named \"Gate\""},
      {{kBall, kGoal, pad("Door"), Holder("Door", "", {Comp("BoxShape", {{"sensor", true}})})},
       "its door \"Door\" has no solid shape"},
      {{kBall, kGoal, pad("Door"), door, Obj("Door", "", Json::array({Comp("BoxShape")}), {{"position", {5, 0, 0}}})},
       "more than one object is named \"Door\""},
      {{kBall, kGoal, Holder("Pad", "", {Comp("Switch", {{"door", "Door"}})}), door}, "needs a solid shape for a ball"},
      {{kBall, kGoal, pad("Door"), Holder("Pad 2", "", {Comp("BoxShape"), Comp("Switch", {{"door", "Door"}})}), door},
       "2 switches work the door"},
      {{kBall, kGoal, Holder("M", "", {Comp("Magnet", {{"range", 0}})})}, "magnet \"M\": range must be above 0"},
      {{kBall, kGoal, Holder("Gate", "", {Comp("BoxShape"), Comp("OneWayGate", {{"angle", 90}})})}, ""},
      {{kBall, kGoal, Holder("Gate", "", {Comp("OneWayGate")})}, "one-way gate \"Gate\": needs a solid shape"},
      {{kBall, kGoal, Holder("Gate", "", {Comp("BoxShape", {{"sensor", true}}), Comp("OneWayGate")})},
       "one-way gate \"Gate\": needs a solid shape"},
      {{kBall, kGoal, portal("In", "Out"), portal("Out", "In")}, ""},
      {{kBall, kGoal, portal("In", "Out")}, "portal \"In\": no partner named \"Out\""},
      {{kBall, kGoal, portal("In", "In")}, "portal \"In\": it is its own partner"},
      {{kBall, kGoal, portal("In", "Out"), Holder("Out", "", {Comp("BoxShape")})}, "its partner \"Out\" carries no Portal"},
      {{kBall, kGoal, portal("In", "Out"), portal("Out", "Other"), portal("Other", "Out")},
       "portal \"In\": its partner \"Out\" leads to \"Other\", not back here"},
      {{kBall, kGoal, portal("In", "Out", 0), portal("Out", "In")}, "portal \"In\": radius must be above 0"},
      {{kBall, kGoal, portal("In", "Out"), portal("Out", "In"), portal("Out", "In")}, "more than one object is named \"Out\""},
      {{kBall, kGoal, Holder("Wheel", "", {Comp("Body", {{"body", "kinematic"}}), Comp("Gear", {{"ratio", 2}})})}, ""},
      {{kBall, kGoal, Holder("Wheel", "", {Comp("Gear")})}, "gear \"Wheel\": needs a kinematic Body"},
      {{kBall, kGoal, Holder("Wheel", "", {Comp("Body", {{"body", "kinematic"}}), Comp("Gear", {{"driver", "Drum"}})})},
       "gear \"Wheel\": no driver named \"Drum\""},
      {{kBall, kGoal, Holder("Wheel", "", {Comp("Body", {{"body", "kinematic"}}), Comp("Gear", {{"driver", "Wheel"}})})},
       "gear \"Wheel\": it cannot drive itself"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> f = Findings(Scene(Join({base, c.objects})));
    std::string all;
    for (auto& line : f) all += "\n  " + line;
    // Handled apart because searching for an empty string succeeds in any text: the check below
    // would accept a finding where none is allowed, and would fail when there is none.
    if (c.finding.empty()) {
      EXPECT_TRUE(f.empty()) << "expected no finding, got:" << all;
      continue;
    }
    bool found = std::any_of(f.begin(), f.end(), [&](const std::string& line) { return line.find(c.finding) != std::string::npos; });
    EXPECT_TRUE(found) << "expected \"" << c.finding << "\" among:" << all;
  }
}

TEST(CheckScenes, ExitsNonZeroNamingTheSceneAndFinding) {
  TempDir dir;
  // An empty scene lacks everything the lint asks of a level, yet the second run below returns 0
  // with it as the first entry: the menu is not held to the level rules.
  dir.Write("menu.json", Scene({}).dump());
  dir.Write("good.json", Scene({kManager, kLabel, kBoom, kBall, kGoal, kBound, kPuzzle}).dump());
  dir.Write("bad.json", Scene({kManager, kLabel, kBoom, kBall, kGoal, kPuzzle}).dump());
  dir.Write("closing.json", Scene({}).dump());
  std::string roster = dir.Write("roster.json", R"({"scenes": ["menu.json", "good.json", "bad.json"]})");
  std::string out = dir.File("out.txt");
  std::FILE* f = std::fopen(out.c_str(), "w");
  int rc = app::CheckScenes(roster, f);
  // Closing flushes the buffered report to disk; reading the file before this could miss part of
  // it.
  std::fclose(f);
  std::string text = engine::ReadTextFile(out);
  EXPECT_EQ(rc, 1) << text;
  EXPECT_NE(text.find("good.json (index 1, \"Fixture\"): ok"), std::string::npos) << text;
  EXPECT_NE(text.find("bad.json (index 2, \"Fixture\"): missing: a boundary (GameBoundry)"), std::string::npos) << text;

  // Written to the same path, so roster now names a list without the bad level, and the result
  // must drop from 1 to 0.
  dir.Write("roster.json", R"({"scenes": ["menu.json", "good.json"]})");
  f = std::fopen(out.c_str(), "w");
  EXPECT_EQ(app::CheckScenes(roster, f), 0);
  std::fclose(f);
  f = std::fopen(out.c_str(), "w");
  // A roster that does not exist has its own code, 2, so a caller can tell it from a level with
  // findings, which gives 1.
  EXPECT_EQ(app::CheckScenes(dir.File("nothing.json"), f), 2);
  std::fclose(f);
}

}  // namespace
}  // namespace vx::test
