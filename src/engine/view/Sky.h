#pragma once
// The sky presets a scene names in "sky": {"material": ...}: the one table that the scene loader
// checks names against and the renderer paints from.
#include <array>
#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>

namespace vx::engine {

struct SkyPreset {
  std::string_view name;
  uint32_t top, horizon, bottom;  // 0xrrggbb
  glm::vec3 sunDir;
  uint32_t sun;
  float sunSize;  // radians; 0: none
  uint32_t cloud;
  float coverage, cloudAlpha, stars, aurora;
  uint32_t ambientTop, ambientBottom;  // the light they cast on the models
};

inline constexpr std::array<SkyPreset, 5> kSkyPresets = {{
    {"dusk", 0x241a57, 0xff9468, 0x5a2f66, {0.25f, 0.06f, -1}, 0xffd09a, 0.05f, 0xffb3a0, 0.52f, 0.85f, 0.55f, 0,
     0x9a8fd6, 0xc08088},
    {"day", 0x2f7fdc, 0xc4e6ff, 0x8fc3e8, {-0.35f, 0.55f, -1}, 0xfff6dc, 0.04f, 0xffffff, 0.5f, 0.9f, 0, 0, 0xc6dcff,
     0xe0d4c0},
    {"dawn", 0x6584d6, 0xffc8bc, 0xdca2b8, {-0.4f, 0.04f, -1}, 0xffe2c4, 0.05f, 0xfff0ee, 0.56f, 0.8f, 0.12f, 0,
     0xc0c4f0, 0xf0c0c0},
    {"night", 0x060a22, 0x1c2a60, 0x0a0e28, {0.35f, 0.42f, -1}, 0xe6ecff, 0.025f, 0x28325e, 0.6f, 0.55f, 1.0f, 0,
     0x5a6ab0, 0x30305c},
    {"aurora", 0x03121f, 0x0c3a4a, 0x051c26, {0, -1, 0}, 0x000000, 0, 0x0c2a38, 0.7f, 0.4f, 0.85f, 1.0f, 0x4a8a9a,
     0x24404a},
}};

/// Index into kSkyPresets, or -1 for an unknown name (names are exact).
constexpr int SkyPresetIndex(std::string_view name) {
  for (size_t i = 0; i < kSkyPresets.size(); ++i)
    if (kSkyPresets[i].name == name) return int(i);
  return -1;
}

}  // namespace vx::engine
