/*
 * Turns the JSON text of a scene into a checked SceneDesc, or throws an error whose message leads
 * back to the place at fault. Text goes from ReadTextFile through ParseJson to ParseSceneDocument,
 * where SceneReader flattens the object tree into one list and makes the components. World
 * matrices are computed once that list is complete, then references between objects are resolved
 * by name and the components run their own checks. Each JSON object is read through a Keys, which
 * records the names asked for, so Finish has to come after the last read: it refuses what nobody
 * asked for.
 */
#include "engine/SceneFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/SceneData.h"
#include "engine/view/Sky.h"

namespace vx::engine {

namespace {

// Counted in JSON levels, not in objects: a child costs two, its "children" array and itself.
// Objects and Object call each other once per generation, so this limit also bounds their
// recursion.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxObjects = 20000;
constexpr size_t kMaxNameLength = 256;

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A reference to another object by name, kept until the whole scene is read because the target may
// come later in the file. It holds indices, not pointers, since the object and ref lists still
// grow and may move their elements.
struct PendingRef {
  size_t object;
  size_t fix;  // its entry in the object's refs
  std::string name;
  std::string where;
  std::string key;
};

// Reads one scene into `out`. The calls must come in the order Objects, Place, Resolve: Place
// needs the full list, and the checks run by Resolve receive a description with its matrices and
// targets filled in. The file label, registry and description are held by reference and must
// outlive the reader.
class SceneReader {
 public:
  SceneReader(const std::string& file, const Registry& registry, SceneDesc& out)
      : file_(file), registry_(registry), out_(out) {}

  // Builds the path shown in errors as it descends: the first child of the third top object is
  // "objects[2].children[0]". `parent` is an index into the flat list, -1 at the top.
  void Objects(const Json& list, int parent, const std::string& path) {
    for (size_t i = 0; i < list.size(); ++i) {
      std::string at = (path.empty() ? "objects[" : path + ".children[") + std::to_string(i) + "]";
      Object(list[i], parent, at);
    }
  }

  /// Every object's world matrix as the runtime will build it, refusing one that lands where
  /// nothing can be placed.
  void Place() {
    out_.world.resize(out_.objects.size());
    for (size_t i = 0; i < out_.objects.size(); ++i) {
      const ObjectDesc& od = out_.objects[i];
      // Object appends a parent before reading its children, so the parent's matrix is already in
      // `world` when the child needs it.
      glm::mat4 m = od.parent >= 0 ? out_.world[size_t(od.parent)] * LocalMatrix(od.local) : LocalMatrix(od.local);
      bool finite = true;
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) finite = finite && std::isfinite(m[c][r]);
      // The finite test has to stand apart from the range tests: a comparison with NaN is false,
      // so NaN would pass those.
      if (!finite || std::abs(m[3][0]) > 1e7f || std::abs(m[3][1]) > 1e7f || std::abs(m[3][2]) > 1e7f)
        Keys::FailAt(file_ + ": " + od.where, "position",
                     "with its parents' transforms the object lands out of range (more than 10000 km out, or not a number)");
      out_.world[i] = m;
    }
  }

  // Fills in the target of each reference, then runs the components' checks. All references come
  // first, so a check may follow any target in the description.
  void Resolve() {
    for (auto& r : refs_) {
      auto fail = [&](const std::string& what) { Keys::FailAt(file_ + ": " + r.where, r.key, what); };
      // The negative results of Unique are refused here, before the target is used as an index;
      // `fail` ends in a throw, so nothing below runs with one.
      int target = out_.Unique(r.name);
      if (target == -1) fail("names no object " + Quote(r.name) + " in this scene");
      if (target == -2) fail("names " + Quote(r.name) + ", which several objects share");
      ObjectDesc::RefFix& fix = out_.objects[r.object].refs[r.fix];
      bool carries = false;
      // One component of the target that the field accepts is enough; which one it is does not get
      // recorded, only the object.
      for (auto& c : out_.objects[size_t(target)].components) carries = carries || fix.field->accepts(c.get());
      if (!carries) fail("object " + Quote(r.name) + " has no " + fix.field->refKind);
      fix.target = target;
    }
    // The pointers in `checks_` stay good although the components were moved into their objects:
    // moving a unique_ptr leaves what it points to in place.
    for (auto& [cfg, where] : checks_) cfg->Check(out_, where);
  }

 private:
  // Appends the object to the flat list, then its components, then its subtree, which gives the
  // order "parents before children". Its own keys are finished first, so a misspelled key of the
  // object is reported before anything wrong inside its components or children.
  void Object(const Json& j, int parent, const std::string& at) {
    Keys keys(j, file_ + ": object at " + at);
    if (!j.is_object()) keys.Fail("", "expected an object");
    // Tested before the append: object number 20000 is accepted, the next one refused.
    if (out_.objects.size() >= kMaxObjects) keys.Fail("", "more than " + std::to_string(kMaxObjects) + " objects");
    ObjectDesc od;
    od.name = keys.Required("name", kMaxNameLength);
    od.where = "object " + Quote(od.name) + " (" + at + ")";
    // Until the name is known errors give only the path; from here on they give the name too.
    keys.SetWhere(file_ + ": " + od.where);
    od.tag = keys.Text("tag", "", kMaxNameLength);
    od.active = keys.Flag("active", true);
    od.local.position = keys.Vec3("position", glm::vec3(0), true);
    // A single number turns about z, or scales evenly.
    glm::vec3 euler = keys.IsNumber("rotation") ? glm::vec3(0, 0, keys.Number("rotation", 0))
                                                : keys.Vec3("rotation", glm::vec3(0), true);
    // The file gives degrees, the quaternion takes radians. "rotation": 90 becomes (0, 0, 90), a
    // quarter turn about z.
    od.local.rotation = glm::quat(glm::radians(euler));
    od.local.scale = keys.IsNumber("scale") ? glm::vec3(keys.Number("scale", 1)) : keys.Vec3("scale", glm::vec3(1), true);
    const Json* comps = keys.List("components", "expected an array");
    const Json* children = keys.List("children", "expected an array of objects");
    keys.Finish();
    od.parent = parent;
    size_t index = out_.objects.size();
    // Copied because `od` is moved away on the next line and the components still need the text.
    // Later code goes by `index`, as a reference into the list would dangle once a child makes it
    // grow.
    std::string where = od.where;
    out_.objects.push_back(std::move(od));
    if (comps)
      for (size_t k = 0; k < comps->size(); ++k) Component((*comps)[k], index, where + " component " + std::to_string(k));
    if (children) Objects(*children, int(index), at);
  }

  // Makes one component and fills it in one of two ways: a Configurable reads its own keys, any
  // other type has each given key matched to an editor field. Either way Finish then refuses keys
  // that were not read.
  void Component(const Json& j, size_t object, const std::string& where) {
    Keys keys(j, file_ + ": " + where);
    if (!j.is_object()) keys.Fail("", "expected an object with a \"type\"");
    std::string typeName = keys.Required("type", kMaxNameLength);
    const TypeInfo* type = registry_.Find(typeName);
    if (!type) keys.Fail("type", "no component type " + Quote(typeName));
    keys.SetWhere(file_ + ": " + where + " (" + typeName + ")");
    std::unique_ptr<vx::Component> c = type->make();
    if (auto* cfg = dynamic_cast<Configurable*>(c.get())) {
      cfg->Configure(keys);
      // The check waits until Resolve, because it may look at objects that have not been read yet.
      checks_.emplace_back(cfg, keys.Where());
    } else {
      for (const std::string& key : keys.Given()) {
        // Only keys present in the file are visited, so a field left out keeps the value the
        // component was constructed with.
        const FieldInfo* f = type->Field(key);
        if (!f) keys.Fail(key, typeName + " has no editor field of that name");
        Field(*f, keys, *c, object, where + " (" + typeName + ")", key);
      }
    }
    keys.Finish();
    ObjectDesc& od = out_.objects[object];
    // `components` and `types` grow together: the same index in both means the same component.
    od.components.push_back(std::move(c));
    od.types.push_back(type);
  }

  /// An editor field of a game component, by its kind.
  void Field(const FieldInfo& f, Keys& keys, vx::Component& c, size_t object, const std::string& where,
             const std::string& key) {
    const char* k = key.c_str();
    switch (f.kind) {
      case FieldKind::Float:
        // The bounds lie just inside the range of a float, so the narrowing in Number cannot
        // overflow.
        f.setNumber(c, keys.Number(k, 0, -3.4e38f, 3.4e38f));
        break;
      case FieldKind::Int:
        f.setNumber(c, double(keys.Whole(k)));
        break;
      case FieldKind::Bool:
        f.setBool(c, keys.Flag(k, false));
        break;
      case FieldKind::Text:
        f.setText(c, keys.Text(k, "", 65536));
        break;
      case FieldKind::ComponentRef:
        // A null name records no reference and leaves the field as constructed.
        if (std::optional<std::string> name = keys.ObjectName(k)) {
          ObjectDesc& od = out_.objects[object];
          // The component is appended only after its fields are read, so the current count is the
          // index it will get. The field's address is kept for Resolve, so the type's field list
          // must not move meanwhile.
          od.refs.push_back({od.components.size(), &f, -1});
          refs_.push_back({object, od.refs.size() - 1, std::move(*name), where, key});
        }
        break;
    }
  }

  const std::string& file_;
  const Registry& registry_;
  SceneDesc& out_;
  std::vector<PendingRef> refs_;
  std::vector<std::pair<const Configurable*, std::string>> checks_;
};

}  // namespace

// The index of the one object with this name, -1 for none, -2 for several. With objects A, B, A:
// "B" gives 1 and "A" gives -2.
int SceneDesc::Unique(std::string_view n) const {
  int found = -1;
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].name == n) {
      if (found >= 0) return -2;
      found = int(i);
    }
  return found;
}

// Reads a whole regular file of at most `limit` bytes. The limit is tested against the reported
// size, and again against the bytes that really arrive.
std::string ReadTextFile(const std::string& path, size_t limit) {
  // Opened once, without waiting (a pipe or a device would block), and checked as opened: a check by
  // name followed by an open by name can be raced into reading something else.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Saved at once: building the message may itself change errno.
    int e = errno;
    throw UnreadableFile(path + ": cannot be read (" + std::strerror(e) + ")", e);
  }
  // Closes the descriptor on every way out, the throws included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    throw UnreadableFile(path + ": cannot be read (" + std::strerror(e) + ")", e);
  }
  // A directory opens for reading without an error, so it has to be refused here. No system call
  // failed, hence the fixed code.
  if (!S_ISREG(st.st_mode)) throw UnreadableFile(path + ": is not a regular file", EINVAL);
  auto tooLarge = [&] { return FileError(path + ": larger than " + std::to_string(limit >> 10) + " KiB"); };
  if (uint64_t(st.st_size) > limit) throw tooLarge();
  // The size is only a hint: the file may grow while it is read.
  std::string text(size_t(st.st_size) + 1, '\0');
  // The buffer has one byte more than the reported size, so an unchanged file needs no growth: for
  // 10 bytes, the first read can take all 10 and the next, with one byte free, returns 0 for the
  // end.
  size_t got = 0;
  for (;;) {
    // Must come before the read: a read into no space returns 0 and would pass for the end of the
    // file. Growth stops at limit + 1, the one extra byte that proves the file too large. With a
    // limit of 100, a full buffer of 61 grows to 101, not 122.
    if (got == text.size()) {
      if (text.size() > limit) throw tooLarge();
      text.resize(std::min(text.size() * 2, limit + 1));
    }
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      throw UnreadableFile(path + ": cannot be read (" + std::strerror(e) + ")", e);
    }
    if (n == 0) break;
    got += size_t(n);
  }
  if (got > limit) throw tooLarge();
  text.resize(got);
  return text;
}

namespace {

/// Where the `n`-th object key (from 1) of a document that parsed up to it begins.
size_t KeyOffset(const std::string& text, size_t n) {
  // A string counts as a key when a colon follows it, blanks aside. In {"a": "b", "c": 1} the
  // second key is found at offset 11; "b" is passed over because a comma follows. A backslash
  // skips the next character, so an escaped quote does not end a string.
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    size_t start = i;
    for (++i; i < text.size() && text[i] != '"'; ++i)
      if (text[i] == '\\') ++i;
    size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
    if (j < text.size() && text[j] == ':' && ++seen == n) return start;
  }
  return std::string::npos;
}

}  // namespace

// Parses with rules stricter than the parser's own: no NUL bytes, no repeated keys, limited
// nesting. Errors are rethrown as FileError with line and column where a position can be had.
Json ParseJson(const std::string& text, const std::string& fileLabel) {
  // Deep nesting parses, but copying or printing such a document recurses until the stack ends.
  auto where = [&](size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
      if (text[i] == '\n') ++line, col = 1;
      else ++col;
    }
    return fileLabel + ": line " + std::to_string(line) + ", column " + std::to_string(col);
  };
  // The parser stops at a NUL byte as if the text ended there, and no JSON text may hold one.
  if (size_t nul = text.find('\0'); nul != std::string::npos)
    throw FileError(where(nul + 1) + ": malformed JSON: a NUL byte (nothing may follow the document)");
  // The parser keeps the last of two equal keys; a file that says two things means neither.
  std::vector<std::set<std::string>> keys;
  // Counts the keys of the whole document in text order, as KeyOffset does, because the callback
  // is told no position.
  size_t keyCount = 0;
  auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth > kMaxDepth) throw FileError(fileLabel + ": nested deeper than " + std::to_string(kMaxDepth) + " levels");
    switch (event) {
      case Json::parse_event_t::object_start:
        // One set per open object, the innermost last, so the same key may appear in different
        // objects.
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key: {
        ++keyCount;
        const std::string& k = parsed.get_ref<const std::string&>();
        if (!keys.empty() && !keys.back().insert(k).second)
          throw FileError(where(KeyOffset(text, keyCount) + 1) + ": key " + Quote(k) +
                          ": appears twice in the same object");
        break;
      }
      default:
        break;
    }
    // False would make the parser drop the value.
    return true;
  };
  try {
    return Json::parse(text, check);
  } catch (const Json::parse_error& e) {
    std::string what = e.what();
    // Keep the parser's own reason, without its "[json.exception...] parse error at ..." prefix.
    if (auto p = what.find(": syntax error"); p != std::string::npos) what = what.substr(p + 2);
    else if (auto q = what.rfind(": "); q != std::string::npos) what = what.substr(q + 2);
    throw FileError(where(e.byte) + ": malformed JSON: " + what);
  } catch (const Json::exception& e) {
    // A number too large for a double ("1e400") is reported as out of range, without a position;
    // find the token it names so the error still points at the line.
    std::string what = e.what();
    if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
    // The message quotes the number, and its first occurrence in the text is taken as the place.
    // In {"x": 1e400} that is offset 6, reported as column 7. Without a match only the file is
    // named.
    size_t at = std::string::npos;
    if (auto q = what.find('\''); q != std::string::npos)
      if (auto r = what.find('\'', q + 1); r != std::string::npos) at = text.find(what.substr(q + 1, r - q - 1));
    throw FileError((at == std::string::npos ? fileLabel : where(at + 1)) + ": malformed JSON: " + what);
  }
}

SceneDesc ParseScene(const std::string& text, const std::string& file, const Registry& registry) {
  return ParseSceneDocument(ParseJson(text, file), file, registry);
}

// Takes a document already parsed. The refusal of repeated keys and the depth limit are
// ParseJson's work and are not repeated here, so the document should come from it.
SceneDesc ParseSceneDocument(const Json& j, const std::string& file, const Registry& registry) {
  Keys keys(j, file + ": scene");
  if (!j.is_object()) keys.Fail("", "expected an object with \"name\" and \"objects\"");
  SceneDesc desc;
  desc.file = file;
  desc.name = keys.Required("name", kMaxNameLength);
  if (keys.Has("sky")) {
    Keys sky = keys.Nested("sky");
    sky.SetWhere(file + ": sky");
    Material m;
    m.name = sky.Required("material", kMaxNameLength);
    if (SkyPresetIndex(m.name) < 0) {
      std::string names;
      for (const SkyPreset& p : kSkyPresets) names += (names.empty() ? "\"" : ", \"") + std::string(p.name) + "\"";
      sky.Fail("material", "no sky preset " + Quote(m.name) + " (the presets: " + names + ")");
    }
    m.floats = sky.Numbers("properties");
    sky.Finish();
    desc.sky = std::move(m);
  }
  // Asked first because List answers an absent key with null, and the result is dereferenced
  // below.
  if (!keys.Has("objects")) keys.Fail("objects", "missing");
  const Json* objects = keys.List("objects", "expected an array of objects");
  keys.Finish();
  SceneReader reader(file, registry, desc);
  reader.Objects(*objects, -1, "");
  reader.Place();
  // Components check what spans objects last, each its own part (references, bodies and shapes).
  reader.Resolve();
  return desc;
}

SceneDesc ReadScene(const std::string& path, const Registry& registry) {
  return ParseScene(ReadTextFile(path), path, registry);
}

// ---------------------------------------------------------------- Keys

const Json& Keys::Get(const char* key) {
  // Recording the name here is what makes the key known to Finish.
  read_.emplace_back(key);
  return entry_[key];
}

// All parts join into one line, such as: a.json: scene: key "name": missing. An empty key leaves
// its part out, for errors about the entry as a whole.
void Keys::FailAt(const std::string& where, std::string_view key, const std::string& what) {
  throw FileError(where + (key.empty() ? "" : ": key " + Quote(key)) + ": " + what);
}

// Like the other readers with a fallback, returns it only when the key is absent; a present value
// of the wrong kind is an error. The range is tested as a double, before narrowing.
float Keys::Number(const char* key, float fallback, float min, float max) {
  if (!Has(key)) return (void)read_.emplace_back(key), fallback;
  const Json& v = Get(key);
  if (!v.is_number()) Fail(key, "expected a number");
  double d = v.get<double>();
  if (!std::isfinite(d) || d < min || d > max) {
    std::ostringstream s;
    s << "expected a number from " << min << " to " << max;
    Fail(key, s.str());
  }
  return float(d);
}

bool Keys::Flag(const char* key, bool fallback) {
  if (!Has(key)) return (void)read_.emplace_back(key), fallback;
  const Json& v = Get(key);
  if (!v.is_boolean()) Fail(key, "expected true or false");
  return v.get<bool>();
}

std::string Keys::Text(const char* key, const std::string& fallback, size_t maxLen) {
  if (!Has(key)) return (void)read_.emplace_back(key), fallback;
  const Json& v = Get(key);
  if (!v.is_string()) Fail(key, "expected a text");
  if (v.get_ref<const std::string&>().size() > maxLen)
    Fail(key, "text longer than " + std::to_string(maxLen) + " characters");
  return v.get<std::string>();
}

std::string Keys::Required(const char* key, size_t maxLen) {
  if (!Has(key)) Fail(key, "missing");
  return Text(key, "", maxLen);
}

// Has no fallback: the key must be present, as it is when the name comes from Given. A number
// written 3.0 is accepted and 3.5 refused; a double holds each 32-bit integer exactly, so nothing
// is rounded.
int64_t Keys::Whole(const char* key) {
  const Json& v = Get(key);
  if (!v.is_number()) Fail(key, "expected a whole number");
  double d = v.get<double>();
  if (!std::isfinite(d) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
    Fail(key, "expected a whole number that fits in 32 bits");
  return int64_t(d);
}

// Also expects a key that is present. Null is a valid answer meaning "no object"; whether the name
// exists is left to Resolve.
std::optional<std::string> Keys::ObjectName(const char* key) {
  const Json& v = Get(key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) Fail(key, "expected the name of an object in this scene");
  return v.get<std::string>();
}

// The result points at the value itself, not a copy, so it is good only as long as the document
// is. Null means the key is absent; an empty array gives a pointer.
const Json* Keys::List(const char* key, const char* expected) {
  if (!Has(key)) return (void)read_.emplace_back(key), nullptr;
  const Json& v = Get(key);
  if (!v.is_array()) Fail(key, expected);
  return &v;
}

std::vector<std::pair<std::string, float>> Keys::Numbers(const char* key) {
  std::vector<std::pair<std::string, float>> out;
  if (!Has(key)) return (void)read_.emplace_back(key), out;
  const Json& v = Get(key);
  if (!v.is_object()) Fail(key, "expected an object of numbers");
  // Shares this entry's place text, so an error names the inner key, not `key`.
  Keys inner(v, where_);
  for (auto& [k, n] : v.items()) out.emplace_back(k, inner.Number(k.c_str(), 0, -3.4e38f, 3.4e38f));
  return out;
}

// Leaves out the two keys that are not editor fields; "type" has been read by then and Finish lets
// "comment" pass.
std::vector<std::string> Keys::Given() const {
  std::vector<std::string> keys;
  for (auto& [k, v] : entry_.items())
    if (k != "type" && k != "comment") keys.push_back(k);
  return keys;
}

// The position of the matching text in `choices`: for "a", "b" the value "b" gives 1. The list for
// the error is built along the way, so it is complete when nothing matched.
int Keys::Choice(const char* key, std::initializer_list<const char*> choices, int fallback) {
  if (!Has(key)) return (void)read_.emplace_back(key), fallback;
  const Json& v = Get(key);
  std::string list;
  int i = 0;
  for (const char* c : choices) {
    if (v.is_string() && v.get_ref<const std::string&>() == c) return i;
    list += (i++ ? ", " : "") + Quote(c);
  }
  Fail(key, "expected one of " + list);
}

glm::vec2 Keys::Vec2(const char* key, glm::vec2 fallback) {
  if (!Has(key)) return (void)read_.emplace_back(key), fallback;
  const Json& v = Get(key);
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) Fail(key, "expected [x, y]");
  glm::vec2 r(v[0].get<double>(), v[1].get<double>());
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || std::abs(r.x) > 1e6f || std::abs(r.y) > 1e6f)
    Fail(key, "number out of range");
  return r;
}

// With `allowTwo`, a missing z comes from the fallback: [2, 3] gives z 0 for a position but z 1
// for a scale.
glm::vec3 Keys::Vec3(const char* key, glm::vec3 fallback, bool allowTwo) {
  if (!Has(key)) return (void)read_.emplace_back(key), fallback;
  const Json& v = Get(key);
  bool sized = v.is_array() && (v.size() == 3 || (allowTwo && v.size() == 2));
  for (size_t i = 0; sized && i < v.size(); ++i) sized = v[i].is_number();
  if (!sized) Fail(key, allowTwo ? "expected [x, y] or [x, y, z]" : "expected [x, y, z]");
  glm::vec3 r = fallback;
  for (size_t i = 0; i < v.size(); ++i) {
    double d = v[i].get<double>();
    if (!std::isfinite(d) || std::abs(d) > 1e6) Fail(key, "number out of range");
    r[int(i)] = float(d);
  }
  return r;
}

Keys Keys::Nested(const char* key) {
  // An absent key gives a reader over an empty object, so further reads return their fallbacks and
  // Finish passes. Static, so that it outlives this call.
  static const Json kEmpty = Json::object();
  if (!Has(key)) return (void)read_.emplace_back(key), Keys(kEmpty, where_ + ": key " + Quote(key));
  const Json& v = Get(key);
  if (!v.is_object()) Fail(key, "expected an object");
  return Keys(v, where_ + ": key " + Quote(key));
}

glm::vec3 Keys::Color(const char* key, glm::vec3 fallback) {
  if (!Has(key)) return (void)read_.emplace_back(key), fallback;
  const Json& v = Get(key);
  if (v.is_string()) {
    // "#rrggbb"
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() == 7 && s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      // Cannot throw or overflow: the test above leaves exactly six hex digits. "#ff8000" splits
      // into 255, 128, 0 and gives about (1, 0.5, 0).
      unsigned long x = std::stoul(s.substr(1), nullptr, 16);
      return glm::vec3((x >> 16) & 255, (x >> 8) & 255, x & 255) / 255.0f;
    }
  } else if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number()) {
    glm::vec3 c(v[0].get<double>(), v[1].get<double>(), v[2].get<double>());
    if (c.r >= 0 && c.g >= 0 && c.b >= 0 && c.r <= 16 && c.g <= 16 && c.b <= 16) return c;
  }
  // Badly formed strings and arrays arrive here as well as other kinds of value.
  Fail(key, "expected \"#rrggbb\" or [r, g, b] from 0 to 1");
}

// The key is required and the count limits are inclusive. An error names the point by its index,
// from 0.
std::vector<glm::vec2> Keys::Points(const char* key, size_t minCount, size_t maxCount) {
  if (!Has(key)) Fail(key, "missing");
  const Json& v = Get(key);
  if (!v.is_array() || v.size() < minCount || v.size() > maxCount)
    Fail(key, "expected from " + std::to_string(minCount) + " to " + std::to_string(maxCount) + " points [x, y]");
  std::vector<glm::vec2> pts;
  for (size_t i = 0; i < v.size(); ++i) {
    const Json& p = v[i];
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
      Fail(key, "point " + std::to_string(i) + ": expected [x, y]");
    glm::vec2 q(p[0].get<double>(), p[1].get<double>());
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::abs(q.x) > 1e5f || std::abs(q.y) > 1e5f)
      Fail(key, "point " + std::to_string(i) + ": number out of range");
    pts.push_back(q);
  }
  return pts;
}

// Makes a misspelled key an error instead of a silently used default. "comment" is allowed in
// every entry.
void Keys::Finish() const {
  for (auto& [k, v] : entry_.items()) {
    bool known = k == "comment";
    for (auto& r : read_) known = known || r == k;
    if (!known) throw FileError(where_ + ": key " + Quote(k) + ": unknown key");
  }
}

}  // namespace vx::engine
