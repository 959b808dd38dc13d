#pragma once
// Clock, pointer, settings store and log: the small services every component may use.
#include <cstdint>
#include <string_view>

#include "Ref.h"

namespace vx {

namespace clock {
/// Game time in seconds at the start of the current frame, counted from app start.
double GameTime();
/// Length of the current step: inside a physics step the physics step, else the frame's.
float StepDuration();
}  // namespace clock

namespace pointer {
/// Whether the pointer button is held; button 0 is the primary pointer (mouse button or first finger).
bool Held(int button);
/// Position in screen pixels from the top-left corner.
float X();
float Y();
/// Screen width in whole pixels, in the same unit as the position.
int ScreenWidth();
}  // namespace pointer

namespace settings {
/// The integer stored under `key`, or `fallback` when there is none.
int32_t ReadInt(std::string_view key, int32_t fallback);
/// Stores `value` under `key`.
void WriteInt(std::string_view key, int32_t value);
}  // namespace settings

/// One informational line in the engine log.
void Log(std::string_view line);

}  // namespace vx
