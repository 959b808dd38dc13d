#pragma once
// What a player sees of a level run beside the level flow: the ball counter, the word at a win or
// a loss, the best time, and the flash of a boundary that was touched. It watches; it never decides
// a win or a loss, which stay the ball accounting's.
#include <cstdint>
#include <string>

#include "platform/Component.h"
#include "platform/Render.h"

namespace vx::play {

class LevelHud : public Component {
 public:
  static constexpr std::string_view kKind = "LevelHud";

  void OnStart() override;
  void OnFrameTick() override;

  /// A ball went into the goal.
  void BallIn();
  /// A ball touched a boundary.
  void BoundaryTouched();

  int32_t InGoal() const { return inGoal_; }
  /// Won or lost: the level's word is up and a load is on its way.
  bool Ended() const { return wonAt_ >= 0 || lostAt_ >= 0; }
  int32_t Total() const { return total_; }

  Ref<Text> Counter;
  Ref<Text> Message;
  /// Where the best time is kept; empty: "Best.<build index>" in a level of the roster, none elsewhere.
  std::string bestKey;

 private:
  void ShowCount();
  int32_t total_ = 0, inGoal_ = 0;
  double startedAt_ = 0, wonAt_ = -1, lostAt_ = -1;
};

/// On the goal, before the collector: tells the hud of every ball that drops in.
class GoalWatch : public Component {
 public:
  static constexpr std::string_view kKind = "GoalWatch";
  void OnStart() override;
  void OnContact(ObjectRef other) override;

 private:
  Ref<LevelHud> hud_;
};

/// On a boundary: flashes it and the ball that touched it, and tells the hud.
class BoundaryFlash : public Component {
 public:
  static constexpr std::string_view kKind = "BoundaryFlash";
  void OnStart() override;
  void OnContact(ObjectRef other) override;
  void OnFrameTick() override;

 private:
  Ref<LevelHud> hud_;
  ObjectRef ball_;
  double until_ = -1;
};

/// The best time of a level, in milliseconds under "Best.<build index>"; 0 when there is none.
int32_t BestTimeMs(int buildIndex);
/// "12.3 s", "1:05.0".
std::string FormatTime(int32_t milliseconds);

}  // namespace vx::play
