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

#include "engine/Physics.h"
#include "engine/view/Sky.h"

namespace vx::engine {

namespace {

constexpr int kMaxDepth = 64;
constexpr size_t kMaxObjects = 20000;
constexpr size_t kMaxNameLength = 256;

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

struct Location {
  const std::string& file;
  std::string where;  // "object \"Ball\" (objects[2])"
  [[noreturn]] void Fail(std::string_view key, const std::string& what) const {
    throw FileError(file + ": " + where + (key.empty() ? "" : ": key " + Quote(key)) + ": " + what);
  }
};

void OnlyKeys(const Json& j, const Location& ctx, std::initializer_list<const char*> allowed) {
  for (auto& [k, v] : j.items()) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || k == a;
    if (!ok) ctx.Fail(k, "unknown key");
  }
}

float Finite(const Json& v, const Location& ctx, std::string_view key, float limit = 1e6f) {
  if (!v.is_number()) ctx.Fail(key, "expected a number");
  double d = v.get<double>();
  if (!std::isfinite(d) || std::abs(d) > limit) {
    std::ostringstream s;
    s << "number out of range (at most " << limit << " in size)";
    ctx.Fail(key, s.str());
  }
  return float(d);
}

glm::vec3 Triple(const Json& j, const Location& ctx, const char* key, glm::vec3 fallback, bool allowScalar) {
  if (!j.contains(key)) return fallback;
  const Json& v = j[key];
  if (allowScalar && v.is_number()) {
    float f = Finite(v, ctx, key);
    return std::string_view(key) == "rotation" ? glm::vec3(0, 0, f) : glm::vec3(f);
  }
  if (!v.is_array() || v.size() < 2 || v.size() > 3) ctx.Fail(key, "expected an array of 2 or 3 numbers");
  glm::vec3 r = fallback;
  for (size_t i = 0; i < v.size(); ++i) r[int(i)] = Finite(v[i], ctx, key);
  return r;
}

std::string Str(const Json& j, const Location& ctx, const char* key, const std::string& fallback, bool required,
                size_t maxLen = kMaxNameLength) {
  if (!j.contains(key)) {
    if (required) ctx.Fail(key, "missing");
    return fallback;
  }
  if (!j[key].is_string()) ctx.Fail(key, "expected a text");
  std::string s = j[key].get<std::string>();
  if (s.size() > maxLen) ctx.Fail(key, "text longer than " + std::to_string(maxLen) + " characters");
  return s;
}

struct PendingRef {
  size_t object;
  std::string name;
  std::string where;
  std::string key;
};

class SceneReader {
 public:
  SceneReader(const std::string& file, const Registry& registry, SceneDesc& out)
      : file_(file), registry_(registry), out_(out) {}

  void Objects(const Json& list, int parent, const std::string& path) {
    Location ctx{file_, path.empty() ? "scene" : path};
    if (!list.is_array()) ctx.Fail(path.empty() ? "objects" : "children", "expected an array of objects");
    for (size_t i = 0; i < list.size(); ++i) {
      std::string at = (path.empty() ? "objects[" : path + ".children[") + std::to_string(i) + "]";
      Object(list[i], parent, at);
    }
  }

  void Resolve() {
    for (auto& r : refs_) {
      Location ctx{file_, r.where};
      int target = out_.Unique(r.name);
      if (target == -1) ctx.Fail(r.key, "names no object " + Quote(r.name) + " in this scene");
      if (target == -2) ctx.Fail(r.key, "names " + Quote(r.name) + ", which several objects share");
      ObjectDesc& od = out_.objects[r.object];
      const ObjectDesc::RefFix& fix = od.refs[refIndex_[size_t(&r - refs_.data())]];
      bool carries = false;
      for (auto& c : out_.objects[size_t(target)].components) carries = carries || fix.field->accepts(c.get());
      if (!carries) ctx.Fail(r.key, "object " + Quote(r.name) + " has no " + fix.field->refKind);
      od.refs[refIndex_[size_t(&r - refs_.data())]].target = target;
    }
    for (auto& [cfg, where] : checks_) cfg->Check(out_, where);
  }

 private:
  void Object(const Json& j, int parent, const std::string& at) {
    Location ctx{file_, "object at " + at};
    if (!j.is_object()) ctx.Fail("", "expected an object");
    if (out_.objects.size() >= kMaxObjects) ctx.Fail("", "more than " + std::to_string(kMaxObjects) + " objects");
    ObjectDesc od;
    od.name = Str(j, ctx, "name", "", true);
    ctx.where = "object " + Quote(od.name) + " (" + at + ")";
    od.where = ctx.where;
    OnlyKeys(j, ctx, {"name", "tag", "active", "position", "rotation", "scale", "components", "children", "comment"});
    od.tag = Str(j, ctx, "tag", "", false);
    if (j.contains("active")) {
      if (!j["active"].is_boolean()) ctx.Fail("active", "expected true or false");
      od.active = j["active"].get<bool>();
    }
    od.local.position = Triple(j, ctx, "position", glm::vec3(0), false);
    glm::vec3 euler = Triple(j, ctx, "rotation", glm::vec3(0), true);
    od.local.rotation = glm::quat(glm::radians(euler));
    od.local.scale = Triple(j, ctx, "scale", glm::vec3(1), true);
    od.parent = parent;
    size_t index = out_.objects.size();
    out_.objects.push_back(std::move(od));
    if (j.contains("components")) {
      const Json& comps = j["components"];
      if (!comps.is_array()) ctx.Fail("components", "expected an array");
      for (size_t k = 0; k < comps.size(); ++k) Component(comps[k], index, ctx.where + " component " + std::to_string(k));
    }
    if (j.contains("children")) {
      if (!j["children"].is_array()) ctx.Fail("children", "expected an array of objects");
      Objects(j["children"], int(index), at);
    }
  }

  void Component(const Json& j, size_t object, const std::string& where) {
    Location ctx{file_, where};
    if (!j.is_object()) ctx.Fail("", "expected an object with a \"type\"");
    std::string typeName = Str(j, ctx, "type", "", true);
    const TypeInfo* type = registry_.Find(typeName);
    if (!type) ctx.Fail("type", "no component type " + Quote(typeName));
    ctx.where = where + " (" + typeName + ")";
    std::unique_ptr<vx::Component> c = type->make();
    if (auto* cfg = dynamic_cast<Configurable*>(c.get())) {
      Keys keys(j, file_ + ": " + ctx.where);
      cfg->Configure(keys);
      keys.Finish();
      checks_.emplace_back(cfg, file_ + ": " + ctx.where);
    } else {
      for (auto& [key, v] : j.items()) {
        if (key == "type" || key == "comment") continue;
        const FieldInfo* f = type->Field(key);
        if (!f) ctx.Fail(key, typeName + " has no editor field of that name");
        Field(*f, v, *c, object, ctx, key);
      }
    }
    ObjectDesc& od = out_.objects[object];
    od.components.push_back(std::move(c));
    od.types.push_back(type);
  }

  void Field(const FieldInfo& f, const Json& v, vx::Component& c, size_t object, const Location& ctx,
             const std::string& key) {
    switch (f.kind) {
      case FieldKind::Float:
        f.setNumber(c, Finite(v, ctx, key, 3.4e38f));
        break;
      case FieldKind::Int: {
        if (!v.is_number()) ctx.Fail(key, "expected a whole number");
        double d = v.get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
          ctx.Fail(key, "expected a whole number that fits in 32 bits");
        f.setNumber(c, d);
        break;
      }
      case FieldKind::Bool:
        if (!v.is_boolean()) ctx.Fail(key, "expected true or false");
        f.setBool(c, v.get<bool>());
        break;
      case FieldKind::Text:
        if (!v.is_string()) ctx.Fail(key, "expected a text");
        if (v.get_ref<const std::string&>().size() > 65536) ctx.Fail(key, "text longer than 65536 characters");
        f.setText(c, v.get<std::string>());
        break;
      case FieldKind::ComponentRef: {
        if (v.is_null()) break;
        if (!v.is_string()) ctx.Fail(key, "expected the name of an object in this scene");
        ObjectDesc& od = out_.objects[object];
        od.refs.push_back({od.components.size(), &f, -1});
        refIndex_.push_back(od.refs.size() - 1);
        refs_.push_back({object, v.get<std::string>(), ctx.where, key});
        break;
      }
    }
  }

  const std::string& file_;
  const Registry& registry_;
  SceneDesc& out_;
  std::vector<PendingRef> refs_;
  std::vector<size_t> refIndex_;
  std::vector<std::pair<const Configurable*, std::string>> checks_;
};

}  // namespace

int SceneDesc::Unique(std::string_view n) const {
  int found = -1;
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].name == n) {
      if (found >= 0) return -2;
      found = int(i);
    }
  return found;
}

std::string ReadTextFile(const std::string& path, size_t limit) {
  // Opened once, without waiting (a pipe or a device would block), and checked as opened: a check by
  // name followed by an open by name can be raced into reading something else.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int e = errno;
    throw UnreadableFile(path + ": cannot be read (" + std::strerror(e) + ")", e);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    throw UnreadableFile(path + ": cannot be read (" + std::strerror(e) + ")", e);
  }
  if (!S_ISREG(st.st_mode)) throw UnreadableFile(path + ": is not a regular file", EINVAL);
  auto tooLarge = [&] { return FileError(path + ": larger than " + std::to_string(limit >> 10) + " KiB"); };
  if (uint64_t(st.st_size) > limit) throw tooLarge();
  // The size is only a hint: the file may grow while it is read.
  std::string text(size_t(st.st_size) + 1, '\0');
  size_t got = 0;
  for (;;) {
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
  size_t keyCount = 0;
  auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth > kMaxDepth) throw FileError(fileLabel + ": nested deeper than " + std::to_string(kMaxDepth) + " levels");
    switch (event) {
      case Json::parse_event_t::object_start:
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
    size_t at = std::string::npos;
    if (auto q = what.find('\''); q != std::string::npos)
      if (auto r = what.find('\'', q + 1); r != std::string::npos) at = text.find(what.substr(q + 1, r - q - 1));
    throw FileError((at == std::string::npos ? fileLabel : where(at + 1)) + ": malformed JSON: " + what);
  }
}

SceneDesc ParseScene(const std::string& text, const std::string& file, const Registry& registry) {
  Json j = ParseJson(text, file);
  Location ctx{file, "scene"};
  if (!j.is_object()) ctx.Fail("", "expected an object with \"name\" and \"objects\"");
  OnlyKeys(j, ctx, {"name", "sky", "objects", "comment"});
  SceneDesc desc;
  desc.file = file;
  desc.name = Str(j, ctx, "name", "", true);
  if (j.contains("sky")) {
    const Json& s = j["sky"];
    Location sctx{file, "sky"};
    if (!s.is_object()) ctx.Fail("sky", "expected an object with \"material\"");
    OnlyKeys(s, sctx, {"material", "properties"});
    Material m;
    m.name = Str(s, sctx, "material", "", true);
    if (SkyPresetIndex(m.name) < 0) {
      std::string names;
      for (const SkyPreset& p : kSkyPresets) names += (names.empty() ? "\"" : ", \"") + std::string(p.name) + "\"";
      sctx.Fail("material", "no sky preset " + Quote(m.name) + " (the presets: " + names + ")");
    }
    if (s.contains("properties")) {
      if (!s["properties"].is_object()) sctx.Fail("properties", "expected an object of numbers");
      for (auto& [k, v] : s["properties"].items()) m.floats.emplace_back(k, Finite(v, sctx, k, 3.4e38f));
    }
    desc.sky = std::move(m);
  }
  if (!j.contains("objects")) ctx.Fail("objects", "missing");
  SceneReader reader(file, registry, desc);
  reader.Objects(j["objects"], -1, "");
  reader.Resolve();
  // Box2D asserts on shapes that collapse in the world; refuse them before anything is built.
  CheckPhysics(desc);
  return desc;
}

SceneDesc ReadScene(const std::string& path, const Registry& registry) {
  return ParseScene(ReadTextFile(path), path, registry);
}

// ---------------------------------------------------------------- Keys

const Json& Keys::Get(const char* key) {
  read_.emplace_back(key);
  return entry_[key];
}

void Keys::Fail(const char* key, const std::string& what) const {
  throw FileError(where_ + ": key " + Quote(key) + ": " + what);
}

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
  if (v.get_ref<const std::string&>().size() > maxLen) Fail(key, "text too long");
  return v.get<std::string>();
}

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
      unsigned long x = std::stoul(s.substr(1), nullptr, 16);
      return glm::vec3((x >> 16) & 255, (x >> 8) & 255, x & 255) / 255.0f;
    }
  } else if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number()) {
    glm::vec3 c(v[0].get<double>(), v[1].get<double>(), v[2].get<double>());
    if (c.r >= 0 && c.g >= 0 && c.b >= 0 && c.r <= 16 && c.g <= 16 && c.b <= 16) return c;
  }
  Fail(key, "expected \"#rrggbb\" or [r, g, b] from 0 to 1");
}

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

void Keys::Finish() const {
  for (auto& [k, v] : entry_.items()) {
    bool known = k == "comment";
    for (auto& r : read_) known = known || r == k;
    if (!known) throw FileError(where_ + ": key " + Quote(k) + ": unknown key");
  }
}

}  // namespace vx::engine
