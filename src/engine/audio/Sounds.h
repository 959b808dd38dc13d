#pragma once
// The game's sounds over the mixer: the cues the play layer asks for, the knocks and rolling the
// physics makes, and an ambient bed for each sky. The backend owns the device; this owns the rest.
#include <array>

#include "engine/audio/Mixer.h"
#include "platform/Play.h"

namespace vx::engine {
class Runtime;
}

namespace vx::engine::audio {

class Sounds {
 public:
  /// Makes every clip (a few milliseconds of synthesis).
  explicit Sounds(int rate = 48000);

  Mixer& Output() { return mixer_; }
  void Play(sound::Cue cue, float gain);
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  /// Once a frame, after it ran: the physics' knocks and rolling, and the sky's bed.
  void Update(Runtime& rt);

 private:
  Mixer mixer_;
  std::array<int, size_t(sound::Cue::Count)> cues_{};
  std::array<int, 5> ambient_{};
  int roll_ = -1;
  bool enabled_ = true;
};

}  // namespace vx::engine::audio
