// Generated levels: the same seed makes the same scene on every build, every level has what a level
// needs, the proof refuses what a person could not play, and the run of generated levels keeps its
// progress apart from the saved "Level".
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <set>
#include <sstream>

#include "app/CheckScenes.h"
#include "engine/Paths.h"
#include "engine/SceneFile.h"
#include "engine/endless/Generator.h"
#include "engine/endless/Maker.h"
#include "engine/endless/Prover.h"
#include "engine/endless/Random.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

using namespace engine::endless;

const Parts& GameParts() {
  static const Parts parts = ReadParts(engine::AssetDir() + "/scenes/endless-parts.json");
  return parts;
}

std::string Hex(uint64_t v) {
  char b[20];
  std::snprintf(b, sizeof b, "%016" PRIx64, v);
  return b;
}

/// A headless session as `vexalune --headless` makes it, the trace kept in memory.
struct Play {
  std::vector<Json> events;
  std::unique_ptr<engine::Session> session;

  explicit Play(engine::Options o) {
    o.quiet = true;
    if (o.prefs.empty()) o.prefs.assign(1, '-');
    if (o.date.empty()) o.date = "2026-01-01";
    session = std::make_unique<engine::Session>(o, app::Setup());
    session->trace.SetListener([this](const Json& e) { events.push_back(e); });
  }
  engine::Runtime& rt() { return *session->runtime; }
  void Until(double t) {
    while (rt().Time() + 1e-9 < t) session->Frame(engine::Runtime::kPhysicsStep);
  }
  /// Runs until a scene of that name is active (at most `limit` seconds of game time).
  bool UntilScene(const std::string& name, double limit = 30) {
    while (rt().ActiveName() != name && rt().Time() < limit) session->Frame(engine::Runtime::kPhysicsStep);
    return rt().ActiveName() == name;
  }
  std::vector<Json> Writes(const std::string& key) const {
    std::vector<Json> out;
    for (auto& e : events)
      if (e["event"] == "prefs" && e["key"] == key) out.push_back(e);
    return out;
  }
  /// The script's events from now on, at times counted from now.
  void Script(const std::string& text) {
    double now = rt().Time();
    for (engine::InputEvent e : engine::ParseInput(text, "test")) {
      e.time += now;
      session->input.push_back(e);
    }
  }
  void Press(const std::string& button) {
    engine::InputEvent e;
    e.time = rt().Time();
    e.kind = engine::InputEvent::Kind::Press;
    e.target = button;
    session->input.push_back(e);
  }
};

/// A height under the puzzle and over the red trough's floor.
double OverTrough(Json& scene) { return Named(scene, "Abyss")["components"][0]["points"][1][1].get<double>() + 0.4; }

/// The proof of one level, run to its verdict. The maker seeds the simulated player with the plan's seed.
ProofReport Prove(const std::string& text, const std::string& winKey, ProofRules rules = {}, uint64_t seed = 1) {
  Prover p(app::Setup(), text, winKey, rules, seed);
  while (!p.Work(1 << 16)) {
  }
  return p.Report();
}

}  // namespace

// ------------------------------------------------------------------ the generator

TEST(Generator, TheSameSeedMakesTheSameSceneOnEveryBuild) {
  // The level without its screens (which follow the content), fingerprinted. The web build's Node
  // runner checks the same figures (tests/web/node_replay.py): integer chance and whole centimetres
  // leave nothing to a standard library or a floating-point unit.
  Parts bare{GameParts().look, Json::array(), GameParts().colors};
  struct Case {
    LevelPlan plan;
    const char* hash;
  } cases[] = {
      {EndlessPlan(1, 0), "24ef935df1de1205"},
      {EndlessPlan(7, 2), "a40c4e59914b0504"},
      {EndlessPlan(4, 0), "12cfa71a2834e8eb"},   // the switch and its door
      {EndlessPlan(6, 0), "e53f63bfbe18cd02"},   // a magnet
      {EndlessPlan(8, 0), "0f5969b074210092"},   // two colours
      {EndlessPlan(10, 0), "ea26948b9ef114de"},  // a one-way gate
      {EndlessPlan(11, 0), "4a7a754b9d554c4b"},  // portals
      {EndlessPlan(13, 0), "c078d8b4443b5e93"},  // a gear
      {EndlessPlan(40, 0), "584ac01cee570a89"},
      {DailyPlan("2026-12-24", 0), "383f12724db3aa2e"},
  };
  for (const Case& c : cases) {
    std::string text = Generate(c.plan, bare);
    EXPECT_EQ(Hex(Fnv1a(text)), c.hash) << c.plan.name << ", seed " << c.plan.seed;
    EXPECT_EQ(Generate(c.plan, bare), text) << "made twice, " << c.plan.name << " differs";
  }
  EXPECT_NE(Generate(EndlessPlan(3, 0), bare), Generate(EndlessPlan(3, 1), bare)) << "the next candidate is another level";
  EXPECT_EQ(DailyPlan("2026-12-24", 0).seed, DailyPlan("2026-12-24", 0).seed);
  EXPECT_NE(DailyPlan("2026-12-24", 0).seed, DailyPlan("2026-12-25", 0).seed);
}

TEST(Generator, EveryLevelHoldsWhatALevelNeedsAndLoads) {
  // The scene lint's level rules, and a real load, over a spread of levels and candidates.
  engine::Trace trace;
  trace.SetQuiet(true);
  engine::Runtime rt(trace);
  app::RegisterAllTypes(rt.Types());
  for (int level = 1; level <= 40; level += 3)
    for (int candidate = 0; candidate < 3; ++candidate) {
      LevelPlan plan = EndlessPlan(level, candidate);
      engine::SceneDesc scene;
      ASSERT_NO_THROW(scene = engine::ParseScene(Generate(plan, GameParts()), plan.name, rt.Types()))
          << plan.name << " candidate " << candidate;
      EXPECT_EQ(app::LevelFindings(scene), std::vector<std::string>{}) << plan.name << " candidate " << candidate;
    }
}

TEST(Generator, TheRunStartsPlainMeetsEachElementAloneThenMixesThem) {
  auto has = [](const LevelPlan& plan) {
    std::string text = Generate(plan, GameParts());
    int found = 0;
    if (text.find("\"Switch\"") != std::string::npos && text.find("\"Door\"") != std::string::npos) found |= kSwitch;
    if (text.find("\"Magnet\"") != std::string::npos) found |= kMagnet;
    if (text.find("\"BallColor\"") != std::string::npos && text.find("\"GoalColor\"") != std::string::npos) found |= kColors;
    if (text.find("\"OneWayGate\"") != std::string::npos) found |= kGate;
    if (text.find("\"Portal A\"") != std::string::npos && text.find("\"Portal B\"") != std::string::npos) found |= kPortal;
    if (text.find("\"Gear\"") != std::string::npos) found |= kGear;
    return found;
  };
  struct Case {
    int level, elements;
    bool calm;
  } cases[] = {{1, 0, false}, {3, 0, false}, {4, kSwitch, true}, {5, 0, false}, {6, kMagnet, true}, {8, kColors, true},
               {10, kGate, true}, {11, kPortal, true}, {13, kGear, true}};
  for (const Case& c : cases)
    for (int candidate = 0; candidate < kPlainerAfter; ++candidate) {
      LevelPlan plan = EndlessPlan(c.level, candidate);
      EXPECT_EQ(plan.elements, c.elements) << plan.name << " candidate " << candidate;
      EXPECT_EQ(has(plan), c.elements) << plan.name << " candidate " << candidate << ": the scene has what the plan asks";
      // A teaching level has no red of its own (the trough round it stays).
      if (c.calm) {
        EXPECT_EQ(Generate(plan, GameParts()).find("\"Spikes"), std::string::npos) << plan.name;
        EXPECT_EQ(Generate(plan, GameParts()).find("[0,0,180]"), std::string::npos) << plan.name << ": portals alike";
      }
    }
  // Later, one element or two, and now and then none; every kind shows up.
  int seen = 0, mixed = 0, turned = 0;
  for (int level = 12; level < 60; ++level) {
    LevelPlan plan = EndlessPlan(level, 0);
    EXPECT_EQ(has(plan) & ~plan.elements, 0) << plan.name << ": nothing it did not ask for";
    seen |= plan.elements;
    mixed += (plan.elements & (plan.elements - 1)) != 0;
    turned += Generate(plan, GameParts()).find("[0,0,180]") != std::string::npos;
  }
  EXPECT_EQ(seen, kSwitch | kMagnet | kColors | kGate | kPortal | kGear);
  EXPECT_GT(turned, 0) << "a pair that turns a ball about";
  EXPECT_GT(mixed, 5);
  // After a few refusals the candidates get plainer, then plain: a level's wait stays bounded.
  LevelPlan plainer = EndlessPlan(30, kPlainerAfter), plain = EndlessPlan(30, kPlainAfter);
  EXPECT_TRUE(plainer.calm);
  EXPECT_EQ(plainer.elements & (plainer.elements - 1), 0) << "one element at most";
  EXPECT_EQ(plain.elements, 0);
  EXPECT_EQ(plain.difficulty, 3);
}

TEST(Generator, ALevelCarriesTheRostersCardsOfTheKindsOfPartItHasAndItsLabel) {
  // The roster's cards, by the same ids, so one read in either is read in both.
  struct Kind {
    const char* card;
    std::vector<const char*> marks;  // any of these in the scene text
  } kinds[] = {{"boundary", {"\"Spikes "}},     {"bouncy", {"\"Bouncy\"", "\"Bumper\""}},
               {"ice", {"\"Ice\""}},           {"mill", {"\"Mill\""}},
               {"switch", {"\"Switch\""}},     {"magnet", {"\"Magnet\""}},
               {"colors", {"\"BallColor\""}},  {"gate", {"\"OneWayGate\""}},
               {"portal", {"\"Portal A\""}},   {"gear", {"\"Gear\""}}};
  Parts bare{GameParts().look, Json::array(), GameParts().colors};
  std::set<std::string> everMet;
  for (int level = 1; level <= 60; ++level)
    for (int candidate : {0, kPlainerAfter}) {
      LevelPlan plan = EndlessPlan(level, candidate);
      std::string parts = Generate(plan, bare);
      std::vector<std::string> want;
      for (const Kind& k : kinds)
        if (std::any_of(k.marks.begin(), k.marks.end(), [&](const char* m) { return parts.find(m) != std::string::npos; }))
          want.push_back(k.card);
      Json scene = engine::ParseJson(Generate(plan, GameParts()), plan.name);
      std::vector<std::string> listed, objects;
      std::istringstream ids(Named(scene, "Teach")["components"][0]["cards"].get<std::string>());
      for (std::string id; ids >> id;) listed.push_back(id);
      for (const Json& o : scene["objects"])
        if (o["name"].get<std::string>().rfind("Card ", 0) == 0) objects.push_back(o["name"].get<std::string>().substr(5));
      std::sort(want.begin(), want.end());
      std::sort(listed.begin(), listed.end());
      std::sort(objects.begin(), objects.end());
      EXPECT_EQ(listed, want) << plan.name << " candidate " << candidate;
      EXPECT_EQ(objects, want) << plan.name << " candidate " << candidate << ": the card objects";
      everMet.insert(want.begin(), want.end());
    }
  EXPECT_EQ(everMet.size(), std::size(kinds)) << "every kind comes up in the run";
  // The label and the camera are the roster's too, so a screen lays a generated level out alike.
  Json scene = engine::ParseJson(Generate(EndlessPlan(1, 0), GameParts()), "level");
  ASSERT_TRUE(GameParts().label.is_object() && GameParts().camera.is_object());
  EXPECT_EQ(Named(scene, "CurrentLevel"), GameParts().label);
  EXPECT_EQ(Named(scene, "Camera"), GameParts().camera);
}

TEST(Generator, APartsFileWithoutTheColourLanguageIsAnErrorNamingIt) {
  TempDir dir;
  for (const char* text : {"{\"screens\": []}", "{\"look\": {}, \"screens\": 3}", "[1"}) {
    std::string path = dir.Write("parts.json", text);
    try {
      ReadParts(path);
      ADD_FAILURE() << "accepted " << text;
    } catch (const engine::FileError& e) {
      EXPECT_NE(std::string(e.what()).find("parts.json"), std::string::npos) << e.what();
    }
  }
  // A key the levels take that is not what they need, named in the error.
  struct Wrong {
    const char *text, *key;
  } wrong[] = {{"{\"look\": {}, \"screens\": [], \"colors\": 3}", "\"colors\""},
               {"{\"look\": {}, \"screens\": [], \"label\": \"big\"}", "\"label\""},
               {"{\"look\": {}, \"screens\": [], \"camera\": {\"name\": \"Camera\"}}", "\"camera\""}};
  for (const Wrong& c : wrong) {
    std::string path = dir.Write("parts.json", c.text);
    try {
      ReadParts(path);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const engine::FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
    }
  }
  // A look that lacks a kind of part, or a colour a level asks for: the level is refused, never half made.
  Parts partial{Json{{"goal", Json::object()}}, Json::array()};
  EXPECT_THROW(Generate(EndlessPlan(1, 0), partial), engine::FileError);
  Parts noColors{GameParts().look, Json::array()};
  try {
    Generate(EndlessPlan(8, 0), noColors);
    ADD_FAILURE() << "a level of two colours made without their materials";
  } catch (const engine::FileError& e) {
    EXPECT_NE(std::string(e.what()).find("\"colors\""), std::string::npos) << e.what();
  }
}

// ------------------------------------------------------------------ the proof

TEST(Field, GoesThroughPortalsAndRoundATurningPartsHubButThroughItsArms) {
  auto h = Harness::FromScenes({FixtureScene("menu.json"), FixtureScene("field_ways.json", "Level 1")});
  h->Load(1);
  h->Frames(1);
  engine::endless::FieldHints all = app::Setup().fieldHints, noPortals = all, noTurners = all;
  noPortals.portals = nullptr;
  noTurners.turners = nullptr;
  auto field = [&](const engine::endless::FieldHints& hints) {
    Field f;
    EXPECT_TRUE(BuildField(h->rt(), f, hints));
    return f;
  };
  Field f = field(all), walled = field(noPortals), open = field(noTurners);
  b2Vec2 ball(-1, -1.5f), overHub(1, 0.2f), arm(1.5f, -0.6f);
  EXPECT_GE(walled.At(ball), walled.far) << "the wall parts the halves";
  ASSERT_LT(f.At(ball), f.far) << "through the portal";
  // Up to In's disc, then on from Out's centre, which is at least as far as the straight way down.
  EXPECT_GT(f.At(ball), 1.5f);
  EXPECT_NEAR(f.At(ball), 1.65f + f.At(b2Vec2(1, 1.5f)), 0.3f);
  EXPECT_GT(f.At(overHub), open.At(overHub) + 0.1f) << "round the hub it always covers";
  EXPECT_NEAR(f.At(arm), open.At(arm), 0.06f) << "where an arm only passes, the way stays";
}

TEST(Proof, AGeneratedLevelIsWonByTheSearchAndByThePlayerAndNotByIdling) {
  ProofReport r = Prove(Generate(EndlessPlan(1, 0), GameParts()), "Endless.Level");
  ASSERT_TRUE(r.proved) << r.why;
  EXPECT_GE(r.playerWins, 2);
  EXPECT_FALSE(r.solution.empty());
  // The search's script wins on its own in a plain run of the same scene.
  engine::endless::Run run(app::Setup(), Generate(EndlessPlan(1, 0), GameParts()), "Endless.Level", r.solution);
  run.Until(r.solvedAt + 1);
  EXPECT_TRUE(run.won);
  EXPECT_NEAR(run.winAt, r.solvedAt, 1e-9);
  // And a frame early or late: the win does not hang on a last bit of the physics.
  for (double shift : {-engine::Runtime::kPhysicsStep, engine::Runtime::kPhysicsStep}) {
    std::string moved;
    for (const engine::InputEvent& e : engine::ParseInput(r.solution, "solution")) {
      char b[64];
      double t = std::max(0.0, e.time + shift);
      if (e.kind == engine::InputEvent::Kind::Up) std::snprintf(b, sizeof b, "%.4f up\n", t);
      else std::snprintf(b, sizeof b, "%.4f %s %d\n", t, e.kind == engine::InputEvent::Kind::Down ? "down" : "move", int(e.x));
      moved += b;
    }
    engine::endless::Run shifted(app::Setup(), Generate(EndlessPlan(1, 0), GameParts()), "Endless.Level", moved);
    shifted.Until(r.solvedAt + 1);
    EXPECT_TRUE(shifted.won) << "shifted by " << shift << ":\n" << moved;
  }
}

TEST(Proof, RefusesLevelsThatEndByThemselvesOrCannotBeWon) {
  Json base = engine::ParseJson(Generate(EndlessPlan(1, 0), GameParts()), "level");
  Json& goal = Named(base, "Goal");
  std::vector<double> goalAt = goal["components"][0]["offset"].get<std::vector<double>>();
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    const char* why;
  } cases[] = {
      {"the ball starts over the goal",
       [&](Json& s) { Named(s, "Ball 1")["position"] = {goalAt[0], goalAt[1] + 0.4, 0}; }, "wins itself"},
      {"the ball starts over the red trough", [](Json& s) { Named(s, "Ball 1")["position"] = {0, OverTrough(s), 0}; },
       "is lost"},
      {"the goal is walled in",
       [&](Json& s) {
         Json& walls = Named(s, "Puzzle")["components"];
         walls.push_back({{"type", "BoxShape"}, {"size", {1.6, 0.1}}, {"offset", {goalAt[0], goalAt[1] + 0.3}}});
       },
       "stalled"},
      {"no goal", [](Json& s) { Remove(s, "Goal"); }, "no turning puzzle body with a goal"},
  };
  ProofRules quick;
  quick.longest = 3;
  for (const Case& c : cases) {
    Json scene = base;
    c.change(scene);
    ProofReport r = Prove(scene.dump(), "Endless.Level", quick);
    EXPECT_FALSE(r.proved) << c.what;
    EXPECT_NE(r.why.find(c.why), std::string::npos) << c.what << ": " << r.why;
  }
}

TEST(Proof, IdlingEndsWhenOnlyAMillThatCanReachNoBallStillTurns) {
  // A mill never sleeps; idling may end once every ball sleeps out of its sweep, never while a
  // sleeping ball lies where an arm comes round to it.
  auto withMill = [](Json scene, double dx, double dy) {
    std::vector<double> ball = Named(scene, "Ball 1")["position"].get<std::vector<double>>();
    Named(scene, "Puzzle")["children"].push_back(
        {{"name", "Mill"},
         {"position", {ball[0] + dx, ball[1] + dy, 0}},
         {"components", Json::array({{{"type", "Body"}, {"body", "kinematic"}}, {{"type", "MenuSpin"}, {"speed", 40}},
                                     {{"type", "BoxShape"}, {"size", {0.9, 0.16}}}})}});
    return scene.dump();
  };
  Json base = engine::ParseJson(Generate(EndlessPlan(1, 0), GameParts()), "level");
  ProofRules quick;
  quick.longest = 3;
  // Well under the shelf the ball rests on: the arm never reaches it.
  ProofReport clear = Prove(withMill(base, 0, -1.0), "Endless.Level", quick);
  EXPECT_LT(clear.idleFrames, 2 * 60) << clear.why;
  // Over the ball, the arm lying flat at first: it sleeps in reach, and the arm comes round to it.
  ProofReport reach = Prove(withMill(base, 0, 0.6), "Endless.Level", quick);
  EXPECT_GT(reach.idleFrames, 3 * 60) << reach.why;
  // A generated level with a mill: its proof no longer idles the full minute.
  int level = 5;
  while (level < 60 && Generate(EndlessPlan(level, 0), GameParts()).find("\"Mill\"") == std::string::npos) ++level;
  ASSERT_LT(level, 60) << "no level with a mill";
  LevelPlan plan = EndlessPlan(level, 0);
  ProofRules rules;
  rules.shortest = ShortestWin(plan.difficulty);
  ProofReport r = Prove(Generate(plan, GameParts()), "Endless.Level", rules, plan.seed);
  EXPECT_LT(r.idleFrames, 10 * 60) << plan.name << ": " << r.why;
}

TEST(Proof, ALevelTooQuickForItsPlaceIsRefused) {
  ProofRules rules;
  rules.shortest = 30;
  ProofReport r = Prove(Generate(EndlessPlan(1, 0), GameParts()), "Endless.Level", rules);
  EXPECT_FALSE(r.proved);
  EXPECT_NE(r.why.find("too easy"), std::string::npos) << r.why;
}

TEST(Proof, GoingOnFromAParentRunDecidesAsReplayingFromTheStart) {
  // The search carries one child of each beam state on in its parent's run; a replay of the same
  // script must reach the same state, or the cheap way would prove other levels than the sure one.
  for (LevelPlan plan : {EndlessPlan(4, 0), EndlessPlan(6, 0), EndlessPlan(9, 0), EndlessPlan(14, 1), DailyPlan("2026-12-24", 0)}) {
    ProofRules on, off;
    on.shortest = off.shortest = ShortestWin(plan.difficulty);
    off.continueRuns = false;
    // Replaying costs more frames: a budget neither reaches, so only the decisions are compared.
    on.maxFrames = off.maxFrames = 400000;
    std::string text = Generate(plan, GameParts());
    ProofReport a = Prove(text, WinKey(plan.mode), on, plan.seed), b = Prove(text, WinKey(plan.mode), off, plan.seed);
    EXPECT_EQ(a.why, b.why) << plan.name << " seed " << plan.seed;
    EXPECT_EQ(a.solution, b.solution) << plan.name;
    EXPECT_EQ(a.attempts, b.attempts) << plan.name;
    if (b.why.find("budget") == std::string::npos) {
      EXPECT_LT(a.frames, b.frames) << plan.name << ": " << b.why;
    }
  }
}

TEST(Maker, AFailingCandidateIsSkippedForTheNextSeed) {
  // The first level of the run whose first candidate fails its proof (a level's candidates are
  // fixed by its number, so this is the same level on every run of a build).
  auto proves = [](const LevelPlan& plan) {
    ProofRules rules;
    rules.shortest = ShortestWin(plan.difficulty);
    return Prove(Generate(plan, GameParts()), "Endless.Level", rules, plan.seed).proved;
  };
  int level = 1;
  while (level < 40 && proves(EndlessPlan(level, 0))) ++level;
  ASSERT_LT(level, 40) << "no level's first candidate failed";
  LevelMaker maker(app::Setup(), engine::AssetDir() + "/scenes/endless-parts.json", false);
  LevelMaker::Request r;
  r.level = level;
  maker.Ask(r);
  for (int i = 0; i < 10000 && !maker.Status().ready && !maker.Status().failed; ++i) maker.Pump(1 << 14);
  MakerStatus s = maker.Status();
  ASSERT_TRUE(s.ready) << s.what;
  ASSERT_GE(s.tried, 1);
  EXPECT_EQ(s.seed, EndlessPlan(level, s.tried).seed) << "the offered seed is the first that passed";
  for (int k = 1; k < s.tried; ++k) EXPECT_FALSE(proves(EndlessPlan(level, k))) << "candidate " << k;
  EXPECT_TRUE(proves(EndlessPlan(level, s.tried)));
  EXPECT_EQ(maker.Scene(), Generate(EndlessPlan(level, s.tried), GameParts()));
  // A seed proved before is offered at once.
  r.provedSeed = s.seed;
  r.provedMark = s.mark;
  maker.Ask(r);
  maker.Pump(1);
  EXPECT_TRUE(maker.Status().ready);
  EXPECT_EQ(maker.Scene(), Generate(EndlessPlan(level, s.tried), GameParts()));
}

TEST(Maker, ASeedProvedBeforeBringsBackThatCandidatesLevel) {
  // A candidate's plan is more than its seed: a plainer or a later candidate holds other parts than
  // the first one would with the same seed, and only the one proved may be offered unproved.
  LevelMaker maker(app::Setup(), engine::AssetDir() + "/scenes/endless-parts.json", false);
  auto proved = [](const LevelPlan& plan, bool daily, int level, const std::string& date = "") {
    LevelMaker::Request r{daily, level, uint32_t(plan.seed), date};
    r.provedMark = Mark(plan, GameParts());
    return r;
  };
  for (const LevelPlan& plan : {EndlessPlan(30, 2), EndlessPlan(30, kPlainerAfter), EndlessPlan(30, kPlainAfter)}) {
    maker.Ask(proved(plan, false, 30));
    maker.Pump(1);
    ASSERT_TRUE(maker.Status().ready) << plan.name << " seed " << plan.seed;
    EXPECT_EQ(maker.Status().seed, plan.seed);
    EXPECT_EQ(maker.Status().mark, maker.Asked().provedMark);
    EXPECT_EQ(maker.Scene(), Generate(plan, GameParts())) << plan.name << " seed " << plan.seed;
  }
  // An update that only changes the play screens, the label or the camera keeps every level's mark
  // (no new proof for a returning player); one that changes the level's look does not.
  Parts other = GameParts();
  other.screens = Json::array();
  other.label = nullptr;
  other.camera = nullptr;
  Parts relooked = GameParts();
  relooked.look["body"]["color"] = "#123456";
  for (const LevelPlan& plan : {EndlessPlan(11, 0), DailyPlan("2026-12-24", 0)}) {
    EXPECT_EQ(Mark(plan, other), Mark(plan, GameParts())) << plan.name;
    EXPECT_NE(Mark(plan, relooked), Mark(plan, GameParts())) << plan.name;
  }
  // Not taken on trust: a seed that is none of the level's candidates (an edited setting), one whose
  // level has another fingerprint now (a newer generator), or one saved without its fingerprint.
  LevelMaker::Request stale = proved(EndlessPlan(30, 2), false, 30), unmarked = stale, strange = stale;
  stale.provedMark ^= 1;
  unmarked.provedMark = 0;
  strange.provedSeed = 12345;
  for (const LevelMaker::Request& r : {stale, unmarked, strange}) {
    maker.Ask(r);
    maker.Pump(1);
    EXPECT_FALSE(maker.Status().ready) << "seed " << r.provedSeed << ", mark " << r.provedMark;
  }
}

TEST(Maker, OnAWorkerThreadTheLevelComesWithoutTheFramesWaiting) {
  LevelMaker maker(app::Setup(), engine::AssetDir() + "/scenes/endless-parts.json", true);
  LevelMaker::Request r;
  r.level = 2;
  maker.Ask(r);
  // Asking again drops the first request; the answer is for the second.
  r.level = 3;
  maker.Ask(r);
  for (int i = 0; i < 3000 && !maker.Status().ready && !maker.Status().failed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(maker.Status().ready) << maker.Status().what;
  EXPECT_NE(maker.Scene().find("\"Endless 3\""), std::string::npos);
}

// ------------------------------------------------------------------ the run of generated levels

TEST(EndlessRun, FromTheMenuAWinAdvancesItsOwnKeyNeverLevelAndBringsTheNext) {
  Play p({});
  p.Until(0.2);
  p.Press("Endless");
  ASSERT_TRUE(p.UntilScene("Endless 1")) << "the level is proved and played";
  EXPECT_EQ(p.rt().ActiveIndex(), engine::Runtime::kSideScene);
  ASSERT_EQ(p.Writes("Endless.Seed").size(), 1u) << "the proved seed is kept";
  EXPECT_EQ(p.Writes("Endless.Seed")[0]["value"], int32_t(EndlessPlan(1, 0).seed));

  ProofReport proof = Prove(Generate(EndlessPlan(1, 0), GameParts()), "Endless.Level");
  p.Script(proof.solution);
  double start = p.rt().Time();
  p.Until(start + proof.solvedAt + 0.5);
  ASSERT_EQ(p.Writes("Endless.Level").size(), 1u) << "the win";
  EXPECT_EQ(p.Writes("Endless.Level")[0]["value"], 2);
  double won = p.Writes("Endless.Level")[0]["t"].get<double>();
  EXPECT_TRUE(p.Writes("Level").empty()) << "the roster's progress is untouched";
  EXPECT_TRUE(p.session->settings->ReadInt("Level", 1) == 1);
  ASSERT_TRUE(p.UntilScene("Endless 2", won + 20));
  EXPECT_GE(p.rt().Time(), won + 2.0) << "the confetti's 2 s first";
  EXPECT_TRUE(p.Writes("Level").empty());
}

TEST(EndlessRun, ALossReloadsTheSameLevelAfterASecond) {
  engine::Options o;
  o.sceneText = Generate(EndlessPlan(1, 0), GameParts());
  Json scene = engine::ParseJson(o.sceneText, "level");
  Named(scene, "Ball 1")["position"] = {0, OverTrough(scene), 0};
  o.sceneText = scene.dump();
  Play p(o);
  p.Until(3);
  std::vector<double> loads;
  for (auto& e : p.events)
    if (e["event"] == "scene") loads.push_back(e["t"].get<double>());
  ASSERT_GE(loads.size(), 2u);
  EXPECT_EQ(p.rt().ActiveName(), "Endless 1");
  EXPECT_NEAR(loads[1] - loads[0], 1.0, 0.2) << "the reload comes a second after the touch";
  EXPECT_TRUE(p.Writes("Endless.Level").empty());
  EXPECT_TRUE(p.Writes("Level").empty());
}

TEST(EndlessRun, TheDailyLevelIsTheDatesAndItsWinGoesBackToTheMenu) {
  engine::Options o;
  o.date = "2026-12-24";
  Play p(o);
  p.Until(0.2);
  p.Press("Daily");
  ASSERT_TRUE(p.UntilScene("Daily 2026-12-24", 60));
  std::string text;
  int tried = 0;
  for (; tried < 40; ++tried) {
    LevelPlan plan = DailyPlan("2026-12-24", tried);
    ProofRules rules;
    rules.shortest = ShortestWin(plan.difficulty);
    ProofReport r = Prove(Generate(plan, GameParts()), "Daily.Won", rules, plan.seed);
    if (!r.proved) continue;
    p.Script(r.solution);
    p.Until(p.rt().Time() + r.solvedAt + 0.5);
    break;
  }
  ASSERT_EQ(p.Writes("Daily.Won").size(), 1u);
  EXPECT_EQ(p.Writes("Daily.Won")[0]["value"], 20261224);
  EXPECT_EQ(p.Writes("Daily.2026-12-24").size(), 1u) << "its best time";
  EXPECT_TRUE(p.Writes("Level").empty());
  EXPECT_TRUE(p.Writes("Endless.Level").empty());
  ASSERT_TRUE(p.UntilScene("Menu", p.rt().Time() + 5));
  EXPECT_EQ(p.session->context->runtime.ActiveIndex(), 0);
}

TEST(EndlessRun, AnElementsCardShowsTheFirstTimeAndNotAgainAfterTheRosterShowedIt) {
  TempDir dir;
  engine::Options roster;
  roster.prefs = dir.File("settings.json");
  auto shown = [](Play& p, const std::string& card) {
    engine::Runtime& rt = p.rt();
    Id id = rt.FindByName("Card " + card);
    return id.gen != 0 && rt.ActiveInHierarchy(id);
  };
  {
    roster.start = 5;  // the roster's magnet level
    Play p(roster);
    p.Until(0.1);
    ASSERT_TRUE(shown(p, "magnet")) << p.rt().ActiveName();
    p.Press("Card magnet");
    p.Until(0.2);
    EXPECT_FALSE(shown(p, "magnet"));
  }
  struct Case {
    LevelPlan plan;
    const char* card;
    bool first;
  } cases[] = {
      {EndlessPlan(6, 0), "magnet", false},  // read in the roster
      {EndlessPlan(4, 0), "switch", true},   // never read: shown, and read here
      {EndlessPlan(4, 0), "switch", false},  // so not again
  };
  for (const Case& c : cases) {
    engine::Options o;
    o.prefs = roster.prefs;
    o.sceneText = Generate(c.plan, GameParts());
    Play p(o);
    p.Until(0.1);
    EXPECT_EQ(shown(p, c.card), c.first) << c.plan.name << ", card " << c.card;
    if (c.first) {
      EXPECT_FALSE(p.rt().Paused()) << "a card leaves the level running";
      p.Press(std::string("Card ") + c.card);
      p.Until(0.2);
      EXPECT_EQ(p.session->settings->ReadInt(std::string("Card.") + c.card, 0), 1);
    }
  }
}

TEST(EndlessRun, AGeneratedLevelTeachesTurningUntilThePlayerHasTurned) {
  // A player may start with Endless or the Daily: the hold zones of level 1 show there until the
  // first hold, once in the game's life; a player past level 1 has turned already.
  auto shown = [](Play& p, const std::string& name) {
    Id id = p.rt().FindByName(name);
    return id.gen != 0 && p.rt().ActiveInHierarchy(id);
  };
  TempDir dir;
  struct Case {
    const char* what;
    LevelPlan plan;
    int savedLevel;  // 0: nothing saved
    bool hint;
  } cases[] = {
      {"a new player", EndlessPlan(1, 0), 0, true},
      {"after the first hold", EndlessPlan(2, 0), 0, false},
      {"past the roster's level 1", EndlessPlan(1, 0), 2, false},
  };
  for (const Case& c : cases) {
    engine::Options o;
    o.prefs = dir.File(c.savedLevel ? "past.json" : "new.json");
    if (c.savedLevel) {
      engine::Trace quiet;
      engine::Settings(o.prefs, quiet).WriteInt("Level", c.savedLevel);
    }
    o.sceneText = Generate(c.plan, GameParts());
    Play p(o);
    p.Until(0.1);
    EXPECT_EQ(shown(p, "Hint"), c.hint) << c.what;
    if (!c.hint) continue;
    p.Script("0.0 down 900\n0.3 up\n");
    p.Until(0.3);
    EXPECT_FALSE(shown(p, "Hint")) << "the first hold ends it";
    EXPECT_EQ(p.Writes("Hint.Turn").size(), 1u);
  }

  // An element's card comes first, and the hint after it once the dismissing tap is over; with
  // two colours the hint's line about the green goal is left out.
  engine::Options o;
  o.sceneText = Generate(EndlessPlan(8, 0), GameParts());
  Play p(o);
  p.Until(0.1);
  ASSERT_TRUE(shown(p, "Card colors"));
  EXPECT_FALSE(shown(p, "Hint")) << "under the card";
  EXPECT_EQ(p.rt().FindByName("Hint Goal").gen, 0u);
  p.Script("0.0 down 540\n");
  p.Press("Card colors");
  p.Until(p.rt().Time() + 0.2);
  EXPECT_FALSE(shown(p, "Hint")) << "the finger is still down";
  p.Script("0.0 up\n");
  p.Until(p.rt().Time() + 0.1);
  EXPECT_TRUE(shown(p, "Hint"));
  EXPECT_TRUE(p.Writes("Hint.Turn").empty()) << "the card's tap turned nothing";
}

TEST(EndlessRun, BackOnTheWaitingScreenGoesToTheMenu) {
  Play p({});
  p.Until(0.2);
  p.Press("Endless");
  ASSERT_TRUE(p.UntilScene("Endless"));
  p.rt().PostBack();
  ASSERT_TRUE(p.UntilScene("Menu", p.rt().Time() + 2));
}

}  // namespace vx::test
