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
  /// The mixer's rate, fixed before the device exists; the device converts if it must.
  static constexpr int kRate = 48000;
  /// Opens the default output playing `made` (sounds made at kRate, perhaps on another thread while
  /// the window opened), or sounds made here; Ok() tells whether it is playing.
  explicit AudioDevice(engine::Trace& trace, std::unique_ptr<engine::audio::Sounds> made = nullptr);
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
