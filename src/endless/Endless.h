#pragma once
// Generated levels around the level flow: the menu's entries, the waiting screen while a level is
// proved, and the flow controller of a generated level. Progress is saved under keys of its own
// ("Endless.Level", "Endless.Seed", "Daily.Won", "Daily.<date>"), never under "Level".
#include <cstdint>
#include <memory>
#include <string>

#include "game/GameManager.h"
#include "platform/Component.h"
#include "platform/Endless.h"
#include "platform/Render.h"

namespace vx::endless {

inline constexpr std::string_view kLevelKey = "Endless.Level";
inline constexpr std::string_view kSeedKey = "Endless.Seed";
/// The fingerprint of the level proved with that seed: a seed that makes another level since (a
/// newer game) is not trusted.
inline constexpr std::string_view kMarkKey = "Endless.Mark";
/// The last UTC date whose daily level was won, as YYYYMMDD.
inline constexpr std::string_view kDailyWonKey = "Daily.Won";

/// The endless run's saved level (1 at the start).
int32_t SavedLevel();
/// "2026-12-23" as 20261223 (0 for anything else).
int32_t DateNumber(const std::string& date);

/// On the menu: its buttons call Endless and Daily; it labels them with the run's level and
/// whether today's level is won.
class EndlessEntry : public Component {
 public:
  static constexpr std::string_view kKind = "EndlessEntry";
  void OnStart() override;
  void Endless();
  void Daily();
};

/// The waiting screen: says what is being made and how the proof goes, and starts the level when
/// it is proved. Back or its button go to the menu.
class EndlessLobby : public Component {
 public:
  static constexpr std::string_view kKind = "EndlessLobby";
  void OnStart() override;
  void OnFrameTick() override;

  Ref<Text> Status;
  Ref<Text> Detail;

 private:
  int32_t shownTried_ = -1;
};

/// The flow controller of a generated level: a win plays the confetti, saves the run's progress
/// and after 2 s brings the next generated level (the daily level goes back to the menu); a loss
/// reloads the same level after 1 s, as in every level.
class EndlessManager : public GameManager {
 public:
  static constexpr std::string_view kKind = "EndlessManager";
  void GameWin() override;

  std::string mode = "endless";
};

}  // namespace vx::endless
