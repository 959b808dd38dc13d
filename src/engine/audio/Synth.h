#pragma once
// The game's sounds, made by the game itself at start-up: no sample files to ship or license.
#include <cstdint>

#include "engine/audio/Mixer.h"

namespace vx::engine::audio {

/// A ball meeting a wall: a short low knock.
Clip MakeImpact(int rate);
/// A ball into the goal: a small bell.
Clip MakeChime(int rate);
/// A level won: a rising phrase of bells.
Clip MakeWinPhrase(int rate);
/// A level lost: a soft falling pair of notes.
Clip MakeLoss(int rate);
/// A button: a dry tick.
Clip MakeClick(int rate);
/// Rolling: a seamless loop of low rumbling noise, played louder the faster a ball rolls.
Clip MakeRoll(int rate);
/// A soft ambient bed for a sky preset (its index in the presets), a seamless loop.
Clip MakeAmbient(int preset, int rate);

}  // namespace vx::engine::audio
