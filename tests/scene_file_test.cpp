// Scene files that are wrong, or hostile: one error naming the file, the object and the key (the line
// for malformed JSON), no crash, and the current scene stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "support/Harness.h"

namespace vx::test {

namespace {

Json Good() {
  // The sky starts with _Rotation at 0, so any later value above 0 shows that this scene is
  // running. The name "Good" is what LoadOver looks for, while broken scenes are called "Bad".
  return SceneOf("Good",
                 Json::array({Obj("GameManager", "", Json::array({Comp("GameManager")})),
                              Obj("CurrentLevel", "", Json::array({Comp("Text")})),
                              Obj("Confetti", "boom", Json::array({Comp("ParticleEffect")}))}),
                 {{"sky", {{"material", "dusk"}, {"properties", {{"_Rotation", 0}}}}}});
}

std::string Wrap(const std::string& objects) { return R"({"name": "Bad", "objects": [)" + objects + "]}"; }

/// `n` balls of radius 0.25 in a row `pitch` apart from x = 0, and `extra` objects after them.
std::string Balls(int n, float pitch, const std::string& extra = "") {
  // Radius 0.25 makes a pitch of 0.5 the point where neighbours just touch; 0.4 leaves them 0.1
  // inside each other, and 0 puts them all on one spot.
  std::string objects;
  for (int i = 0; i < n; ++i)
    objects += (i ? ", " : "") + std::string(R"({"name": "Ball )") + std::to_string(i) + R"(", "tag": "ball", "position": [)" +
               std::to_string(float(i) * pitch) + R"(, 0, 0], "components": [{"type": "Body"}, {"type": "CircleShape", "radius": 0.25}]})";
  // The extra text is appended as it stands, so a caller that passes objects must begin it with a
  // comma.
  return Wrap(objects + extra);
}

struct Outcome {
  // Only the errors added by this one load, not those the harness had already gathered.
  std::vector<std::string> errors;
  bool stayed = false;
};

/// Loads `text` as build index 1 while the good scene is active.
Outcome LoadOver(Harness& h, const std::string& text) {
  std::string path = h.rt().Roster().at(1);
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the load reads it. Binary mode keeps each byte as given, including a NUL.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  // The harness keeps errors from earlier loads. Remembering the count lets the new ones be cut
  // off the end of the list.
  size_t before = h.Texts("error").size();
  size_t objects = h.rt().Order().size();
  h.Load(1);
  h.Frames(1);
  Outcome out;
  auto all = h.Texts("error");
  out.errors.assign(all.begin() + long(before), all.end());
  // Name, index and object count must all be unchanged. The count catches a refused load that left
  // some of its objects behind or removed some of the old ones.
  out.stayed = h.rt().ActiveName() == "Good" && h.rt().ActiveIndex() == 0 && h.rt().Order().size() == objects;
  return out;
}

std::unique_ptr<Harness> GoodScene() {
  // Entry 1 is there for its path: LoadOver overwrites that file with the text under test, while
  // entry 0 stays intact to return to.
  auto h = Harness::FromScenes({Good(), Good()});
  h->Load(0);
  h->Frames(1);
  return h;
}

}  // namespace

TEST(SceneFile, EveryMistakeIsOneErrorNamingFileObjectAndKeyAndTheSceneStays) {
  // Depths in the table follow from the sizes: two balls on one spot overlap by both radii, 0.50,
  // and at a pitch of 0.4 by 0.10. The 1001 balls stand 0.6 apart so that no overlap is reported
  // ahead of the limit on their number. The nested scales of 1e6 pass one by one, but three of
  // them multiply to 1e18, which carries the innermost position out of range.
  struct Case {
    const char* what;
    // A std::string, because one case has a NUL inside. That case gives its length explicitly;
    // built from a plain char pointer, the text would stop at the NUL and the junk would be lost.
    std::string text;
    // Columns count from 1. In the malformed case, four spaces and the 13 characters of the object
    // end at column 17, the first comma is at 18, and the stray one is at 19.
    std::vector<std::string> says;  // each must appear in the error
  } cases[] = {
      {"malformed JSON", "{\n  \"name\": \"Bad\",\n  \"objects\": [\n    {\"name\": \"A\"},,\n  ]\n}", {"line 4, column 19", "malformed JSON"}},
      {"empty file", "", {"line 1", "malformed JSON"}},
      {"a key given twice", "{\"name\": \"Bad\",\n \"objects\": [{\"name\": \"A\", \"tag\": \"ball\",\n  \"tag\": \"x\"}]}",
       {"line 3, column 3", "key \"tag\"", "appears twice"}},
      {"NUL and junk after the scene", std::string("{\"name\": \"Bad\", \"objects\": []}\n\0junk", 37),
       {"line 2, column 1", "NUL byte"}},
      {"text after the scene", "{\"name\": \"Bad\", \"objects\": []} {}", {"line 1", "malformed JSON"}},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), {"nested deeper than 64 levels"}},
      {"number too large for a double", Wrap(R"({"name": "A", "position": [1e400, 0, 0]})"), {"line 1", "number overflow"}},
      {"number too large for the world", Wrap(R"({"name": "A", "position": [2e6, 0, 0]})"), {"object \"A\"", "key \"position\"", "out of range"}},
      {"huge whole number", Wrap(R"({"name": "A", "scale": 184467440737095516150})"), {"object \"A\"", "key \"scale\""}},
      {"not an object", "[1, 2]", {"scene", "expected an object"}},
      {"name of the wrong type", Wrap(R"({"name": 5})"), {"object at objects[0]", "key \"name\"", "expected a text"}},
      {"flag of the wrong type", Wrap(R"({"name": "A", "active": "yes"})"), {"object \"A\"", "key \"active\""}},
      {"components not a list", Wrap(R"({"name": "A", "components": {}})"), {"object \"A\"", "key \"components\""}},
      {"children not a list", Wrap(R"({"name": "A", "children": 3})"), {"object \"A\"", "key \"children\""}},
      {"number field given a text", Wrap(R"({"name": "A", "components": [{"type": "CircleShape", "radius": "big"}]})"),
       {"object \"A\"", "CircleShape", "key \"radius\"", "expected a number"}},
      {"game field given a text", Wrap(R"({"name": "A", "components": [{"type": "RotatePuzzle", "speed": "fast"}]})"),
       {"object \"A\"", "RotatePuzzle", "key \"speed\""}},
      {"sky property given a text", R"({"name": "Bad", "sky": {"material": "dusk", "properties": {"_Rotation": "x"}}, "objects": []})",
       {"sky", "key \"_Rotation\""}},
      {"no objects", R"({"name": "Bad"})", {"key \"objects\"", "missing"}},
      {"no scene name", R"({"objects": []})", {"key \"name\"", "missing"}},
      {"object without a name", Wrap(R"({"tag": "ball"})"), {"objects[0]", "key \"name\"", "missing"}},
      {"component without a type", Wrap(R"({"name": "A", "components": [{"radius": 1}]})"), {"object \"A\"", "key \"type\""}},
      {"edge without points", Wrap(R"({"name": "A", "components": [{"type": "EdgeShape"}]})"), {"object \"A\"", "key \"points\""}},
      {"unknown type", Wrap(R"({"name": "A", "components": [{"type": "Rocket"}]})"), {"object \"A\"", "key \"type\"", "Rocket"}},
      {"unknown game field", Wrap(R"({"name": "A", "components": [{"type": "GameManager", "Speed": 1}]})"),
       {"object \"A\"", "key \"Speed\""}},
      {"unknown engine key", Wrap(R"({"name": "A", "components": [{"type": "CircleShape", "radus": 1}]})"),
       {"object \"A\"", "key \"radus\"", "unknown key"}},
      {"unknown object key", Wrap(R"({"name": "A", "colour": "red"})"), {"object \"A\"", "key \"colour\"", "unknown key"}},
      {"reference to no object", Wrap(R"({"name": "A", "components": [{"type": "CoinManager", "_gameManager": "Nobody"}]})"),
       {"object \"A\"", "key \"_gameManager\"", "Nobody"}},
      {"reference to a shared name",
       Wrap(R"({"name": "G", "components": [{"type": "GameManager"}]}, {"name": "G"},
               {"name": "A", "components": [{"type": "CoinManager", "_gameManager": "G"}]})"),
       {"object \"A\"", "key \"_gameManager\"", "several"}},
      {"reference to an object of another kind",
       Wrap(R"({"name": "G"}, {"name": "A", "components": [{"type": "CoinManager", "_gameManager": "G"}]})"),
       {"object \"A\"", "key \"_gameManager\"", "has no GameManager"}},
      {"reference of the wrong type", Wrap(R"({"name": "A", "components": [{"type": "CoinManager", "_gameManager": 3}]})"),
       {"object \"A\"", "key \"_gameManager\""}},
      {"button aimed at nothing", Wrap(R"({"name": "A", "components": [{"type": "Button", "target": "B", "action": "Go"}]})"),
       {"object \"A\"", "key \"target\""}},
      {"shape flattened by scale", Wrap(R"({"name": "A", "scale": [1, 0, 1], "components": [{"type": "BoxShape"}]})"),
       {"object \"A\"", "BoxShape", "key \"size\""}},
      {"shape tilted out of the plane", Wrap(R"({"name": "A", "rotation": [90, 0, 0], "components": [{"type": "PolygonShape", "points": [[0,0],[1,0],[0,1]]}]})"),
       {"object \"A\"", "key \"points\""}},
      {"parent's scale squeezes a chain",
       Wrap(R"({"name": "P", "scale": 0.1, "children": [{"name": "A", "components": [{"type": "EdgeShape", "points": [[0,0],[0.02,0]]}]}]})"),
       {"object \"A\" (objects[0].children[0])", "key \"points\""}},
      {"parents' scales overflow", Wrap(R"({"name": "P", "scale": 1e6, "children": [{"name": "Q", "scale": 1e6, "children":
               [{"name": "R", "scale": 1e6, "position": [1e6, 0, 0], "children": [{"name": "A", "position": [1e6, 0, 0]}]}]}]})"),
       {"key \"position\""}},
      {"concave polygon", Wrap(R"({"name": "A", "components": [{"type": "PolygonShape", "points": [[0,0],[2,0],[1,0.2],[2,2],[0,2]]}]})"),
       {"object \"A\"", "key \"points\"", "convex"}},
      {"two bodies on one object", Wrap(R"({"name": "A", "components": [{"type": "Body"}, {"type": "Body"}]})"),
       {"object \"A\"", "component 1", "Body"}},
      // Piles that start inside each other stall the solver for minutes: refused at once, named.
      {"dynamic bodies piled on one spot", Balls(300, 0),
       {"object \"Ball 1\" (objects[1])", "key \"position\"", "0.50 m deep in object \"Ball 0\" (objects[0])"}},
      {"dynamic bodies overlapping a little", Balls(2, 0.4f), {"object \"Ball 1\"", "0.10 m deep in object \"Ball 0\""}},
      {"a ball inside a wall", Balls(1, 0, R"(, {"name": "Wall", "position": [0, -0.3, 0], "components": [{"type": "BoxShape", "size": [4, 0.2]}]})"),
       {"object \"Ball 0\"", "0.06 m deep in object \"Wall\" (objects[1])"}},
      {"a ball inside the turning body",
       Balls(1, 0, R"(, {"name": "Puzzle", "position": [0.1, 0, 0], "components": [{"type": "Body", "body": "kinematic"},
                      {"type": "EdgeShape", "points": [[0, 1], [0, -1]]}]})"),
       {"object \"Ball 0\"", "deep in object \"Puzzle\""}},
      {"more dynamic bodies than a frame can step", Balls(1001, 0.6f),
       {"object \"Ball 1000\" (objects[1000])", "key \"body\"", "more than 1000 dynamic bodies"}},
  };
  // One harness serves the whole table, so each refusal must also leave the runtime fit for the
  // next load.
  auto h = GoodScene();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out = LoadOver(*h, c.text);
    // An ASSERT, because the lines below read errors[0]. It ends the test at the first case with
    // no error or with several.
    ASSERT_EQ(out.errors.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message: the file's path has to come first.
    EXPECT_EQ(out.errors[0].rfind("scene load: " + h->rt().Roster().at(1) + ": ", 0), 0u) << out.errors[0];
    for (auto& s : c.says) EXPECT_NE(out.errors[0].find(s), std::string::npos) << "missing \"" << s << "\" in: " << out.errors[0];
    EXPECT_TRUE(out.stayed);
  }
  // The good scene still runs: its controller turns the sky.
  h->Frames(1);
  // Float is dereferenced, so the property must still exist after all the refused loads, besides
  // having moved from its starting 0.
  EXPECT_GT(*h->rt().Sky()->Float("_Rotation"), 0.0f);
}

// What may touch at the start: balls resting side by side or on a wall, a ball inside a sensor, and
// objects that are not active yet.
TEST(SceneFile, BodiesThatOnlyTouchOrSenseLoad) {
  auto h = GoodScene();
  // Each text sits right at a limit. A thousand balls is the most allowed, and a pitch of 0.5
  // equals two radii. The floor's top is at -0.35 + 0.1 = -0.25, exactly the ball's lowest point.
  // The goal overlaps the ball fully but is a sensor. Ball X shares a spot with Ball 0, but its
  // parent is inactive.
  const std::string fine[] = {
      Balls(1000, 0.5f),
      Balls(1, 0, R"(, {"name": "Floor", "position": [0, -0.35, 0], "components": [{"type": "BoxShape", "size": [4, 0.2]}]})"),
      Balls(1, 0, R"(, {"name": "Goal", "components": [{"type": "CircleShape", "radius": 1, "sensor": true}]})"),
      Balls(1, 0, R"(, {"name": "Later", "active": false, "children": [{"name": "Ball X", "components": [{"type": "Body"},
                      {"type": "CircleShape", "radius": 0.25}]}]})")};
  for (auto& text : fine) {
    Outcome out = LoadOver(*h, text);
    // The message is evaluated only on failure, when the list is not empty, so errors[0] exists.
    EXPECT_TRUE(out.errors.empty()) << out.errors[0];
    // Back to the good scene, so that the next text is again loaded over it.
    h->Load(0);
    h->Frames(1);
  }
}

TEST(SceneFile, FileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  auto h = GoodScene();
  std::string path = h->rt().Roster().at(1);
  // The roster still points at this path, so the directory made there, and later the pipe, is what
  // the load finds.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  h->Load(1);
  h->Frames(1);
  // The list is indexed on the next line, hence the ASSERT.
  ASSERT_EQ(h->Texts("error").size(), 1u);
  EXPECT_NE(h->Texts("error")[0].find("is not a regular file"), std::string::npos);
  std::filesystem::remove(path);
  // The pipe has no writer, and a plain blocking open for reading would wait until one came. A
  // regression therefore shows as a hang and not as a failed check.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  h->Load(1);
  h->Frames(1);  // opening the pipe would block here
  EXPECT_EQ(h->Texts("error").size(), 2u);
  EXPECT_EQ(h->rt().ActiveName(), "Good");
}

// Random damage to a level, byte by byte and value by value: every outcome is either a scene that
// loads and plays, or one error with the current scene left standing.
TEST(SceneFile, MutatedLevelsNeverCrash) {
  const Json parsed = FixtureScene("drop_win.json");
  // Indented output spreads the level over many lines, so random edits also hit whitespace and
  // line breaks.
  const std::string level = parsed.dump(1);
  // A fixed seed lets a failing round come up again when the same build is rerun.
  std::mt19937 rng(20261223);
  // Gives 0 to n - 1. n must not be 0, since the remainder would be undefined; the walk below
  // checks for empty containers before it calls this.
  auto pick = [&](size_t n) { return size_t(rng() % n); };
  // Replacements chosen to be the wrong type, empty or extreme: 1e300 does not fit a float,
  // 2147483648 is one past the largest 32-bit int, and the last is an edge whose two points
  // coincide.
  const Json values[] = {nullptr, true, 0, -1, 1e300, -1e-300, 2147483648.0, "", "ball", Json::array(), Json::object(),
                         Json::array({1e9, 1e9}), Json::array({0, 0, 0}), Json::array({Json::array({0, 0}), Json::array({0, 0})})};
  auto h = GoodScene();
  int loaded = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // Odd rounds damage the text, which often breaks the JSON itself. Even rounds swap values in
    // the parsed tree, so the result is still well formed and gets past the parser to the checks
    // on keys and types.
    if (round % 2) {
      text = level;
      for (int k = 0; k < 3; ++k) {
        size_t at = pick(text.size());
        switch (pick(3)) {
          // Removes 1 to 8 characters; erase stops at the end of the text if fewer are left.
          case 0: text.erase(at, 1 + pick(8)); break;
          // The literal has 13 characters, so the index covers each of them and not the
          // terminating NUL.
          case 1: text.insert(at, 1, "{}[],:\"0e-.9 "[pick(13)]); break;
          // Copies a piece of up to 39 characters to another place, which can produce repeated
          // keys or unbalanced brackets. substr returns its own string, so inserting into the
          // source does not disturb it.
          default: text.insert(at, text.substr(pick(text.size()), pick(40))); break;
        }
      }
    } else {
      // A fresh copy each round keeps damage from piling up.
      Json j = parsed;
      for (int k = 0; k < 2; ++k) {
        // Walk to a random value and replace it.
        Json* node = &j;
        // Goes one level deeper with a chance of three in four, and stops at a plain value or an
        // empty container. The whole scene can be replaced too, when the first draw is 0.
        while ((node->is_object() || node->is_array()) && !node->empty() && pick(4) != 0) {
          auto it = node->begin();
          // Iterators over an object cannot jump by an offset, so std::advance steps through them;
          // it works for arrays as well.
          std::advance(it, long(pick(node->size())));
          node = &*it;
        }
        *node = values[pick(std::size(values))];
      }
      text = j.dump();
    }
    SCOPED_TRACE(text.substr(0, 400));
    Outcome out = LoadOver(*h, text);
    // The active index tells the two outcomes apart: 1 means the damaged level was accepted, and
    // then it must also survive 30 frames of play.
    if (h->rt().ActiveIndex() == 1) {
      ++loaded;
      h->Frames(30);
      // The next round expects to start from the good scene, as stayed compares against it.
      h->Load(0);
      h->Frames(1);
      ASSERT_EQ(h->rt().ActiveName(), "Good");
    } else {
      // A refusal must be a single error with the old scene intact, the same rule the table of
      // mistakes checks.
      ASSERT_EQ(out.errors.size(), 1u);
      ASSERT_TRUE(out.stayed);
    }
  }
  // Without this, a change that made the loader refuse every mutation would pass while the play
  // branch went untested.
  EXPECT_GT(loaded, 10) << "the mutations left enough files whole to play some";
}

}  // namespace vx::test
