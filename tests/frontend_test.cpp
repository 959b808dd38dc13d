// The front menu, the persistent app objects and the sharing component, run on the real runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/Elements.h"
#include "engine/Paths.h"
#include "engine/SceneFile.h"
#include "engine/SystemServices.h"
#include "frontend/AppInfo.h"
#include "frontend/MenuManager.h"
#include "frontend/ShareAndRate.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

// Reads the shipped menu scene from the asset directory, so a changed object name or default in
// that file shows up in the tests that use it.
Json MenuScene() { return Json::parse(engine::ReadTextFile(engine::AssetDir() + "/scenes/menu.json")); }

/// A roster of the real menu and `levels` empty levels named "L1", "L2", ...
std::vector<Json> MenuAndLevels(int levels, Json menu = MenuScene()) {
  // The menu goes in first and so has build index 0. That puts "L1" at index 1, "L2" at index 2
  // and so on, which lets the tests compare a stored level number directly with the index of the
  // scene it loads.
  std::vector<Json> scenes{std::move(menu)};
  for (int i = 1; i <= levels; ++i) scenes.push_back(SceneOf("L" + std::to_string(i)));
  return scenes;
}

// A button is wired by names alone: `target` is the name of another object in the scene and
// `action` the method to call on it. Both must match exactly what the scene and the component
// provide.
Json Button(const std::string& name, const std::string& target, const std::string& action) {
  return Obj(name, "", Json::array({Comp("Button", {{"target", target}, {"action", action}})}));
}

Json Scene(const std::string& name, const std::vector<Json>& objects) { return SceneOf(name, Json(objects)); }

// The component's LevelText field refers to an object by name, so a scene using this helper also
// needs LevelText(), unless the null reference is what is being tested.
Json MenuManager() { return Obj("MenuManager", "", Json::array({Comp("MenuManager", {{"LevelText", "LevelText"}})})); }
Json LevelText() { return Obj("LevelText", "", Json::array({Comp("Text")})); }
Json Holder(const std::string& name, const Json& component) { return Obj(name, "", Json::array({component})); }

class Frontend : public ::testing::Test {
 protected:
  // gtest calls this once per test, but tests that loop over cases call it again for each case.
  // Otherwise the second case would start with the slots still filled from the first case's
  // runtime.
  void SetUp() override {
    // The class-wide slots outlive a runtime; each test is a fresh run of the app.
    AppInfo::Instance = {};
    Adcontrol::instance = {};
  }
  // Presses by object name, at once and without running a frame. The ASSERT leaves only this
  // helper when the button is missing: the failure is recorded and the calling test carries on.
  void Press(Harness& h, const std::string& button) {
    auto* b = h.Get<engine::Button>(button);
    ASSERT_NE(b, nullptr) << button;
    b->Press(h.rt());
  }
  // Returns the opened links in the order they were recorded since the harness was made, so
  // expectations list them in press order.
  std::vector<std::string> Urls(const Harness& h) {
    std::vector<std::string> out;
    for (auto& e : h.Events("url")) out.push_back(e["url"]);
    return out;
  }
};

}  // namespace

// Follows the saved number from the store to the label and then to the scene that gets loaded.
// Nothing clamps it on the way: 12 gives "Level 12" and index 12, 0 reloads the menu itself, and
// -3 is still shown but refused when loading.
TEST_F(Frontend, MenuShowsAndStartsTheSavedLevelUnchanged) {
  struct Case {
    const char* what;
    std::optional<int32_t> stored;
    const char* text;
    int loads;  // -1: the load is refused and the menu stays
  };
  const Case cases[] = {{"empty store", std::nullopt, "Level 1", 1},
                        {"stored 12", 12, "Level 12", 12},
                        {"stored 0", 0, "Level 0", 0},
                        {"negative", -3, "Level -3", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    TempDir dir;
    // With nothing stored no file is written at all, so the first case runs against a path that
    // does not exist. Twelve levels are built below because the highest stored value, 12, needs a
    // scene at index 12.
    if (c.stored) dir.Write("prefs.json", R"({"Level": )" + std::to_string(*c.stored) + "}");
    auto h = Harness::FromScenes(MenuAndLevels(12), dir.File("prefs.json"));
    h->Load(0);
    h->Frames(2);
    ASSERT_EQ(h->Get<Text>("LevelText")->Get(), c.text);
    // The value read before the first frame is the one used, whatever is written since.
    h->prefs()->WriteInt("Level", 7);
    // The press only asks for the scene; the load is carried out when the next frame runs, hence
    // the frame before the events are read.
    Press(*h, "StartGame");
    h->Frames(1);
    auto scenes = h->Events("scene");
    if (c.loads < 0) {
      // The single scene event is the menu's own first load. A second one would mean the refused
      // load had gone through.
      EXPECT_EQ(scenes.size(), 1u);
      EXPECT_EQ(h->rt().ActiveIndex(), 0);
      ASSERT_FALSE(h->Texts("error").empty());
      EXPECT_NE(h->Texts("error").back().find("build index -3"), std::string::npos);
    } else {
      // The count matters for the stored 0 case: the active index is 0 before and after, so only a
      // second scene event shows that the menu was really loaded again.
      ASSERT_EQ(scenes.size(), 2u);
      EXPECT_EQ(scenes[1]["index"], c.loads);
    }
  }
}

// The MenuManager here has no LevelText set, so its OnStart fails on the null reference. The saved
// level must nevertheless be known by then: pressing StartGame still reaches index 2, the stored
// value, rather than the default level 1.
TEST_F(Frontend, MissingLevelTextStillStartsTheSavedLevel) {
  TempDir dir;
  dir.Write("prefs.json", R"({"Level": 2})");
  auto h = Harness::FromScenes(
      {Scene("Menu", {Holder("MenuManager", Comp("MenuManager")), Button("StartGame", "MenuManager", "StartGame")}),
       Scene("L1", {}), Scene("L2", {})},
      dir.File("prefs.json"));
  h->Load(0);
  h->Frames(1);
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("MenuManager"), std::string::npos);
  EXPECT_NE(errors[0].find("OnStart: null reference"), std::string::npos);
  Press(*h, "StartGame");
  h->Frames(1);
  EXPECT_EQ(h->rt().ActiveIndex(), 2);
}

// Checks the three menu links against AppInfo, first with its defaults, where all three are the
// store page, and then with values set in the scene. Two rating buttons are present on purpose:
// "RateUs" goes through the menu and follows AppInfo, "Rate" goes through the sharing component
// and does not.
TEST_F(Frontend, LinksAndShareComeFromAppInfo) {
  struct Case {
    const char* what;
    Json appInfo;
    std::string more, rate, share;
  };
  std::string page(identity::kStorePage);
  const Case cases[] = {
      {"defaults", Comp("AppInfo"), page, page, page},
      {"editor values",
       Comp("AppInfo", {{"APP_NAME", "Other"},
                        {"MORE_GAME", "https://example.org/more"},
                        {"RATE_US", "market://details?id=org.example.other"},
                        {"SHARE_TEXT", "Play this: https://example.org"}}),
       "https://example.org/more", "market://details?id=org.example.other", "Play this: https://example.org"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    auto h = Harness::FromScenes({Scene("Menu", {Holder("AppInfo", c.appInfo), MenuManager(), LevelText(),
                                                 Button("MoreGame", "MenuManager", "MoreGame"),
                                                 Button("RateUs", "MenuManager", "RateUs"),
                                                 Button("Share", "MenuManager", "Share"),
                                                 Holder("Sharing", Comp("ShareAndRate")),
                                                 Button("Rate", "Sharing", "RateUs")})});
    h->Load(0);
    h->Frames(1);
    Press(*h, "MoreGame");
    Press(*h, "RateUs");
    Press(*h, "Share");
    // The sharing component's rating link is the build's, whatever AppInfo holds.
    Press(*h, "Rate");
    EXPECT_EQ(Urls(*h), (std::vector<std::string>{c.more, c.rate, "market://details?id=" + std::string(identity::kAppId)}));
    auto shares = h->Events("share");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0]["text"], c.share);
    // The menu shares bare text. Subject and title stay empty here, unlike the share made by
    // ShareAndRate, which fills in both.
    EXPECT_EQ(shares[0]["subject"], "");
    EXPECT_EQ(shares[0]["title"], "");
    EXPECT_TRUE(h->Texts("error").empty());
  }
}

// The first AppInfo and Adcontrol outlive their scene and keep the class-wide slots; the ones in
// the next scene must go away without leaving any of their values behind.
TEST_F(Frontend, AnAppInfoInALaterSceneRemovesItselfWithItsValues) {
  auto h = Harness::FromScenes(
      {Scene("Menu", {Holder("AppInfo", Comp("AppInfo", {{"MORE_GAME", "https://first.example/"}})),
                      Holder("Adcontrol", Comp("Adcontrol"))}),
       Scene("Level", {Holder("AppInfo 2", Comp("AppInfo", {{"MORE_GAME", "https://second.example/"},
                                                            {"APP_NAME", "Second"},
                                                            {"SHARE_TEXT", "second"}})),
                       Holder("Adcontrol 2", Comp("Adcontrol")), MenuManager(), LevelText(),
                       Button("MoreGame", "MenuManager", "MoreGame")})});
  h->Load(0);
  h->Frames(1);
  // These references are kept to compare identity after the second load. Checking only that the
  // slots are filled would also pass if the newcomers had taken them over.
  Ref<AppInfo> first = AppInfo::Instance;
  Ref<Adcontrol> firstAd = Adcontrol::instance;
  ASSERT_TRUE(first);
  ASSERT_TRUE(firstAd);
  h->Load(1);
  h->Frames(2);
  EXPECT_TRUE(AppInfo::Instance == first);
  EXPECT_TRUE(Adcontrol::instance == firstAd);
  // Looking an object up by name gives generation 0 when it is gone, so these four lines tell the
  // removed duplicates from the surviving originals.
  EXPECT_EQ(h->Object("AppInfo 2").gen, 0u);
  EXPECT_EQ(h->Object("Adcontrol 2").gen, 0u);
  EXPECT_NE(h->Object("AppInfo").gen, 0u);
  EXPECT_NE(h->Object("Adcontrol").gen, 0u);
  // The first AppInfo set only MORE_GAME, so its name and share text must still be the defaults.
  // "Second" or "second" here would mean the duplicate had copied its fields over before being
  // removed.
  EXPECT_EQ(AppInfo::Instance->APP_NAME, "Vexalune");
  EXPECT_EQ(AppInfo::Instance->SHARE_TEXT, identity::kStorePage);
  // This MenuManager belongs to the second scene, yet it opens the first scene's link, because it
  // reads the surviving instance and not the AppInfo placed beside it.
  Press(*h, "MoreGame");
  EXPECT_EQ(Urls(*h), std::vector<std::string>{"https://first.example/"});
}

// Each of the three presses must fail with its own error naming AppInfo, and one failure must not
// keep the next button from working.
TEST_F(Frontend, ButtonsWithoutAnAppInfoStopBeforeOpeningAnything) {
  auto h = Harness::FromScenes({Scene("Menu", {MenuManager(), LevelText(), Button("MoreGame", "MenuManager", "MoreGame"),
                                               Button("RateUs", "MenuManager", "RateUs"),
                                               Button("Share", "MenuManager", "Share")})});
  h->Load(0);
  h->Frames(1);
  for (const char* b : {"MoreGame", "RateUs", "Share"}) Press(*h, b);
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), 3u);
  for (auto& e : errors) {
    EXPECT_NE(e.find("null reference"), std::string::npos) << e;
    EXPECT_NE(e.find("AppInfo"), std::string::npos) << e;
  }
  EXPECT_TRUE(h->Events("url").empty());
  EXPECT_TRUE(h->Events("share").empty());
  // No warning either: the missing AppInfo has to stop the share before its text is looked at,
  // while an empty text is the case that warns.
  EXPECT_TRUE(h->Events("warning").empty());
}

// An empty text is handled as a warning, not an error, and no share event is recorded.
TEST_F(Frontend, AnEmptyShareTextOnlyWarns) {
  auto h = Harness::FromScenes({Scene(
      "Menu", {Holder("AppInfo", Comp("AppInfo", {{"SHARE_TEXT", ""}})), MenuManager(), LevelText(),
               Button("Share", "MenuManager", "Share")})});
  h->Load(0);
  h->Frames(1);
  Press(*h, "Share");
  EXPECT_TRUE(h->Events("share").empty());
  auto warnings = h->Texts("warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("nothing to share"), std::string::npos);
}

namespace {

// The exact bridge log expected from one share task. Objects appear as "#n", and the setters
// return the intent they were called on, so its number repeats. The whole list is compared, so a
// reordered or additional call fails the test.
std::vector<std::string> ShareTaskCalls(int intent, int activity, int chooser) {
  auto n = [](int k) { return "#" + std::to_string(k); };
  std::string page(identity::kStorePage);
  return {
      "class android.content.Intent",
      "new android.content.Intent() -> " + n(intent),
      "static text android.content.Intent.ACTION_SEND -> \"android.intent.action.SEND\"",
      n(intent) + ".setAction(\"android.intent.action.SEND\") -> " + n(intent),
      n(intent) + ".setType(\"text/plain\") -> " + n(intent),
      "static text android.content.Intent.EXTRA_SUBJECT -> \"android.intent.extra.SUBJECT\"",
      n(intent) + ".putExtra(\"android.intent.extra.SUBJECT\", \"Install this amazing Game\") -> " + n(intent),
      "static text android.content.Intent.EXTRA_TEXT -> \"android.intent.extra.TEXT\"",
      n(intent) + ".putExtra(\"android.intent.extra.TEXT\", \"" + page + "\") -> " + n(intent),
      "class org.vexalune.engine.PlayerActivity",
      "static object org.vexalune.engine.PlayerActivity.currentActivity -> " + n(activity),
      "static android.content.Intent.createChooser(" + n(intent) + ", \"Share Via\") -> " + n(chooser),
      n(activity) + ".startActivity(" + n(chooser) + ")",
  };
}

}  // namespace

// The press only queues a task; the bridge calls and the share event come when the frame runs. The
// handles count up as objects first appear: intent 1, activity 2, chooser 3.
TEST_F(Frontend, ShareAndRateBuildsTheShareIntentAtTheEndOfTheFrame) {
  auto h = Harness::FromScenes({Scene(
      "Any", {Holder("Sharing", Comp("ShareAndRate")), Button("Share", "Sharing", "OnAndroidTextSharingClick"), Button("Rate", "Sharing", "RateUs"),
              Button("iOS", "Sharing", "OniOSTextSharingClick")})});
  engine::SystemServices& services = h->context().services;  // records; opens nothing
  h->Load(0);
  h->Frames(1);
  Press(*h, "Share");
  // Nothing happens in the press itself.
  EXPECT_TRUE(services.bridgeCalls.empty());
  EXPECT_EQ(h->rt().PendingTasks(), 1u);
  h->Frames(1);
  EXPECT_EQ(services.bridgeCalls, ShareTaskCalls(1, 2, 3));
  EXPECT_EQ(h->rt().PendingTasks(), 0u);
  auto shares = h->Events("share");
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0]["title"], "Share Via");
  EXPECT_EQ(shares[0]["subject"], "Install this amazing Game");
  EXPECT_EQ(shares[0]["text"], identity::kStorePage);

  // Two presses: two independent tasks, two choosers.
  services.bridgeCalls.clear();
  Press(*h, "Share");
  Press(*h, "Share");
  EXPECT_EQ(h->rt().PendingTasks(), 2u);
  h->Frames(1);
  // Numbering goes on from the first share, as clearing the log does not reset it. The activity is
  // the same object and keeps 2, while each task makes its own intent and chooser: 4 and 5, then 6
  // and 7. The second list follows the first whole, so the tasks must not interleave.
  std::vector<std::string> both = ShareTaskCalls(4, 2, 5);
  auto second = ShareTaskCalls(6, 2, 7);
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(services.bridgeCalls, both);
  // Only the bridge log was cleared, so the event count still includes the first share: 1 + 2 = 3.
  EXPECT_EQ(h->Events("share").size(), 3u);

  // The rating link is fixed by the build; the iOS button does nothing.
  Press(*h, "Rate");
  Press(*h, "iOS");
  h->Frames(1);
  EXPECT_EQ(Urls(*h), std::vector<std::string>{"market://details?id=" + std::string(identity::kAppId)});
  EXPECT_TRUE(h->Texts("error").empty());
}

// A queued share belongs to the component that started it. When the scene changes before the end
// of the frame, the component goes and the task with it.
TEST_F(Frontend, ShareTaskEndsWithItsComponent) {
  auto h = Harness::FromScenes({Scene("A", {Holder("Sharing", Comp("ShareAndRate")),
                                            Button("Share", "Sharing", "OnAndroidTextSharingClick")}),
                                Scene("B", {})});
  engine::SystemServices& services = h->context().services;
  h->Load(0);
  h->Frames(1);
  Press(*h, "Share");
  h->Load(1);  // carried out at the start of the next frame, before the task's end-of-frame wait
  h->Frames(1);
  // Even the first bridge call, the class lookup, must be absent: the task is dropped before it
  // starts, not cut off halfway.
  EXPECT_TRUE(services.bridgeCalls.empty());
  EXPECT_TRUE(h->Events("share").empty());
}

// Runs the built program as a separate process with scripted input and checks the trace it writes.
// StartGame comes last because it leaves the menu the other buttons belong to, and at 1.0 it
// leaves half a second for the load before the run ends at 1.5.
TEST_F(Frontend, HeadlessMenuRecordsLinksAndSharesAndStartsTheLevel) {
  TempDir dir;
  std::string script = dir.Write("input.txt",
                                 "0.5 press MoreGame\n0.6 press RateUs\n0.7 press Share\n1.0 press StartGame\n");
  std::string trace = dir.File("trace.jsonl");
  std::string cmd = std::string(VX_BINARY) + " --headless --quiet --seconds 1.5 --prefs - --input " + script +
                    " --trace " + trace + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(trace);
  std::vector<Json> events;
  // The trace holds one JSON object per line, so each line is parsed by itself.
  for (std::string line; std::getline(in, line);) events.push_back(Json::parse(line));
  std::vector<std::string> seen;
  for (auto& e : events) {
    // Links, shares and scene loads go into one list, so the checks below cover their order across
    // kinds as well as their content. Errors are reported without stopping, so that all of them
    // show up in the test output.
    if (e["event"] == "url") seen.push_back("url " + e["url"].get<std::string>());
    if (e["event"] == "share") seen.push_back("share " + e.dump());
    if (e["event"] == "scene") seen.push_back("scene " + std::to_string(e["index"].get<int>()));
    if (e["event"] == "error") ADD_FAILURE() << e.dump();
  }
  std::string page(identity::kStorePage);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], "scene 0");
  EXPECT_EQ(seen[1], "url " + page);
  EXPECT_EQ(seen[2], "url " + page);
  // Only part of the event is matched, which leaves room for other fields, but title, subject and
  // text must stand next to each other in this order.
  EXPECT_NE(seen[3].find(R"("title":"","subject":"","text":")" + page + "\""), std::string::npos) << seen[3];
  EXPECT_EQ(seen[4], "scene 1");
  ASSERT_FALSE(events.empty());
  // The closing event shows that the run got to its regular end and that the trace was written out
  // to the last line.
  EXPECT_EQ(events.back()["event"], "end");
}

}  // namespace vx::test
