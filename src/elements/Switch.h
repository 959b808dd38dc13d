#pragma once
// A pressure switch and its door: while a ball rests on the switch, the door stands open (it is
// hidden and lets everything through); once the switch is free it closes again after `hold`.
#include <string>
#include <string_view>

#include "platform/Component.h"

namespace vx {

class Switch : public Component {
 public:
  static constexpr std::string_view kKind = "Switch";
  void OnStart() override;
  void OnPhysicsStep() override;

  /// The name of the door object (its shapes are the door).
  std::string door;
  /// Seconds the door stays open after the last ball leaves the switch.
  float hold = 0.5f;

  bool Open() const { return open_; }

 private:
  void SetOpen(bool open);
  ObjectRef door_;
  bool open_ = false;
  bool pressed_ = false;
  float freeFor_ = 0;
};

}  // namespace vx
