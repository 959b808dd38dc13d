// The mobile bridge on the desktop. It models the few phone classes the game uses, exactly as strict
// as the phone is about names, argument lists and results, so a mistake shows here and not first
// on a phone. Starting a text-sharing intent opens the desktop share panel. Every call is recorded.
#include <algorithm>

#include "engine/Context.h"
#include "engine/SystemServices.h"
#include "platform/Ref.h"
#include "platform/System.h"

namespace vx::bridge {

// One struct serves both kinds; an activity uses only kind and serial. Values are held by shared
// pointer, so a change to an intent shows through every object and chooser that holds it.
struct Value {
  enum class Kind { Intent, Activity };
  Kind kind = Kind::Intent;
  uint32_t serial = 0;
  std::string action, type, chooserTitle;
  std::vector<std::pair<std::string, std::string>> extras;
  std::shared_ptr<Value> chosen;  // what a chooser offers
};

// The constructor of Class admits two names only, so the methods below need to tell just those
// apart.
struct ClassValue {
  std::string name;
};

namespace {

using engine::SystemServices;

constexpr std::string_view kIntent = "android.content.Intent";
constexpr std::string_view kActionSend = "android.intent.action.SEND";
constexpr std::string_view kActionChooser = "android.intent.action.CHOOSER";
constexpr std::string_view kExtraSubject = "android.intent.extra.SUBJECT";
constexpr std::string_view kExtraText = "android.intent.extra.TEXT";

// Invalid UTF-8 is replaced instead of throwing, which matters because argument lists are quoted
// before the Record exists. Line breaks in the text come out escaped.
std::string Quote(std::string_view s) { return engine::Json(s).dump(-1, ' ', false, engine::Json::error_handler_t::replace); }

std::string Name(const std::shared_ptr<Value>& v) { return v ? "#" + std::to_string(v->serial) : "null"; }

// Objects appear by serial and texts in quotes, as in (#3, "hello").
std::string ArgList(const std::vector<Arg>& args) {
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += args[i].isObject ? Name(args[i].object.Raw()) : Quote(args[i].text);
  }
  return s + ")";
}

/// "(text, object)": the shape the phone matches a method by.
std::string Signature(const std::vector<Arg>& args) {
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) s += std::string(i ? ", " : "") + (args[i].isObject ? "object" : "text");
  return s + ")";
}

// Each flag is true where an object must stand, so {true, false} takes (object, text). The count
// is compared first, which keeps the loop from indexing past the arguments.
bool Fits(const std::vector<Arg>& args, std::initializer_list<bool> objects) {
  if (args.size() != objects.size()) return false;
  size_t i = 0;
  for (bool o : objects)
    if (args[i++].isObject != o) return false;
  return true;
}

/// One call in the record: the line is written whatever happens, with its result or its error.
class Record {
 public:
  explicit Record(std::string line) : services_(engine::Context::Bound().services), line_(std::move(line)) {}
  // Covers an exception that leaves the call before Done or Fail ran; otherwise the line is
  // already written.
  ~Record() {
    if (!done_) services_.bridgeCalls.push_back(line_ + " -> error");
  }
  // An empty result leaves the line without an arrow; a result of #4 ends it with " -> #4". Call
  // it once, after the last check that can fail.
  void Done(const std::string& result = "") {
    services_.bridgeCalls.push_back(result.empty() ? line_ : line_ + " -> " + result);
    done_ = true;
  }
  // Sets done_ before throwing, since the destructor runs as the exception unwinds and would add a
  // second line. Being noreturn, it can also end functions that must return a value.
  [[noreturn]] void Fail(const std::string& why) {
    services_.bridgeCalls.push_back(line_ + " -> error: " + why);
    done_ = true;
    throw Error("bridge: " + why);
  }
  std::shared_ptr<Value> Make(Value::Kind kind) {
    auto v = std::make_shared<Value>();
    v->kind = kind;
    // Intents, choosers and the activity draw on one counter in the services, so a serial names
    // one object across the whole record.
    v->serial = services_.nextBridgeObject++;
    return v;
  }
  SystemServices& services_;

 private:
  std::string line_;
  bool done_ = false;
};

std::string ClassOf(const Value& v) { return v.kind == Value::Kind::Intent ? std::string(kIntent) : std::string(kPlayerActivityClass); }

// The pointer leads into the intent's own list and holds until that list changes. Null means the
// key was never put, which differs from an empty text.
const std::string* Extra(const Value& intent, std::string_view key) {
  for (auto& [k, v] : intent.extras)
    if (k == key) return &v;
  return nullptr;
}

/// What starting `intent` does on the desktop: a text share opens the share panel.
void Start(Record& call, const Value& intent) {
  if (intent.kind != Value::Kind::Intent) call.Fail("startActivity: the argument is not an intent");
  const Value* send = &intent;
  std::string title;
  if (intent.action == kActionChooser) {
    // An intent given the chooser action through setAction has nothing in chosen, so it ends here.
    if (!intent.chosen) call.Fail("startActivity: the chooser offers no intent");
    // Only one chooser is unwrapped; a chooser inside a chooser still carries the chooser action
    // and fails the next test.
    send = intent.chosen.get();
    title = intent.chooserTitle;
  }
  if (send->action != kActionSend)
    call.Fail("startActivity: no activity on this desktop handles the action " + Quote(send->action));
  // Searching from position 0 makes this a prefix test: "text/plain" passes, while "image/png" and
  // a type never set both fail.
  if (send->type.rfind("text/", 0) != 0)
    call.Fail("startActivity: only text can be shared on this desktop, not " + Quote(send->type));
  const std::string* subject = Extra(*send, kExtraSubject);
  const std::string* text = Extra(*send, kExtraText);
  // The call is recorded before the panel is asked for, so its line comes ahead of anything
  // sharing sets off. A missing subject or text is passed on as empty.
  call.Done();
  call.services_.Share(title, subject ? *subject : "", text ? *text : "");
}

/// A method on an object. `wantsObject` is the kind of call: the phone matches the result too.
std::shared_ptr<Value> Invoke(const std::shared_ptr<Value>& self, std::string_view method, const std::vector<Arg>& args,
                              bool wantsObject) {
  // Thrown before the Record is made, so a call on an absent object leaves no line.
  if (!self)
    throw NullReference("bridge: calling \"" + std::string(method) + "\" on an absent object");
  Record call(Name(self) + "." + std::string(method) + ArgList(args));
  std::string where = ClassOf(*self) + "." + std::string(method) + Signature(args);
  // Fail throws, so no code after a call to this lambda runs.
  auto resultMismatch = [&](bool returnsObject) {
    call.Fail(where + (returnsObject ? " returns an object; call it with an object result"
                                     : " returns nothing; call it without a result"));
  };
  if (self->kind == Value::Kind::Intent) {
    bool known = true;
    if (method == "setAction" && Fits(args, {false})) self->action = args[0].text;
    else if (method == "setType" && Fits(args, {false})) self->type = args[0].text;
    else if (method == "putExtra" && Fits(args, {false, false})) {
      // A key put twice keeps its first place and takes the new text, so each key occurs once in
      // the list.
      auto it = std::find_if(self->extras.begin(), self->extras.end(), [&](auto& e) { return e.first == args[0].text; });
      if (it != self->extras.end()) it->second = args[1].text;
      else self->extras.emplace_back(args[0].text, args[1].text);
    } else known = false;
    if (known) {
      // These return the intent itself, so calls can be chained on the phone.
      if (!wantsObject) resultMismatch(true);
      call.Done(Name(self));
      return self;
    }
  } else if (method == "startActivity" && Fits(args, {true})) {
    if (wantsObject) resultMismatch(false);
    if (!args[0].object) call.Fail(where + ": the intent is null");
    // Start completes the record itself, with Done or Fail, so there is no Done here.
    Start(call, *args[0].object.Raw());
    return nullptr;
  }
  // Reached by unknown methods and by known ones with the wrong shape of arguments: setType with
  // two texts is reported with the signature (text, text).
  call.Fail("no method " + where + " on this desktop");
}

}  // namespace

Class::Class(std::string_view name) {
  Record call("class " + std::string(name));
  // Checked before value_ is set, so a Class that was constructed by name has a name the other
  // methods know.
  if (name != kIntent && name != kPlayerActivityClass) call.Fail("no class \"" + std::string(name) + "\" on this desktop");
  value_ = std::make_shared<ClassValue>(ClassValue{std::string(name)});
  call.Done();
}

std::string Class::StaticText(std::string_view field) const {
  Record call("static text " + value_->name + "." + std::string(field));
  if (value_->name == kIntent) {
    static const std::pair<std::string_view, std::string_view> kFields[] = {
        {"ACTION_SEND", kActionSend}, {"EXTRA_SUBJECT", kExtraSubject}, {"EXTRA_TEXT", kExtraText}};
    // Gives the constant's value, not its name: ACTION_SEND yields android.intent.action.SEND. An
    // unknown field falls through to the failure below.
    for (auto& [name, text] : kFields)
      if (field == name) {
        call.Done(Quote(text));
        return std::string(text);
      }
  }
  call.Fail("no static text field " + value_->name + "." + std::string(field) + " on this desktop");
}

Object Class::StaticObject(std::string_view field) const {
  Record call("static object " + value_->name + "." + std::string(field));
  if (value_->name == kPlayerActivityClass && field == "currentActivity") {
    auto& services = call.services_;
    // Made on the first request and kept in the services, so later requests return the same object
    // under the same serial.
    if (!services.activity) services.activity = call.Make(Value::Kind::Activity);
    call.Done(Name(services.activity));
    return Object(services.activity);
  }
  call.Fail("no static object field " + value_->name + "." + std::string(field) + " on this desktop");
}

Object Class::CallStaticObject(std::string_view method, const std::vector<Arg>& args) const {
  Record call("static " + value_->name + "." + std::string(method) + ArgList(args));
  if (value_->name == kIntent && method == "createChooser" && Fits(args, {true, false})) {
    if (!args[0].object || args[0].object.Raw()->kind != Value::Kind::Intent)
      call.Fail(value_->name + ".createChooser: the first argument is not an intent");
    auto chooser = call.Make(Value::Kind::Intent);
    chooser->action = kActionChooser;
    // Shares the intent instead of copying it: extras put on it after this call are still sent
    // when the chooser is started.
    chooser->chosen = args[0].object.Raw();
    chooser->chooserTitle = args[1].text;
    call.Done(Name(chooser));
    return Object(chooser);
  }
  call.Fail("no static method " + value_->name + "." + std::string(method) + Signature(args) + " with an object result on this desktop");
}

// Every path fails, as no static method here goes without a result. createChooser has its own
// message, whatever its arguments, to point to the object call.
void Class::CallStatic(std::string_view method, const std::vector<Arg>& args) const {
  Record call("static " + value_->name + "." + std::string(method) + ArgList(args));
  if (value_->name == kIntent && method == "createChooser")
    call.Fail(value_->name + ".createChooser returns an object; call it with an object result");
  call.Fail("no static method " + value_->name + "." + std::string(method) + Signature(args) + " on this desktop");
}

// Only an intent without arguments can be made; its action, type and extras are filled in by later
// calls.
Object::Object(std::string_view className, const std::vector<Arg>& args) {
  Record call("new " + std::string(className) + ArgList(args));
  if (className != kIntent) call.Fail("no class \"" + std::string(className) + "\" to make on this desktop");
  if (!args.empty()) call.Fail("no constructor " + std::string(className) + Signature(args) + " on this desktop");
  value_ = call.Make(Value::Kind::Intent);
  call.Done(Name(value_));
}

Object Object::CallObject(std::string_view method, const std::vector<Arg>& args) const {
  // Asking for an object makes startActivity fail, so an Invoke that returns here has given the
  // intent itself.
  return Object(Invoke(value_, method, args, true));
}

// The reverse case: setAction, setType and putExtra fail when called this way, because they return
// the intent.
void Object::Call(std::string_view method, const std::vector<Arg>& args) const { Invoke(value_, method, args, false); }

}  // namespace vx::bridge
