#include "game/GameManager.h"

#include <cstdint>

#include "game/Contract.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx {

namespace {

/// Waits, then loads the active scene's build index plus `offset`. The index is read when the wait is
/// over, so the task holds no reference to any scene object.
class DelayedLoad : public WaitThen {
 public:
  DelayedLoad(double delay, int offset) : WaitThen(Wait::For(delay)), offset_(offset) {}

 private:
  void Then() override { scenes::Load(int64_t(scenes::ActiveIndex()) + offset_); }
  int offset_;
};

}  // namespace

std::unique_ptr<Task> GameManager::LoadNextLevel() { return std::make_unique<DelayedLoad>(2.0, 1); }
std::unique_ptr<Task> GameManager::GameOver() { return std::make_unique<DelayedLoad>(1.0, 0); }

void GameManager::OnStart() {
  ObjectRef boom = FindByTag(contract::kConfettiTag);
  Confetti = boom.Get<ParticleEffect>();
  CurrentLevel = FindByName(contract::kLevelLabelName).Get<Text>();
  SetLevelName();
}

void GameManager::SetLevelName() { CurrentLevel->SetText("" + scenes::ActiveName()); }

void GameManager::OnFrameTick() {
  float t = float(clock::GameTime());
  SetFloat(SkyMaterial(), contract::kSkyRotation, t * 0.8f);
}

void GameManager::GameWin() {
  if (Confetti) Confetti->Play(true);
  StartTask(LoadNextLevel());
  int32_t saved = settings::ReadInt(contract::kLevelKey, contract::kLevelDefault);
  // Saturate: wrapping past the largest value would lower the saved progress.
  settings::WriteInt(contract::kLevelKey, saved == INT32_MAX ? saved : saved + 1);
}

void GameManager::GameLost() { StartTask(GameOver()); }

}  // namespace vx
