/*
 * Makes the menu's two button handlers, the waiting screen's text references and the manager's
 * mode reachable by name through the registry.
 */
#include "endless/EndlessTypes.h"

#include "endless/Endless.h"

namespace vx::endless {

void RegisterEndlessTypes(Registry& r) {
  r.Add<EndlessEntry>().Action("Endless", &EndlessEntry::Endless).Action("Daily", &EndlessEntry::Daily);
  r.Add<EndlessLobby>().Reference("Status", &EndlessLobby::Status).Reference("Detail", &EndlessLobby::Detail);
  r.Add<EndlessManager>().String("mode", &EndlessManager::mode);
}

}  // namespace vx::endless
