#pragma once
// The components that watch the balls and report how a level run ends to the level flow controller.
#include <string>

#include "game/GameManager.h"
#include "platform/Component.h"

namespace vx {

/// The goal collector: counts the balls at the start, destroys and counts every ball that touches it,
/// and declares the win once, on the first frame tick at which the count equals the total.
/// A goal with a GoalColor takes only the balls of its colour, and wins once it has taken the last
/// ball left in play (every ball then sits in a goal of its colour).
class ballCollector : public Component {
 public:
  static constexpr std::string_view kKind = "ballCollector";

  void OnStart() override;
  void OnContact(ObjectRef other) override;
  void OnFrameTick() override;

  void addBall();

 private:
  Ref<GameManager> _gameManager;
  int32_t TotalBall = 0;
  int32_t BallCount = 0;
  bool GameWin = false;
  bool colored_ = false;
  std::string color_;
  bool tookLast_ = false;
};

/// A boundary object: every ball that touches it makes the controller declare the loss.
class GameBoundry : public Component {
 public:
  static constexpr std::string_view kKind = "GameBoundry";

  void OnStart() override;
  void OnContact(ObjectRef other) override;

 private:
  Ref<GameManager> _gameManager;
};

/// A second counter with a fixed threshold of five, living across scene loads. Counts only through
/// addBall; its controller is the one set in the scene that created it.
class CoinManager : public Component {
 public:
  static constexpr std::string_view kKind = "CoinManager";
  static Ref<CoinManager> Instance;

  void OnCreate() override;
  void OnStart() override;
  void OnFrameTick() override;

  void addBall();

  int32_t BallCount = 0;
  Ref<GameManager> _gameManager;

 private:
  bool GameWin = false;
};

}  // namespace vx
