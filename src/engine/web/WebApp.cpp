#include "engine/web/WebApp.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "engine/Elements.h"
#include "engine/Layout.h"
#include "engine/Paths.h"
#include "engine/SystemServices.h"
#include "engine/web/WebServices.h"

namespace vx::web {

namespace {

// What the page shows and its tests read: one call per trace line.
EM_JS(void, vx_page_event, (const char* line), {
  if (Module.vxEvent) Module.vxEvent(UTF8ToString(line));
});

EM_JS(void, vx_page_first_frame, (), {
  if (Module.vxFirstFrame) Module.vxFirstFrame();
});

EM_JS(double, vx_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });

// The page's safe area in CSS pixels (top, right, bottom, left): the page covers the whole screen
// (viewport-fit=cover), and a hidden element padded by the browser's safe-area insets reads them.
EM_JS(void, vx_safe_insets, (float* out), {
  var probe = Module.vxSafeProbe;
  if (!probe) {
    probe = Module.vxSafeProbe = document.createElement("div");
    probe.setAttribute("aria-hidden", "true");
    probe.style.cssText = "position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;" +
        "padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) env(safe-area-inset-bottom,0px) env(safe-area-inset-left,0px)";
    document.body.appendChild(probe);
  }
  var s = getComputedStyle(probe);
  var parts = [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft];
  for (var i = 0; i < 4; i++) HEAPF32[(out >> 2) + i] = Math.max(0, parseFloat(parts[i]) || 0);
});

EM_JS(void, vx_browser_start, (), { Module.vxBrowser.start(); });
EM_JS(int, vx_browser_has_audio, (), { return Module.vxBrowser.hasAudio() ? 1 : 0; });
EM_JS(void, vx_browser_audio_pump, (), { Module.vxBrowser.pump(); });
EM_JS(void, vx_browser_leave, (), { Module.vxBrowser.leave(); });

}  // namespace

WebApp::WebApp() = default;

WebApp::~WebApp() {
  session_.reset();
  renderer_.reset();
  if (context_) emscripten_webgl_destroy_context(context_);
}

std::string WebApp::Open(const engine::GameSetup& game, const engine::Options& options) {
  options_ = options;
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_FALSE;  // the scene draws into its own target
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  context_ = emscripten_webgl_create_context("#canvas", &attrs);
  if (context_ <= 0) {
    context_ = 0;
    return "this browser gives no WebGL2 context";
  }
  emscripten_webgl_make_context_current(context_);
  Resize();

  renderer_ = std::make_unique<engine::Renderer>();
  std::string error;
  // Full quality until the frames show the device does not keep up (ChooseQuality).
  if (!renderer_->Init(engine::FontDir(), error, quality_.Level())) return "renderer: " + error;

  engine::Options o = options;
  o.listener = [](const engine::Json& e) {
    vx_page_event(e.dump().c_str());
    if (e.value("event", "") == "prefs") SaveSettings();
  };
  session_ = std::make_unique<engine::Session>(o, game);
  if (!session_->Ready()) return "the game could not start (see the errors above)";
  UseWebServices(session_->context->services);
  // Reading the settings may have set a damaged file aside and put the last good copy back.
  SaveSettings();
  session_->Attach(this);
  if (!vx_browser_has_audio()) session_->trace.Log("sound: this browser has no audio output; playing silently");
  vx_browser_start();
  return "";
}

void WebApp::Resize() {
  double cw = 0, ch = 0;
  emscripten_get_element_css_size("#canvas", &cw, &ch);
  cssWidth_ = std::max(cw, 1.0);
  cssHeight_ = std::max(ch, 1.0);
  // The drawable is the CSS size at the device's pixel ratio, so text is as sharp as the screen.
  double dpr = vx_device_pixel_ratio();
  int w = std::max(1, int(std::lround(cssWidth_ * dpr)));
  int h = std::max(1, int(std::lround(cssHeight_ * dpr)));
  bool resized = w != width_ || h != height_;
  if (resized) {
    width_ = w, height_ = h;
    emscripten_set_canvas_element_size("#canvas", w, h);
  }
  // A turn of the phone changes the insets with the size; they are read again then, and twice a
  // second besides (a browser's bars can come and go without a resize).
  if (resized || ++insetAge_ >= 30) {
    insetAge_ = 0;
    float css[4] = {0, 0, 0, 0};
    vx_safe_insets(css);
    float px = float(dpr);
    safe_ = {css[0] * px, css[1] * px, css[2] * px, css[3] * px};
  }
}

glm::vec2 WebApp::ToPixels(double x, double y) const {
  return {float(x * double(width_) / cssWidth_), float(y * double(height_) / cssHeight_)};
}

void WebApp::Render(engine::Runtime& rt, double dt, bool draw) {
  renderer_->Update(rt.View(), rt.Paused() ? 0.0f : float(dt));
  if (draw) renderer_->Draw(rt.View(), width_, height_, 0, &session_->context->overlays);
}

void WebApp::Frame(double nowMs) {
  if (!session_ || failed_ || quit_) return;
  // Every frame: a rotation or a new pixel ratio (a window moved to another screen) shows at once.
  Resize();
  using Result = engine::Session::FrameResult;
  Result result = Result::Running;
  if (holdClock_) {
    // A test steps the game on the headless runner's clock; the page still shows every frame.
    long n = std::min<long>(owed_, 600);
    owed_ -= n;
    for (long i = 0; i < n && result != Result::Failed; ++i)
      result = session_->Frame(engine::Runtime::kPhysicsStep, i + 1 == n);
    if (n == 0) renderer_->Draw(session_->runtime->View(), width_, height_, 0, &session_->context->overlays);
  } else {
    // The first frame, and the first after the tab was hidden, is one step: no burst of catch-up.
    double dt = lastMs_ < 0 ? engine::Runtime::kPhysicsStep : engine::WallFrameDelta((nowMs - lastMs_) * 1e-3);
    if (lastMs_ >= 0) ChooseQuality(nowMs - lastMs_);
    result = session_->Frame(dt);
  }
  lastMs_ = nowMs;
  if (result == Result::Failed) {
    failed_ = true;
    return;
  }
  if (result == Result::Quit) {
    // A page cannot close itself: the game ends and the page goes back to where the player was.
    quit_ = true;
    session_->End();
    vx_browser_leave();
    return;
  }
  vx_browser_audio_pump();
  if (++frames_ == 1) vx_page_first_frame();
}

void WebApp::ChooseQuality(double intervalMs) {
  // The governor leaves the first frames (compiles, caches) unjudged and steps down only on whole
  // windows of slow frames, so a busy level after a light menu still counts.
  if (!quality_.Frame(intervalMs)) return;
  std::string error;
  if (!engine::Renderer::Rebuild(renderer_, quality_.Level(), engine::FontDir(), error)) {
    session_->trace.Error("renderer: the cheaper level failed (" + error + "); keeping the one in use");
    return;
  }
  session_->trace.Event("quality", {{"path", engine::QualityName(quality_.Level())}, {"slow_share", quality_.LastShare()}});
}

void WebApp::Hidden(bool hidden) {
  // A hidden tab gets no animation frames; the clock restarts at one step when it shows again, and
  // frames timed across the gap do not count towards the quality.
  lastMs_ = -1;
  if (hidden) quality_.Restart();
}

void WebApp::Pointer(engine::PointerId who, int kind, double x, double y) {
  if (!session_ || failed_) return;
  engine::PointerRouter& router = *session_->router;
  glm::vec2 p = ToPixels(x, y);
  if (kind == EMSCRIPTEN_EVENT_TOUCHSTART || kind == EMSCRIPTEN_EVENT_MOUSEDOWN) router.Down(who, p);
  else if (kind == EMSCRIPTEN_EVENT_TOUCHEND || kind == EMSCRIPTEN_EVENT_MOUSEUP) router.Up(who, p);
  else router.Move(who, p);
}

void WebApp::Cancel(engine::PointerId who) {
  if (!session_) return;
  // Lifted far off the screen: on no button, so nothing is pressed.
  session_->router->Up(who, glm::vec2(-1e6f));
}

bool WebApp::Key(engine::ui::Key key, bool ctrl) {
  if (!session_) return false;
  if (session_->router->Key({key, ctrl})) return true;
  // As on the desktop: the game pauses, closes a panel or asks before quitting.
  if (key != engine::ui::Key::Escape) return false;
  Back();
  return true;
}

void WebApp::Back() {
  if (session_) session_->runtime->PostBack();
}

void WebApp::FocusLost() {
  if (session_) session_->runtime->PostFocusLost();
}

void WebApp::StartAudio(int rate) {
  if (sounds_ || !session_ || rate < 8000) return;
  engine::Runtime& rt = *session_->runtime;
  sounds_ = std::make_unique<engine::audio::Sounds>(rate);
  sounds_->SetEnabled(rt.soundOn);
  // A quarter of a second: the most the page asks for at once.
  audioBlock_.assign(size_t(std::max(rate / 4, 4096)) * 2, 0.0f);
  rt.sounds = sounds_.get();
}

const float* WebApp::RenderAudio(int frames) {
  frames = std::clamp(frames, 0, int(audioBlock_.size() / 2));
  if (sounds_) sounds_->Output().Render(audioBlock_.data(), frames);
  return audioBlock_.data();
}

void WebApp::DropAudio() {
  if (sounds_) sounds_->Output().Discard();
}

void WebApp::AudioFailed(const std::string& why) {
  if (session_) session_->trace.Log(why);
}

double WebApp::Time() const { return session_ ? session_->runtime->Time() : 0.0; }

std::string WebApp::State() {
  if (!session_) return "{}";
  engine::Json state = session_->State();
  engine::Runtime& rt = *session_->runtime;
  state["t"] = rt.Time();
  state["paused"] = rt.Paused();
  state["width"] = width_;
  state["height"] = height_;
  state["quality"] = engine::QualityName(quality_.Level());
  // Where the buttons are, in the page's CSS pixels: what a finger has to hit.
  glm::vec2 toCss(float(cssWidth_ / double(width_)), float(cssHeight_ / double(height_)));
  auto css = [&](const engine::ui::Rect& r) {
    return engine::Json{r.min.x * toCss.x, r.min.y * toCss.y, r.max.x * toCss.x, r.max.y * toCss.y};
  };
  engine::ui::Screen screen(float(width_), float(height_), rt.pointer.safe);
  engine::Json buttons = engine::Json::array();
  for (Id id : rt.Order()) {
    auto* b = rt.Find<engine::Button>(id);
    if (!b || !rt.ActiveInHierarchy(id)) continue;
    buttons.push_back({{"name", rt.Object(id)->name}, {"label", b->LabelOn(screen)}, {"rect", css(engine::Place(b->place, b->size, screen))}});
  }
  state["buttons"] = buttons;
  const engine::ui::Insets& in = screen.safe;
  state["safe"] = {in.top * toCss.y, in.right * toCss.x, in.bottom * toCss.y, in.left * toCss.x};
  const engine::SharePanel& panel = session_->context->services.panel;
  if (panel.IsOpen()) {
    auto l = engine::SharePanel::Arrange(screen, panel.ContentHeight());
    state["panel"] = {{"text", panel.Shown()}, {"copy", css(l.copy)}, {"email", css(l.email)}};
  }
  return state.dump();
}

}  // namespace vx::web
