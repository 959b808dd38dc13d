#pragma once
// A one-way gate: balls pass through its shapes one way and are stopped coming back.
#include <string_view>

#include "platform/Component.h"

namespace vx {

class OneWayGate : public Component {
 public:
  static constexpr std::string_view kKind = "OneWayGate";
  void OnStart() override;

  /// The way through, degrees in the gate's own frame: 0 along its x axis, 90 along its y. The
  /// default lets balls drop through a floor and keeps them from rising back.
  float angle = -90;
};

}  // namespace vx
