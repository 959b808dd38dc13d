/*
 * Binds the level-play components and their settable members by name.
 */
#include "game/GameTypes.h"

#include "game/BallAccounting.h"
#include "game/GameManager.h"
#include "game/RotationDrivers.h"

namespace vx {

void RegisterGameTypes(Registry& r) {
  r.Add<GameManager>();
  r.Add<ballCollector>();
  r.Add<GameBoundry>();
  // CoinManager never looks up its controller, unlike ballCollector and GameBoundry, so the handle
  // is bound here.
  r.Add<CoinManager>().Reference("_gameManager", &CoinManager::_gameManager);
  r.Add<RotatePuzzle>().Number("speed", &RotatePuzzle::speed);
  r.Add<MenuSpin>().Number("speed", &MenuSpin::speed);
}

}  // namespace vx
