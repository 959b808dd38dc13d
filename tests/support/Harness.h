#pragma once
// Runs the real runtime in-process on the fixed headless clock and keeps the trace in memory.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "engine/Context.h"
#include "engine/Runtime.h"
#include "engine/Settings.h"

namespace vx::test {

using engine::Json;

/// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  /// Writes `text` to `name` inside the folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

class Harness {
 public:
  /// A runtime over `roster`, with settings in `prefsFile` ("" keeps them in memory only).
  explicit Harness(const std::string& roster, const std::string& prefsFile = "");
  /// A roster of the given scenes (built as below), written to a temporary folder (index 0 first).
  static std::unique_ptr<Harness> FromScenes(const std::vector<Json>& scenes, const std::string& prefsFile = "");

  engine::Runtime& rt() { return *runtime_; }
  engine::Context& context() { return *context_; }
  engine::Trace& trace() { return trace_; }
  engine::Settings* prefs() { return prefs_.get(); }

  void Load(int index) { runtime_->RequestLoad(index); }
  /// Runs whole frames of 1/60 s.
  void Frames(long n);
  /// Runs until the game time reaches `t` (the frame starting at `t` has not run yet).
  void RunUntil(double t);

  /// Every recorded event of this kind, in order.
  std::vector<Json> Events(const std::string& kind) const;
  /// The texts of every "log" (or "error") event.
  std::vector<std::string> Texts(const std::string& kind = "log") const;
  const std::vector<Json>& All() const { return events_; }
  /// The first event of `kind` whose fields include all of `match`, or null.
  Json First(const std::string& kind, const Json& match = Json::object()) const;

  /// A live object by name (active or not), or an empty id.
  Id Object(const std::string& name);
  template <class T>
  T* Get(const std::string& objectName) {
    return runtime_->Find<T>(Object(objectName));
  }

 private:
  engine::Trace trace_;
  std::vector<Json> events_;
  std::unique_ptr<engine::Settings> prefs_;
  std::unique_ptr<engine::Context> context_;  // outlives the runtime
  std::unique_ptr<engine::Runtime> runtime_;
  std::unique_ptr<TempDir> dir_;
};

/// The path of a file under tests/.
std::string TestFile(const std::string& relative);
/// The game's own roster.
std::string GameRoster();
// Test scenes are built one way: as JSON values, from a fixture file under tests/scenes/ or from the
// pieces below, and varied by object name, never by an object's place in the file.

/// A fixture scene under tests/scenes/, parsed so a test can vary it; `name` replaces the scene's name.
Json FixtureScene(const std::string& file, const std::string& name = "");
/// A scene of these objects; `extra` adds scene keys (a sky, say).
Json SceneOf(const std::string& name, Json objects = Json::array(), const Json& extra = Json::object());
/// An object entry; `extra` adds object keys (position, children, active...).
Json Obj(const std::string& name, const std::string& tag = "", Json components = Json::array(),
         const Json& extra = Json::object());
/// A component entry: {"type": type} and its keys.
Json Comp(const std::string& type, const Json& keys = Json::object());
/// The object of that name in a scene (or an object), among children too; throws when there is none.
Json& Named(Json& scene, const std::string& name);
/// Writes the scenes and a roster of them (index 0 first) into `dir`; returns the roster's path.
std::string WriteRoster(const TempDir& dir, const std::vector<Json>& scenes);
/// Removes the object of that name (with its children); throws when there is none.
void Remove(Json& scene, const std::string& name);
/// Adds a copy of the object `name` at the top level under another name and position; returns it.
Json& AddCopy(Json& scene, const std::string& name, const std::string& copyName, const Json& position);
/// The whole text of a file.
std::string ReadAll(const std::string& path);

}  // namespace vx::test
