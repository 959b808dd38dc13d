#include "engine/desktop/DesktopServices.h"

#include <SDL2/SDL.h>

#include "engine/SystemServices.h"

namespace vx::desktop {

void UseDesktopServices(engine::SystemServices& services, bool openLinks) {
  services.mode = engine::SystemServices::Mode::Desktop;
  if (!openLinks) services.opener.clear();
  services.setClipboard = [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; };
}

}  // namespace vx::desktop
