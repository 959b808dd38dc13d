/*
 * Fills the scene's texts, effects, buttons and panels from their scene file keys and puts them in
 * and out of the runtime's view. Configure writes into the look structs the elements inherit,
 * Attach gives the view pointers to those structs, and Detach removes the entry by the look's
 * address. A button names its target by text: Check proves the name against the scene description,
 * and Press looks it up again among the running objects.
 */
#include "engine/Elements.h"

#include "engine/audio/Sounds.h"

namespace vx::engine {

namespace {

// The chosen index is cast straight to the enum, so the names must stay in the enum's order.
// AnchorFraction counts on it too: "bottom" is 7, column 1 and row 2.
ScreenPlace::Anchor ReadAnchor(Keys& keys, ScreenPlace::Anchor fallback, const char* key = "anchor") {
  return ScreenPlace::Anchor(keys.Choice(
      key, {"top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom", "bottom-right"},
      fallback));
}

// What an element's "size" is: a text's height, or a button's or a panel's width and height.
enum class Sized { Text, Box };

// The "wide" keys fall back on the upright ones, so those are read first: a "wide" with only an
// offset keeps the anchor.
void ReadPlace(Keys& keys, ScreenPlace& place, ScreenPlace::Anchor fallback, Sized sized, ButtonLook* button = nullptr) {
  place.anchor = ReadAnchor(keys, fallback);
  place.offset = keys.Vec2("offset", {0, 0});
  if (!keys.Has("wide")) return;
  Keys wide = keys.Nested("wide");
  place.hasWide = true;
  place.wideAnchor = ReadAnchor(wide, place.anchor);
  place.wideOffset = wide.Vec2("offset", place.offset);
  place.hasWideAlign = wide.Has("align");
  place.wideAlign = ReadAnchor(wide, place.wideAnchor, "align");
  if (sized == Sized::Text) {
    // 0 stands for "not given": TextSizeOn takes the wide size only when it is above 0.
    place.wideTextSize = wide.Number("size", 0, 4, 1000);
  } else if (wide.Has("size")) {
    place.wideSize = wide.Vec2("size", {0, 0});
    // Layout would take a size of 0 as absent and use the normal one, so it is refused here. The
    // negated test also catches NaN.
    if (!(place.wideSize.x > 0 && place.wideSize.y > 0)) wide.Fail("size", "expected a width and a height above 0");
  }
  if (button) {
    place.wideTextSize = wide.Number("textSize", 0, 4, 1000);
    // Lines broken for the narrower column a wide screen leaves beside the puzzle.
    button->hasWideLabel = wide.Has("label");
    button->wideLabel = wide.Text("label", "", 256);
    button->wideWrap = wide.Flag("wrap", button->wrap);
    button->wideAside = wide.Flag("aside", false);
  }
  wide.Finish();
}

}  // namespace

void TextLabel::Configure(Keys& keys) {
  SetText(keys.Text("text", "", 65536));
  ReadPlace(keys, place, ScreenPlace::Top, Sized::Text);
  size = keys.Number("size", 64, 4, 1000);
  color = keys.Color("color", glm::vec3(1.0f));
  bold = keys.Flag("bold", true);
}

void Effect::Configure(Keys& keys) {
  preset = Preset(keys.Choice("preset", {"confetti", "sparkles", "streamers"}, 0));
  // The default count depends on the preset, which therefore has to be read first.
  count = int(keys.Number("count", preset == Preset::Confetti ? 300 : 60, 1, 4000));
  duration = keys.Number("duration", 3, 0.1f, 60);
  duration_ = duration;
}

void Button::Configure(Keys& keys) {
  label = keys.Text("label", "", 256);
  target = keys.Text("target", "", 256);
  action = keys.Text("action", "", 256);
  if (target.empty()) keys.Fail("target", "missing: the name of the object whose operation the button calls");
  if (action.empty()) keys.Fail("action", "missing: the operation the button calls");
  // Read before ReadPlace, which takes it as the default for the wide "wrap" and leaves wideWrap
  // alone when there is no "wide".
  wrap = wideWrap = keys.Flag("wrap", false);
  ReadPlace(keys, place, ScreenPlace::Center, Sized::Box, this);
  size = keys.Vec2("size", size);
  color = keys.Color("color", color);
  textSize = keys.Number("textSize", 56, 4, 1000);
  radius = keys.Number("radius", -1, -1, 2000);
}

// Refuses a name that several objects share, because Press finds its target by name alone.
void Button::Check(const SceneDesc& desc, const std::string& where) const {
  int t = desc.Unique(target);
  if (t == -1) throw FileError(where + ": key \"target\": names no object \"" + target + "\" in this scene");
  if (t == -2) throw FileError(where + ": key \"target\": names \"" + target + "\", which several objects share");
  for (const TypeInfo* type : desc.objects[size_t(t)].types)
    for (auto& a : type->actions)
      if (a.first == action) return;
  throw FileError(where + ": key \"action\": no component on \"" + target + "\" has an operation \"" + action + "\"");
}

void Panel::Configure(Keys& keys) {
  ReadPlace(keys, place, ScreenPlace::Center, Sized::Box);
  size = keys.Vec2("size", size);
  color = keys.Color("color", color);
  alpha = keys.Number("alpha", alpha, 0, 1);
  radius = keys.Number("radius", radius, 0, 2000);
  fill = keys.Flag("fill", false);
}

void TextLabel::Attach(Runtime& rt) {
  view::ScreenEntry e;
  e.object = Owner().RawId();
  e.text = this;
  e.textLook = this;
  rt.View().Add(e);
}
// The cast picks the base whose address Attach stored; with several bases it can differ from the
// object's own.
void TextLabel::Detach(Runtime& rt) { rt.View().Remove(static_cast<const TextLook*>(this)); }

void Button::Attach(Runtime& rt) {
  view::ScreenEntry e;
  e.object = Owner().RawId();
  e.button = this;
  rt.View().Add(e);
}
void Button::Detach(Runtime& rt) { rt.View().Remove(static_cast<const ButtonLook*>(this)); }

void Panel::Attach(Runtime& rt) {
  view::ScreenEntry e;
  e.object = Owner().RawId();
  e.panel = this;
  rt.View().Add(e);
}
void Panel::Detach(Runtime& rt) { rt.View().Remove(static_cast<const PanelLook*>(this)); }

void Effect::Attach(Runtime& rt) {
  view::EffectEntry e;
  e.object = Owner().RawId();
  e.component = SelfId();
  e.effect = this;
  e.look = this;
  rt.View().Add(e);
}
void Effect::Detach(Runtime& rt) { rt.View().Remove(static_cast<const EffectLook*>(this)); }

// A disabled button returns false without an error. The click sounds before the target is looked
// up, so a press that finds nothing is still heard.
bool Button::Press(Runtime& rt) {
  if (!enabled) return false;
  if (rt.sounds && rt.soundOn) rt.sounds->Play(sound::Cue::Click, 0.7f);
  Id obj = rt.FindByName(target);
  if (ObjectData* o = rt.Object(obj)) {
    for (Id c : o->components) {
      ComponentData* cd = rt.ComponentSlot(c);
      if (!cd || !cd->type) continue;
      for (auto& a : cd->type->actions)
        if (a.first == action) {
          // The first component with the operation gets the call and the search ends. True means
          // an operation was found, not how it went.
          rt.Guarded(*cd, action.c_str(), [&] { a.second(*cd->component); });
          return true;
        }
    }
  }
  // Reached when the object is not found and also when none of its components has the operation.
  rt.ReportError("button \"" + label + "\": no active object \"" + target + "\" with an operation \"" + action + "\"");
  return false;
}

void RegisterElementTypes(Registry& r) {
  r.Add<TextLabel>();
  r.Add<Effect>();
  r.Add<Button>();
  r.Add<Panel>();
}

}  // namespace vx::engine
