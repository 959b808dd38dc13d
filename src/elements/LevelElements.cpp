/*
 * Ties each element type to the field names through which the registry reaches its members, text
 * by String and numbers by Number. Members such as Switch::open_ or Portal::partner_ stay out:
 * they are run state the elements set themselves.
 */
#include "elements/LevelElements.h"

#include "elements/Colors.h"
#include "elements/Gear.h"
#include "elements/Magnet.h"
#include "elements/OneWayGate.h"
#include "elements/Portal.h"
#include "elements/Switch.h"

namespace vx {

void RegisterLevelElements(Registry& r) {
  r.Add<Switch>().String("door", &Switch::door).Number("hold", &Switch::hold);
  r.Add<Magnet>().Number("strength", &Magnet::strength).Number("range", &Magnet::range);
  r.Add<OneWayGate>().Number("angle", &OneWayGate::angle);
  r.Add<Gear>().String("driver", &Gear::driver).Number("ratio", &Gear::ratio);
  r.Add<Portal>().String("partner", &Portal::partner).Number("radius", &Portal::radius);
  r.Add<BallColor>().String("color", &BallColor::color);
  r.Add<GoalColor>().String("color", &GoalColor::color);
}

}  // namespace vx
