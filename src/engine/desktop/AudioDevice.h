#pragma once
// The SDL audio device that plays the mixer. Without a device (a server, CI) the game stays
// silent and says so in one informational line.
#include <cstdint>
#include <memory>

#include "engine/Trace.h"
#include "engine/audio/Sounds.h"

namespace vx::desktop {

class AudioDevice {
 public:
  /// Makes the sounds and opens the default output; Ok() tells whether it is playing.
  explicit AudioDevice(engine::Trace& trace);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  bool Ok() const { return device_ != 0; }
  /// Only while Ok().
  engine::audio::Sounds& Sounds() { return *sounds_; }

 private:
  std::unique_ptr<engine::audio::Sounds> sounds_;
  uint32_t device_ = 0;
  bool started_ = false;
};

}  // namespace vx::desktop
