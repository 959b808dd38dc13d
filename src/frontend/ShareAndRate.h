#pragma once
// Shares a fixed subject and text through the phone's own share intent, and opens the store's rating
// page. Works wherever a scene places it; it needs neither AppInfo nor the share-sheet plug-in.
#include <memory>
#include <string>
#include <string_view>

#include "frontend/AppInfo.h"
#include "platform/Component.h"

namespace vx {

class ShareAndRate : public Component {
 public:
  static constexpr std::string_view kKind = "ShareAndRate";

  // Button actions.
  void OnAndroidTextSharingClick();
  void OniOSTextSharingClick();
  void RateUs();

 private:
  std::unique_ptr<Task> ShareAndroidText();

  std::string subject = "Install this amazing Game";
  std::string body{identity::kStorePage};
};

}  // namespace vx
