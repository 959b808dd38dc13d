#include "engine/web/WebLoop.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <malloc.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/web/WebApp.h"

namespace vx::web {

namespace {

WebApp* g_app = nullptr;  // lives as long as the page: the frame callback outlives main

EM_JS(void, vx_page_failed, (const char* why), {
  if (Module.vxFailed) Module.vxFailed(UTF8ToString(why));
});

// Every touch is ours (returning true prevents the default): the page neither scrolls nor zooms, and
// the browser makes no mouse events from touches. The router keeps the first finger as the primary.
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    engine::PointerId finger{engine::PointerId::Device::Touch, int64_t(t.identifier)};
    if (type == EMSCRIPTEN_EVENT_TOUCHCANCEL) g_app->Cancel(finger);
    else g_app->Pointer(finger, type, double(t.clientX), double(t.clientY));
  }
  return EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
  if (type != EMSCRIPTEN_EVENT_MOUSEMOVE && e->button != 0) return EM_FALSE;
  g_app->Pointer(engine::PointerId{engine::PointerId::Device::Mouse, 0}, type, double(e->clientX), double(e->clientY));
  return type == EMSCRIPTEN_EVENT_MOUSEMOVE ? EM_FALSE : EM_TRUE;
}

engine::ui::Key MapKey(const char* key) {
  using engine::ui::Key;
  struct Name { const char* name; Key key; };
  static const Name names[] = {{"Escape", Key::Escape}, {"c", Key::C}, {"C", Key::C}};
  for (const Name& n : names)
    if (std::strcmp(key, n.name) == 0) return n.key;
  return Key::Other;
}

EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void*) {
  engine::ui::Key key = MapKey(e->key);
  // A held Escape is one back, not a pause opened and closed at the key's repeat rate.
  if (e->repeat && key == engine::ui::Key::Escape) return EM_TRUE;
  // Keys the game does not take (reload, zoom, the browser's own) keep their default.
  return g_app->Key(key, e->ctrlKey || e->metaKey) ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  g_app->Hidden(e->hidden);
  return EM_FALSE;
}

void OnFrame(void* app) { static_cast<WebApp*>(app)->Frame(emscripten_get_now()); }

}  // namespace

int Run(const engine::GameSetup& game, const engine::Options& options) {
  g_app = new WebApp();
  std::string error = g_app->Open(game, options);
  if (!error.empty()) {
    std::fprintf(stderr, "vexalune: %s\n", error.c_str());
    vx_page_failed(error.c_str());
    return 2;
  }
  const char* canvas = "#canvas";
  emscripten_set_touchstart_callback(canvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchmove_callback(canvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchend_callback(canvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchcancel_callback(canvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, OnMouse);
  // Moves and the release are followed outside the canvas too, so a hold never sticks.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
  // 0: the browser's animation frames set the pace; the loop never blocks the page.
  emscripten_set_main_loop_arg(OnFrame, g_app, 0, 1);
  return 0;
}

}  // namespace vx::web

// For the page and its tests.
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* vx_state() {
  static std::string text;
  text = vx::web::g_app ? vx::web::g_app->State() : "{}";
  return text.c_str();
}
// The heap in use (bytes), for the memory benchmark: the wasm memory itself only ever grows.
EMSCRIPTEN_KEEPALIVE double vx_heap_in_use() { return double(mallinfo().uordblks); }
EMSCRIPTEN_KEEPALIVE double vx_time() { return vx::web::g_app ? vx::web::g_app->Time() : 0.0; }
// Frames run, paused ones included (game time stands still while paused).
EMSCRIPTEN_KEEPALIVE double vx_real_time() { return vx::web::g_app ? vx::web::g_app->RealTime() : 0.0; }
EMSCRIPTEN_KEEPALIVE void vx_hold_clock(int hold) {
  if (vx::web::g_app) vx::web::g_app->HoldClock(hold != 0);
}
EMSCRIPTEN_KEEPALIVE void vx_advance(int frames) {
  if (vx::web::g_app && frames > 0) vx::web::g_app->Advance(frames);
}
// From the page's glue (browser.js): the back gesture, attention lost, and the sound output.
EMSCRIPTEN_KEEPALIVE void vx_back() {
  if (vx::web::g_app) vx::web::g_app->Back();
}
EMSCRIPTEN_KEEPALIVE void vx_focus_lost() {
  if (vx::web::g_app) vx::web::g_app->FocusLost();
}
EMSCRIPTEN_KEEPALIVE void vx_audio_start(int rate) {
  if (vx::web::g_app) vx::web::g_app->StartAudio(rate);
}
EMSCRIPTEN_KEEPALIVE const float* vx_audio_render(int frames) {
  static float silence[2 * 4096] = {};
  return vx::web::g_app ? vx::web::g_app->RenderAudio(frames) : silence;
}
EMSCRIPTEN_KEEPALIVE void vx_audio_drop() {
  if (vx::web::g_app) vx::web::g_app->DropAudio();
}
EMSCRIPTEN_KEEPALIVE void vx_audio_failed(const char* why) {
  if (vx::web::g_app) vx::web::g_app->AudioFailed(why);
}
}
