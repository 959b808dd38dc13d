#include "frontend/MenuManager.h"

#include <string>

#include "frontend/AppInfo.h"
#include "game/Contract.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "platform/System.h"

namespace vx {

void MenuManager::OnStart() {
  // Read first: StartGame still loads the right level when the label is missing.
  Level = settings::ReadInt(contract::kLevelKey, contract::kLevelDefault);
  LevelText->SetText("Level " + std::to_string(Level));
}

void MenuManager::StartGame() { scenes::Load(Level); }

void MenuManager::MoreGame() { OpenUrl(AppInfo::Instance->MORE_GAME); }

void MenuManager::RateUs() { OpenUrl(AppInfo::Instance->RATE_US); }

void MenuManager::Share() {
  ShareRequest request;
  request.SetText(AppInfo::Instance->SHARE_TEXT).Show();
}

}  // namespace vx
