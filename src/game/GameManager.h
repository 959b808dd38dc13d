#pragma once
#include <memory>

#include "platform/Component.h"
#include "platform/Render.h"

namespace vx {

/// The level flow controller: shows the level's name, turns the sky, and turns a win or a loss into
/// the next scene load. It acts on every report as it comes; counting is the collectors' business.
class GameManager : public Component {
 public:
  static constexpr std::string_view kKind = "GameManager";

  void OnStart() override;
  void OnFrameTick() override;

  void SetLevelName();
  /// Virtual for the flow controllers of levels outside the roster (generated ones), which keep
  /// their progress apart from the saved "Level".
  virtual void GameWin();
  void GameLost();

 protected:
  Ref<ParticleEffect> Confetti;

 private:
  std::unique_ptr<Task> LoadNextLevel();
  std::unique_ptr<Task> GameOver();

  Ref<Text> CurrentLevel;
};

}  // namespace vx
