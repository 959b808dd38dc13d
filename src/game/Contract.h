#pragma once
// The fixed points where the game's code and its scenes meet.
#include <cstdint>
#include <string_view>

namespace vx::contract {

inline constexpr std::string_view kBallTag = "ball";
inline constexpr std::string_view kConfettiTag = "boom";
inline constexpr std::string_view kGameManagerName = "GameManager";
inline constexpr std::string_view kLevelLabelName = "CurrentLevel";
inline constexpr std::string_view kSkyRotation = "_Rotation";

/// The saved progress: the build index (and level number) the front menu starts.
inline constexpr std::string_view kLevelKey = "Level";
inline constexpr int32_t kLevelDefault = 1;

}  // namespace vx::contract
