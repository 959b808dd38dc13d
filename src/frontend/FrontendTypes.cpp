/*
 * Ties string names to member pointers, so that text fields, the level label and button actions
 * can be reached by name on the menu and app-service components.
 */
#include "frontend/FrontendTypes.h"

#include "frontend/AppInfo.h"
#include "frontend/MenuManager.h"
#include "frontend/ShareAndRate.h"

namespace vx {

void RegisterFrontendTypes(Registry& r) {
  r.Add<AppInfo>()
      .String("APP_NAME", &AppInfo::APP_NAME)
      .String("MORE_GAME", &AppInfo::MORE_GAME)
      .String("RATE_US", &AppInfo::RATE_US)
      .String("SHARE_TEXT", &AppInfo::SHARE_TEXT);
  // Nothing to bind: its one text is static and private, shared by the class rather than set per
  // object.
  r.Add<Adcontrol>();
  r.Add<MenuManager>()
      .Reference("LevelText", &MenuManager::LevelText)
      .Action("StartGame", &MenuManager::StartGame)
      .Action("MoreGame", &MenuManager::MoreGame)
      .Action("RateUs", &MenuManager::RateUs)
      .Action("Share", &MenuManager::Share);
  r.Add<ShareAndRate>()
      .Action("OnAndroidTextSharingClick", &ShareAndRate::OnAndroidTextSharingClick)
      .Action("OniOSTextSharingClick", &ShareAndRate::OniOSTextSharingClick)
      .Action("RateUs", &ShareAndRate::RateUs);
}

}  // namespace vx
