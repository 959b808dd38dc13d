#pragma once
// Scene files: JSON, validated completely before anything is built, so a bad file never
// half-builds a scene.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/SceneData.h"
#include "engine/Trace.h"
#include "platform/Registry.h"

namespace vx::engine {

/// A mistake in a scene, roster or settings file; the text names the file, the object and the key.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
/// A file that exists but could not be opened or read (permissions, a folder, a device): nothing is
/// wrong with what it holds, so it must not be treated like a damaged one.
struct UnreadableFile : FileError {
  UnreadableFile(const std::string& what, int errnum) : FileError(what), error(errnum) {}
  int error;
};

struct ObjectDesc {
  std::string name;
  std::string where;  // how errors name it: object "Ball" (objects[2])
  std::string tag;
  bool active = true;
  Transform local;
  int parent = -1;
  std::vector<std::unique_ptr<Component>> components;
  std::vector<const TypeInfo*> types;
  struct RefFix {
    size_t component;
    const FieldInfo* field;
    int target;
  };
  std::vector<RefFix> refs;
};

struct SceneDesc {
  std::string file;
  std::string name;
  std::optional<Material> sky;
  std::vector<ObjectDesc> objects;
  /// Each object's world matrix as the runtime will build it, filled once every object is read.
  std::vector<glm::mat4> world;
  /// Index of the only object with this name, -1 when none, -2 when several.
  int Unique(std::string_view name) const;
};

/// Reads and checks a scene file. Throws FileError.
SceneDesc ReadScene(const std::string& path, const Registry& registry);
SceneDesc ParseScene(const std::string& text, const std::string& fileLabel, const Registry& registry);
/// The same from the text's document as ParseJson gave it: a level loaded many times (a proof's
/// runs) is lexed once.
SceneDesc ParseSceneDocument(const Json& document, const std::string& fileLabel, const Registry& registry);

/// Parses JSON text strictly: a nesting limit, no key twice in one object, nothing after the
/// document (a NUL byte included). Throws FileError naming the file, the line and the key.
Json ParseJson(const std::string& text, const std::string& fileLabel);
/// Reads a whole regular file, refusing ones too large for a scene or settings file. Throws
/// UnreadableFile when it cannot be opened or read, FileError when it is too large.
std::string ReadTextFile(const std::string& path, size_t limit = 16u << 20);

/// The one reader of scene JSON: typed reads of an entry's keys that throw a FileError naming the
/// file, the object and the key, and a check that no unknown key is left. The scene, its objects,
/// the game's editor fields and the engine's components all read through it.
class Keys {
 public:
  Keys(const Json& entry, std::string where) : entry_(entry), where_(std::move(where)) {}
  bool Has(const char* key) const { return entry_.is_object() && entry_.contains(key); }
  bool IsNumber(const char* key) const { return Has(key) && entry_[key].is_number(); }
  float Number(const char* key, float fallback, float min = -1e6f, float max = 1e6f);
  /// A whole number that fits in 32 bits; the key must be there.
  int64_t Whole(const char* key);
  bool Flag(const char* key, bool fallback);
  std::string Text(const char* key, const std::string& fallback, size_t maxLen = 4096);
  /// A text that must be there.
  std::string Required(const char* key, size_t maxLen);
  /// The name of an object of the scene, or nothing for null.
  std::optional<std::string> ObjectName(const char* key);
  /// One of `choices`; returns its index.
  int Choice(const char* key, std::initializer_list<const char*> choices, int fallback);
  glm::vec2 Vec2(const char* key, glm::vec2 fallback);
  /// [x, y, z]; with `allowTwo`, [x, y] keeps the fallback's z.
  glm::vec3 Vec3(const char* key, glm::vec3 fallback, bool allowTwo = false);
  /// The keys of a nested object (an empty one when absent), checked with its own Finish.
  Keys Nested(const char* key);
  /// An array, or null when the key is absent.
  const Json* List(const char* key, const char* expected);
  /// An object of named numbers, in file order.
  std::vector<std::pair<std::string, float>> Numbers(const char* key);
  glm::vec3 Color(const char* key, glm::vec3 fallback);
  std::vector<glm::vec2> Points(const char* key, size_t minCount, size_t maxCount);
  /// Every key of the entry but "type" and "comment", for a reader that looks each up by name.
  std::vector<std::string> Given() const;
  /// Throws for the first key that was never read.
  void Finish() const;
  /// Throws naming the key (none when empty) where this entry is.
  [[noreturn]] void Fail(std::string_view key, const std::string& what) const { FailAt(where_, key, what); }
  [[noreturn]] static void FailAt(const std::string& where, std::string_view key, const std::string& what);
  const std::string& Where() const { return where_; }
  /// Once the entry's name is known, errors name it by that.
  void SetWhere(std::string where) { where_ = std::move(where); }

 private:
  const Json& Get(const char* key);
  const Json& entry_;
  std::string where_;
  std::vector<std::string> read_;
};

/// Engine components that read their keys from the scene file.
class Configurable {
 public:
  virtual ~Configurable() = default;
  virtual void Configure(Keys& keys) = 0;
  /// Checks what spans objects once the whole scene is read (references by name, bodies against
  /// the shapes of other objects); throws FileError.
  virtual void Check(const SceneDesc&, const std::string& /*where*/) const {}
};

}  // namespace vx::engine
