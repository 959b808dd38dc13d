#pragma once
// Balls of more than one colour and goals of their own: a goal with a colour takes only the balls
// of that colour (the others roll on it as on a wall), and the level is won when every ball is in a
// goal of its colour. The collector (game/BallAccounting) applies the rule; these carry the colours.
#include <string>
#include <string_view>

#include "platform/Component.h"

namespace vx {

/// The colour of a ball, by name ("pink"); a ball without one has the empty colour.
class BallColor : public Component {
 public:
  static constexpr std::string_view kKind = "BallColor";
  std::string color;
};

/// The colour of the balls a goal takes, by name.
class GoalColor : public Component {
 public:
  static constexpr std::string_view kKind = "GoalColor";
  std::string color;
};

/// The colour the object carries as a ball: its BallColor's, else empty.
std::string ColorOfBall(ObjectRef ball);

}  // namespace vx
