#include "game/BallAccounting.h"

#include <string>

#include "game/Contract.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx {

namespace {
Ref<GameManager> FindController() { return FindByName(contract::kGameManagerName).Get<GameManager>(); }
}  // namespace

void ballCollector::OnStart() {
  _gameManager = FindController();
  TotalBall = int32_t(FindAllByTag(contract::kBallTag).size());
  Log(std::to_string(TotalBall));
  BallCount = 0;
  GameWin = false;
}

void ballCollector::OnContact(ObjectRef other) {
  if (!other.HasTag(contract::kBallTag)) return;
  Log("Hit");
  Destroy(other);
  BallCount++;
}

void ballCollector::OnFrameTick() {
  if (BallCount == TotalBall && !GameWin) {
    _gameManager->GameWin();
    GameWin = true;
  }
}

void ballCollector::addBall() { BallCount++; }

void GameBoundry::OnStart() { _gameManager = FindController(); }

void GameBoundry::OnContact(ObjectRef other) {
  if (!other.HasTag(contract::kBallTag)) return;
  Log("Hit");
  _gameManager->GameLost();
}

Ref<CoinManager> CoinManager::Instance;

void CoinManager::OnCreate() { ClaimSingleton(this, Instance); }

void CoinManager::OnStart() {
  BallCount = 0;
  GameWin = false;
}

void CoinManager::OnFrameTick() {
  if (BallCount >= 5 && !GameWin) {
    _gameManager->GameWin();
    GameWin = true;
  }
}

void CoinManager::addBall() { BallCount++; }

}  // namespace vx
