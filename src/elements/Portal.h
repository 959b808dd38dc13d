#pragma once
// A portal pair: a ball whose centre comes within a portal's radius leaves its partner's centre,
// its velocity turned by the angle from this portal to the partner.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"

namespace vx {

class Portal : public Component {
 public:
  static constexpr std::string_view kKind = "Portal";
  void OnStart() override;
  void OnPhysicsStep() override;

  /// The name of the other portal of the pair (it names this one back).
  std::string partner;
  /// Metres from the portal's centre within which a ball's centre is taken in.
  float radius = 0.35f;

 private:
  void Arrive(ObjectRef ball);
  Ref<Portal> partner_;
  /// Balls that came out here and have not yet left: they are not sent back until they do, so no
  /// ball goes to and fro between the two.
  std::vector<ObjectRef> arrived_;
};

}  // namespace vx
