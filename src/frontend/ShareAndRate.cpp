#include "frontend/ShareAndRate.h"

#include "platform/System.h"

namespace vx {

namespace {

/// Builds a text-sharing intent at the end of the frame and offers it in a chooser. A failing bridge
/// call raises, which ends the task there.
class ShareText : public WaitThen {
 public:
  ShareText(std::string subject, std::string body)
      : WaitThen(Wait::EndOfFrame()), subject_(std::move(subject)), body_(std::move(body)) {}

 private:
  void Then() override {
    bridge::Class intentClass("android.content.Intent");
    bridge::Object intent("android.content.Intent", {});
    intent.CallObject("setAction", {intentClass.StaticText("ACTION_SEND")});
    intent.CallObject("setType", {"text/plain"});
    intent.CallObject("putExtra", {intentClass.StaticText("EXTRA_SUBJECT"), subject_});
    intent.CallObject("putExtra", {intentClass.StaticText("EXTRA_TEXT"), body_});
    bridge::Class player(bridge::kPlayerActivityClass);
    bridge::Object activity = player.StaticObject("currentActivity");
    bridge::Object chooser = intentClass.CallStaticObject("createChooser", {intent, "Share Via"});
    activity.Call("startActivity", {chooser});
  }

  std::string subject_, body_;
};

}  // namespace

std::unique_ptr<Task> ShareAndRate::ShareAndroidText() { return std::make_unique<ShareText>(subject, body); }

void ShareAndRate::OnAndroidTextSharingClick() { StartTask(ShareAndroidText()); }

void ShareAndRate::OniOSTextSharingClick() {}

void ShareAndRate::RateUs() { OpenUrl("market://details?id=" + std::string(identity::kAppId)); }

}  // namespace vx
