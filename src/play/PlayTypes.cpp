/*
 * Describes the play components to the registry, so a scene file can place them by kind, set the
 * listed fields by name and tie buttons to the listed actions.
 */
#include "play/PlayTypes.h"

#include "play/Hud.h"
#include "play/Screens.h"

namespace vx::play {

void RegisterPlayTypes(Registry& r) {
  r.Add<LevelHud>()
      .Reference("Counter", &LevelHud::Counter)
      .Reference("Message", &LevelHud::Message)
      .String("bestKey", &LevelHud::bestKey);
  r.Add<GoalWatch>();
  r.Add<BoundaryFlash>();
  // Must tick during the pause it sets itself, since Back reaches Continue through OnFrameTick.
  r.Add<PauseMenu>()
      .WhilePaused()
      .Action("Open", &PauseMenu::Open)
      .Action("Continue", &PauseMenu::Continue)
      .Action("Restart", &PauseMenu::Restart)
      .Action("Levels", &PauseMenu::Levels)
      .Action("Menu", &PauseMenu::Menu)
      .Action("ToggleSound", &PauseMenu::ToggleSound);
  // Ticks in a pause so that it can put its card aside and bring it back afterwards.
  r.Add<Teaching>()
      .WhilePaused()
      .String("cards", &Teaching::cards)
      .String("hintSeen", &Teaching::hintSeen)
      .Action("Dismiss", &Teaching::Dismiss);
  // The quit question pauses the game, and Back must still reach Stay.
  r.Add<MenuExtras>()
      .WhilePaused()
      .Action("Levels", &MenuExtras::Levels)
      .Action("Quit", &MenuExtras::Quit)
      .Action("Stay", &MenuExtras::Stay);
  r.Add<Navigate>().Action("Menu", &Navigate::Menu).Action("Levels", &Navigate::Levels);
  r.Add<LevelSelect>()
      .Action("NextPage", &LevelSelect::NextPage)
      .Action("PreviousPage", &LevelSelect::PreviousPage);
  // Slots count from 1; one left at 0 maps to level 0, which is never open.
  r.Add<LevelTile>().Number("slot", &LevelTile::slot).Action("Choose", &LevelTile::Choose);
}

}  // namespace vx::play
