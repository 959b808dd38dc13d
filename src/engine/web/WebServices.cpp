#include "engine/web/WebServices.h"

#include <emscripten.h>

#include <string>

#include "engine/SystemServices.h"

namespace vx::web {

namespace {

// The link has passed the same check as on the desktop (CheckLink); noopener keeps the new tab from
// reaching back into the game's page.
EM_JS(void, vx_open_link, (const char* link), {
  var url = UTF8ToString(link);
  if (url.startsWith("mailto:")) window.location.href = url;
  else window.open(url, "_blank", "noopener");
});

// The phone's own share sheet. A refusal other than the player's cancel falls back to the panel.
EM_JS(int, vx_system_share, (const char* title, const char* subject, const char* text), {
  var data = {title: UTF8ToString(title), text: UTF8ToString(text)};
  var s = UTF8ToString(subject);
  if (s && !data.text) data.text = s;
  if (!navigator.share || (navigator.canShare && !navigator.canShare(data))) return 0;
  navigator.share(data).catch(function(e) {
    if (e && e.name === "AbortError") return;
    Module.ccall("vx_share_panel", null, ["string", "string", "string"], [data.title, s, data.text]);
  });
  return 1;
});

EM_JS(int, vx_write_clipboard, (const char* text), {
  if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
  navigator.clipboard.writeText(UTF8ToString(text)).catch(function(e) {
    console.error("vexalune: could not copy to the clipboard: " + e);
  });
  return 1;
});

// One write-back at a time; a save asked for while one runs is done after it, so the last value
// always reaches IndexedDB.
EM_JS(void, vx_sync_settings, (), {
  var state = Module.vxSync || (Module.vxSync = {running: false, again: false});
  if (state.running) { state.again = true; return; }
  state.running = true;
  FS.syncfs(false, function done(err) {
    if (err) console.error("vexalune: could not store the settings: " + err);
    if (state.again) { state.again = false; FS.syncfs(false, done); return; }
    state.running = false;
    if (Module.vxSaved) Module.vxSaved();
  });
});

}  // namespace

engine::SystemServices* g_services = nullptr;  // the session's, for the page's fallback to the panel

void UseWebServices(engine::SystemServices& s) {
  g_services = &s;
  s.mode = engine::SystemServices::Mode::Desktop;
  s.launch = [](const std::string& link) { vx_open_link(link.c_str()); };
  s.systemShare = [](std::string_view title, std::string_view subject, std::string_view text) {
    return vx_system_share(std::string(title).c_str(), std::string(subject).c_str(), std::string(text).c_str()) != 0;
  };
  s.setClipboard = [](const std::string& text) { return vx_write_clipboard(text.c_str()) != 0; };
}

void SaveSettings() { vx_sync_settings(); }

}  // namespace vx::web

extern "C" EMSCRIPTEN_KEEPALIVE void vx_share_panel(const char* title, const char* subject, const char* text) {
  if (!vx::web::g_services) return;
  vx::web::g_services->panel.Open(title, subject, text);
  vx::web::g_services->SyncOverlay();
}
