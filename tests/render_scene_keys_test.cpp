// The look keys of scene files: defaults, and a clear error naming the object and the key for every
// mistake.
#include <gtest/gtest.h>

#include "engine/render/Look.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

/// The text of a scene whose one object, "Thing", has these component entries (JSON, comma-separated).
std::string Scene(const std::string& components) {
  // The brackets turn the entries into one JSON array, so the components keep the order they were
  // written in. An entry that is not valid JSON throws here, before ParseScene runs, and not as a
  // FileError.
  return SceneOf("S", Json::array({Obj("Thing", "", Json::parse("[" + components + "]"))})).dump();
}

}  // namespace

TEST(RenderSceneKeys, AModelWithOnlyAColourGetsTheDefaults) {
  Registry r;
  app::RegisterAllTypes(r);
  engine::SceneDesc d = engine::ParseScene(
      Scene(R"({"type": "BoxShape"}, {"type": "Model", "material": {"color": "#ff0000"}})"), "s.json", r);
  // The Model is the second entry, after BoxShape, hence index 1. The cast gives null for a
  // different type, and the ASSERT stops the test before that pointer is read.
  auto* m = dynamic_cast<engine::Model*>(d.objects[0].components[1].get());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->mesh, engine::Model::Mesh::Shapes);
  // Each pair of hex digits is a channel out of 255: ff is 255/255 = 1 and 00 is 0, values a float
  // holds exactly, so plain equality works.
  EXPECT_EQ(m->material.color, glm::vec3(1, 0, 0));
  EXPECT_EQ(m->material.finish, engine::SurfaceMaterial::Finish::Glossy);
  EXPECT_FLOAT_EQ(m->depth, 0.6f);
  EXPECT_EQ(m->framing, engine::Model::Framing::Auto);
  EXPECT_EQ(m->shadowed, engine::Model::Shadowed::Always);
  EXPECT_TRUE(m->casts);
}

TEST(RenderSceneKeys, MistakesNameTheObjectAndTheKey) {
  struct Case {
    const char* entry;
    // Held with its quotes, so a message about "textSize" cannot pass for "size". The key need not
    // occur in the entry: a Camera given only a center must be reported for the height it lacks.
    const char* key;
  } cases[] = {
      {R"({"type": "Model", "mesh": "teapot"})", "\"mesh\""},
      {R"({"type": "Model", "material": {"color": "red"}})", "\"color\""},
      {R"({"type": "Model", "material": {"finish": "shiny"}})", "\"finish\""},
      {R"({"type": "Model", "material": {"glow": 1}})", "\"glow\""},
      {R"({"type": "Model", "material": "gold"})", "\"material\""},
      {R"({"type": "Model", "size": [1, -2, 1], "mesh": "box"})", "\"size\""},
      {R"({"type": "Model", "depth": 0})", "\"depth\""},
      {R"({"type": "Model", "shadowed": "never"})", "\"shadowed\""},
      {R"({"type": "Model", "casts": "no"})", "\"casts\""},
      {R"({"type": "Camera", "fov": 170})", "\"fov\""},
      {R"({"type": "Camera", "center": [0, 0]})", "\"height\""},
      {R"({"type": "Camera", "shift": [0, 2]})", "\"shift\""},
      {R"({"type": "Camera", "wide": {"inset": [600, 400]}})", "\"inset\""},
      {R"({"type": "Camera", "wide": {"sides": -5}})", "\"sides\""},
      {R"({"type": "Camera", "wide": {"shift": [1, 0]}})", "\"shift\""},
      {R"({"type": "Camera", "wide": {"zoom": 2}})", "\"zoom\""},
      {R"({"type": "Light", "direction": [0, 0, 0]})", "\"direction\""},
      {R"({"type": "Light", "direction": [0, 1]})", "\"direction\""},
      {R"({"type": "Light", "shadow": true})", "\"shadow\""},
      {R"({"type": "Text", "wide": {"anchor": "up"}})", "\"anchor\""},
      {R"({"type": "Text", "wide": {"size": 3}})", "\"size\""},
      {R"({"type": "Button", "target": "Thing", "action": "x", "wide": [0, 20]})", "\"wide\""},
      {R"({"type": "Button", "target": "Thing", "action": "x", "wide": {"size": [0, 100]}})", "\"size\""},
      {R"({"type": "Button", "target": "Thing", "action": "x", "wide": {"textSize": 2}})", "\"textSize\""},
      {R"({"type": "Button", "target": "Thing", "action": "x", "wide": {"label": 5}})", "\"label\""},
      {R"({"type": "Button", "target": "Thing", "action": "x", "wide": {"align": "middle"}})", "\"align\""},
      {R"({"type": "Button", "target": "Thing", "action": "x", "wrap": "yes"})", "\"wrap\""},
      {R"({"type": "Panel", "wide": {"size": "big"}})", "\"size\""},
      {R"({"type": "Text", "wide": {"label": "only a button has one"}})", "\"label\""},
  };
  Registry r;
  app::RegisterAllTypes(r);
  for (const Case& c : cases) {
    try {
      engine::ParseScene(Scene(c.entry), "level.json", r);
      // Reached only when the parse returns. ADD_FAILURE records the failure without leaving the
      // test, so the remaining entries are still tried.
      ADD_FAILURE() << "accepted " << c.entry;
    } catch (const engine::FileError& e) {
      std::string what = e.what();
      // EXPECT rather than ASSERT lets one wrong message show each part it lacks: the file name
      // passed to ParseScene, the quoted object name or the key.
      EXPECT_NE(what.find("level.json"), std::string::npos) << what;
      EXPECT_NE(what.find("\"Thing\""), std::string::npos) << what;
      EXPECT_NE(what.find(c.key), std::string::npos) << what;
    }
  }
}

TEST(RenderSceneKeys, EverySkyPresetHasAName) {
  // Looking up each name must give back its own position, so two presets sharing a name would fail
  // here: one lookup cannot return both indices.
  for (size_t i = 0; i < engine::kSkyPresets.size(); ++i)
    EXPECT_EQ(engine::SkyPresetIndex(engine::kSkyPresets[i].name), int(i));
  EXPECT_EQ(engine::SkyPresetIndex("Dusk"), -1) << "names are exact";
  Registry r;
  app::RegisterAllTypes(r);
  try {
    // The object list is empty, so the sky is the one thing left to complain about, and the
    // message has "sky" where the others name an object.
    engine::ParseScene(SceneOf("S", Json::array(), {{"sky", {{"material", "sunset"}}}}).dump(), "level.json", r);
    ADD_FAILURE() << "accepted an unknown sky";
  } catch (const engine::FileError& e) {
    EXPECT_NE(std::string(e.what()).find("level.json: sky: key \"material\": no sky preset \"sunset\""),
              std::string::npos) << e.what();
  }
}

}  // namespace vx::test
