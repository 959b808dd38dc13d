#pragma once
// Switches the system services from recording to the real desktop: links open in the user's browser
// (LinkOpener), shares open the share panel over the game, and "Copy" uses the SDL clipboard.
namespace vx::engine {
class SystemServices;
}

namespace vx::desktop {

/// Call once the SDL video subsystem is up (the clipboard needs it). A run that only takes
/// screenshots passes false, so a scripted press shows the panel but starts no browser.
void UseDesktopServices(engine::SystemServices& services, bool openLinks = true);

}  // namespace vx::desktop
