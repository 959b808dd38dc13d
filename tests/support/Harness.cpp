/*
 * Builds a headless runtime whose trace events pile up in memory, and makes the JSON scenes it
 * plays. Scene values come from a fixture or from SceneOf, Obj and Comp, are varied by object name
 * through Named, Remove and AddCopy, then written by WriteRoster beside a roster the runtime
 * opens. A test requests a load, advances the clock with Frames or RunUntil, and queries the
 * recorded events, which accumulate for the harness's whole life.
 */
#include "support/Harness.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>

#include "engine/Paths.h"

namespace vx::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "vx-test-XXXXXX").string();
  // mkdtemp fills in the X's inside `tmpl` itself, so the path is taken only after it succeeds.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overloads keep a failed clean-up from throwing out of the destructor.
  std::error_code ec;
  // Restore write access first, for tests that made the folder read-only.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
  std::string p = File(name);
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

Harness::Harness(const std::string& roster, const std::string& prefsFile) {
  trace_.SetQuiet(true);
  // Set before the runtime exists, so events from its construction are kept too. The lambda holds
  // `this`, so a harness must stay at one address.
  trace_.SetListener([this](const Json& e) { events_.push_back(e); });
  runtime_ = std::make_unique<engine::Runtime>(trace_);
  context_ = std::make_unique<engine::Context>(*runtime_, trace_);
  app::RegisterAllTypes(runtime_->Types());
  prefs_ = std::make_unique<engine::Settings>(prefsFile, trace_);
  runtime_->SetPrefs(prefs_.get());
  if (!roster.empty()) runtime_->OpenRoster(roster);
}

std::unique_ptr<Harness> Harness::FromScenes(const std::vector<Json>& scenes, const std::string& prefsFile) {
  auto dir = std::make_unique<TempDir>();
  auto h = std::make_unique<Harness>(WriteRoster(*dir, scenes), prefsFile);
  // Without this hand-over the folder would be deleted on return, along with the scene files.
  h->dir_ = std::move(dir);
  return h;
}

void Harness::Frames(long n) {
  for (long i = 0; i < n; ++i) runtime_->Frame(engine::Runtime::kPhysicsStep);
}

// The 1e-9 slack absorbs rounding in the clock: at 3.9999999999 a wait for 4 ends without an extra
// frame.
void Harness::RunUntil(double t) {
  while (runtime_->Time() + 1e-9 < t) runtime_->Frame(engine::Runtime::kPhysicsStep);
}

std::vector<Json> Harness::Events(const std::string& kind) const {
  std::vector<Json> out;
  for (auto& e : events_)
    if (e["event"] == kind) out.push_back(e);
  return out;
}

std::vector<std::string> Harness::Texts(const std::string& kind) const {
  std::vector<std::string> out;
  for (auto& e : events_)
    if (e["event"] == kind) out.push_back(e["text"].get<std::string>());
  return out;
}

Json Harness::First(const std::string& kind, const Json& match) const {
  for (auto& e : events_) {
    if (e["event"] != kind) continue;
    bool ok = true;
    // `contains` comes first because operator[] on a const Json must not be given a missing key.
    for (auto& [k, v] : match.items()) ok = ok && e.contains(k) && e[k] == v;
    if (ok) return e;
  }
  // A miss becomes a null Json, so indexing the result by key gives null and a comparison fails
  // without a crash.
  return nullptr;
}

Id Harness::Object(const std::string& name) {
  for (Id id : runtime_->Order())
    if (auto* o = runtime_->Object(id); o && o->name == name) return id;
  return {};
}

std::string TestFile(const std::string& relative) { return std::string(VX_TEST_DIR) + "/" + relative; }
std::string GameRoster() { return engine::DefaultRoster(); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Json FixtureScene(const std::string& file, const std::string& name) {
  Json j = Json::parse(ReadAll(TestFile("scenes/" + file)));
  if (!name.empty()) j["name"] = name;
  return j;
}

Json SceneOf(const std::string& name, Json objects, const Json& extra) {
  Json s = {{"name", name}, {"objects", std::move(objects)}};
  s.update(extra);
  return s;
}

Json Obj(const std::string& name, const std::string& tag, Json components, const Json& extra) {
  Json o = {{"name", name}, {"components", std::move(components)}};
  if (!tag.empty()) o["tag"] = tag;
  o.update(extra);
  return o;
}

Json Comp(const std::string& type, const Json& keys) {
  Json c = {{"type", type}};
  c.update(keys);
  return c;
}

namespace {
Json* Find(Json& list, const std::string& name) {
  if (!list.is_array()) return nullptr;
  for (Json& o : list) {
    if (o.value("name", "") == name) return &o;
    if (o.contains("children"))
      if (Json* found = Find(o["children"], name)) return found;
  }
  return nullptr;
}
}  // namespace

Json& Named(Json& scene, const std::string& name) {
  // An object without children gains a null `children` key here; Find rejects it as no array, and
  // the throw follows.
  Json* found = Find(scene.contains("objects") ? scene["objects"] : scene["children"], name);
  if (!found) throw std::runtime_error("the test scene has no object named \"" + name + "\"");
  return *found;
}

std::string WriteRoster(const TempDir& dir, const std::vector<Json>& scenes) {
  Json list = Json::array();
  for (size_t i = 0; i < scenes.size(); ++i) {
    // Scene text would arrive here as a JSON string and make a scene file that is one string.
    if (!scenes[i].is_object()) throw std::invalid_argument("test scene " + std::to_string(i) + " is not an object");
    std::string name = "scene" + std::to_string(i) + ".json";
    dir.Write(name, scenes[i].dump());
    list.push_back(name);  // roster entries are relative to the roster
  }
  return dir.Write("roster.json", Json{{"scenes", list}}.dump());
}

void Remove(Json& scene, const std::string& name) {
  Json* list = &scene["objects"];
  std::vector<Json*> lists{list};
  // Walks level by level, using `lists` as a queue. The stored pointers stay good because the only
  // erase returns at once.
  for (size_t i = 0; i < lists.size(); ++i)
    for (size_t k = 0; k < lists[i]->size(); ++k) {
      Json& o = (*lists[i])[k];
      if (o.value("name", "") == name) return lists[i]->erase(k);
      if (o.contains("children")) lists.push_back(&o["children"]);
    }
  throw std::runtime_error("the test scene has no object named \"" + name + "\"");
}

Json& AddCopy(Json& scene, const std::string& name, const std::string& copyName, const Json& position) {
  // Copied by value because push_back may move the array's elements and leave a reference
  // dangling. The returned reference lasts only until the next such growth.
  Json copy = Named(scene, name);
  copy["name"] = copyName;
  copy["position"] = position;
  scene["objects"].push_back(std::move(copy));
  return scene["objects"].back();
}

}  // namespace vx::test
