#include "game/BallAccounting.h"

#include <string>

#include "elements/Colors.h"
#include "game/Contract.h"
#include "platform/Play.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx {

namespace {
Ref<GameManager> FindController() { return FindByName(contract::kGameManagerName).Get<GameManager>(); }
}  // namespace

void ballCollector::OnStart() {
  _gameManager = FindController();
  Ref<GoalColor> color = Owner().Get<GoalColor>();
  colored_ = bool(color);
  color_ = colored_ ? color->color : std::string();
  std::vector<ObjectRef> balls = FindAllByTag(contract::kBallTag);
  if (colored_) {
    TotalBall = 0;
    for (const ObjectRef& b : balls) TotalBall += ColorOfBall(b) == color_ ? 1 : 0;
  } else {
    TotalBall = int32_t(balls.size());
  }
  Log(std::to_string(TotalBall));
  BallCount = 0;
  GameWin = false;
  tookLast_ = false;
}

void ballCollector::OnContact(ObjectRef other) {
  if (!other.HasTag(contract::kBallTag)) return;
  if (colored_ && ColorOfBall(other) != color_) return;  // not ours: it rolls on as on a wall
  Log("Hit");
  if (colored_) {
    // Hidden at once, so the balls still in play are the ones found; the goal that takes the last
    // of them is the one that wins, once, however many goals there are.
    SetActive(other, false);
    tookLast_ = FindAllByTag(contract::kBallTag).empty();
  }
  Destroy(other);
  BallCount++;
}

void ballCollector::OnFrameTick() {
  if (colored_) {
    if (tookLast_ && !GameWin) {
      _gameManager->GameWin();
      GameWin = true;
    }
    return;
  }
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
