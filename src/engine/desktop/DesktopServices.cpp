/*
 * Fills in the caller's services object with desktop mode and handlers.
 */
#include "engine/desktop/DesktopServices.h"

#include <SDL2/SDL.h>

#include "engine/SystemServices.h"
#include "engine/desktop/LinkOpener.h"

namespace vx::desktop {

void UseDesktopServices(engine::SystemServices& services, bool openLinks) {
  services.mode = engine::SystemServices::Mode::Desktop;
  // The returned opener can be dropped, since the launch handler holds a share of it.
  if (openLinks) OpenLinksWith(services);
  // SDL returns 0 on success, hence the comparison.
  services.setClipboard = [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; };
}

}  // namespace vx::desktop
