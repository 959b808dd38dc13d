#include "engine/desktop/DesktopServices.h"

#include <SDL2/SDL.h>

#include "engine/SystemServices.h"

namespace vx::desktop {

void UseDesktopServices(bool openLinks) {
  auto& services = engine::SystemServices::Current();
  services.mode = engine::SystemServices::Mode::Desktop;
  if (!openLinks) services.opener.clear();
  services.setClipboard = [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; };
}

}  // namespace vx::desktop
