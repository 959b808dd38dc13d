#pragma once
// The front menu: shows the saved level and turns its buttons into a scene load, links and a share.
#include <cstdint>
#include <string_view>

#include "platform/Component.h"
#include "platform/Render.h"

namespace vx {

class MenuManager : public Component {
 public:
  static constexpr std::string_view kKind = "MenuManager";

  void OnStart() override;

  // Button actions.
  void StartGame();
  void MoreGame();
  void RateUs();
  void Share();

  Ref<Text> LevelText;

 private:
  int32_t Level = 0;
};

}  // namespace vx
