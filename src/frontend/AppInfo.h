#pragma once
// The objects that live across scene loads: the app's identity record and the status-text holder.
#include <string>
#include <string_view>

#include "platform/Component.h"

namespace vx {

namespace identity {
/// The web address of the game's own store page, fixed by the build.
extern const std::string_view kStorePage;
/// The application identifier the store knows the game by, fixed by the build.
extern const std::string_view kAppId;
}  // namespace identity

/// The app's identity: its name, the more-games and rating links, and the text to share. The first
/// one created in the run holds for the whole run; copies in later scenes remove themselves.
class AppInfo : public Component {
 public:
  static constexpr std::string_view kKind = "AppInfo";
  static Ref<AppInfo> Instance;

  void OnCreate() override;

  std::string APP_NAME = "Vexalune";
  std::string MORE_GAME{identity::kStorePage};
  std::string RATE_US{identity::kStorePage};
  std::string SHARE_TEXT{identity::kStorePage};
};

/// Keeps one class-wide status text that code may set and nothing reads.
class Adcontrol : public Component {
  static std::string outputMessage;

 public:
  static constexpr std::string_view kKind = "Adcontrol";
  static Ref<Adcontrol> instance;
  /// Write only: replaces the status text.
  static void OutputMessage(std::string text) { outputMessage = std::move(text); }

  void OnCreate() override;
};

}  // namespace vx
