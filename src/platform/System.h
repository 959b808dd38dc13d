#pragma once
// The system services the game reaches beyond its own window: the link opener, the share-sheet
// plug-in and the mobile bridge to the phone's own classes.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

/// Hands a link to the system (browser or store app) and returns at once. Only http, https and the
/// store's market links are opened; anything else is refused with an error in the engine log.
void OpenUrl(std::string_view url);

/// A request for the system share sheet: create one, set what it carries, show it.
class ShareRequest {
 public:
  /// A new request: empty subject, text, title and target app, no attached files.
  ShareRequest() = default;

  /// Stores the text; a null text keeps the text as it is (empty for a new request).
  ShareRequest& SetText(const char* text);
  ShareRequest& SetText(std::string_view text) { text_ = text; return *this; }
  ShareRequest& SetSubject(std::string_view subject) { subject_ = subject; return *this; }
  /// The title of the sheet itself, not of the message.
  ShareRequest& SetTitle(std::string_view title) { title_ = title; return *this; }
  /// The app to share with directly (a package name), skipping the choice.
  ShareRequest& SetTarget(std::string_view target) { target_ = target; return *this; }
  ShareRequest& AddFile(std::string_view path) { files_.emplace_back(path); return *this; }

  /// Shows the share sheet over the game. A request with no file and an empty subject and text only
  /// writes a warning to the engine log. Reports no outcome.
  void Show() const;

  const std::string& Text() const { return text_; }
  const std::string& Subject() const { return subject_; }
  const std::string& Title() const { return title_; }
  const std::string& Target() const { return target_; }
  const std::vector<std::string>& Files() const { return files_; }

 private:
  std::string subject_, text_, title_, target_;
  std::vector<std::string> files_;
};

inline ShareRequest& ShareRequest::SetText(const char* text) {
  if (text) text_ = text;
  return *this;
}

/// The bridge to the phone platform's own classes, by their fully qualified names. Every failing
/// call (an unknown class, field or method, or arguments that fit none) raises bridge::Error.
namespace bridge {

/// The engine's player class on the phone; its static "currentActivity" is the running activity.
inline constexpr std::string_view kPlayerActivityClass = "org.vexalune.engine.PlayerActivity";

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// What a handle points at; only the engine's bridge knows its shape. The object lives while a
/// handle to it does.
struct Value;
struct ClassValue;

struct Arg;

/// Handle to an object of the platform. Absent when default-constructed.
class Object {
 public:
  Object() = default;
  /// A new object of the named class, made with the constructor that fits `args`.
  Object(std::string_view className, const std::vector<Arg>& args);

  /// Calls a method that returns an object; the result may be absent (a null return).
  Object CallObject(std::string_view method, const std::vector<Arg>& args) const;
  /// Calls a method that returns nothing.
  void Call(std::string_view method, const std::vector<Arg>& args) const;

  explicit operator bool() const { return value_ != nullptr; }
  const std::shared_ptr<Value>& Raw() const { return value_; }
  explicit Object(std::shared_ptr<Value> value) : value_(std::move(value)) {}

 private:
  std::shared_ptr<Value> value_;
};

/// One argument of a call: a text or an object handle.
struct Arg {
  Arg(const char* t) : text(t) {}
  Arg(std::string_view t) : text(t) {}
  Arg(const std::string& t) : text(t) {}
  Arg(Object o) : isObject(true), object(std::move(o)) {}
  bool isObject = false;
  std::string text;
  Object object;
};

/// Handle to a class of the platform, by its fully qualified name.
class Class {
 public:
  explicit Class(std::string_view name);

  std::string StaticText(std::string_view field) const;
  Object StaticObject(std::string_view field) const;
  Object CallStaticObject(std::string_view method, const std::vector<Arg>& args) const;
  void CallStatic(std::string_view method, const std::vector<Arg>& args) const;

  const std::shared_ptr<ClassValue>& Raw() const { return value_; }

 private:
  std::shared_ptr<ClassValue> value_;
};

}  // namespace bridge

}  // namespace vx
