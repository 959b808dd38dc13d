#pragma once
// The mixer: one-shot voices and looping beds over clips made at start-up. The game thread queues
// sounds through a single-producer ring; the audio thread mixes them with no allocation and no lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vx::engine::audio {

/// Mono samples at their own rate, -1 to 1.
struct Clip {
  std::vector<float> samples;
  int rate = 48000;
};

class Mixer {
 public:
  static constexpr int kVoices = 24;
  static constexpr int kBeds = 2;
  /// Output never goes past this, however many voices sound at once.
  static constexpr float kCeiling = 0.89f;

  explicit Mixer(int rate = 48000) : rate_(rate) {}

  /// Adds a clip; only before the audio thread starts (the table is read without a lock).
  int AddClip(Clip clip);
  int Rate() const { return rate_; }

  /// Game thread. Queues a one-shot; false (and nothing plays) when the queue is full.
  bool Play(int clip, float gain, float pitch = 1.0f);
  /// Game thread. A looping bed: which clip (-1: none) and how loud; the audio thread fades to it.
  void SetBed(int bed, int clip, float gain);
  /// Game thread. Scales everything; 0 silences the game without stopping the device.
  void SetMaster(float gain) { master_.store(gain, std::memory_order_relaxed); }

  /// Audio thread. Mixes `frames` stereo frames (interleaved left, right) into `out`.
  void Render(float* out, int frames);

  /// Audio side. Forgets the one-shots queued since the last Render: an output that stopped for a
  /// while (a hidden page) must not play them all at once when it comes back.
  void Discard() { read_.store(written_.load(std::memory_order_acquire), std::memory_order_release); }

  /// Voices sounding after the last Render (for tests).
  int ActiveVoices() const;

 private:
  struct Command {
    int clip;
    float gain, pitch;
  };
  struct Voice {
    const Clip* clip = nullptr;
    double position = 0, step = 1;
    float gain = 0;
  };
  struct Bed {
    std::atomic<int> want{-1};
    std::atomic<float> wantGain{0};
    int clip = -1;
    double position = 0;
    float gain = 0;
  };

  int rate_;
  std::vector<Clip> clips_;
  std::array<Command, 64> ring_{};
  std::atomic<uint32_t> written_{0}, read_{0};
  std::array<Voice, kVoices> voices_{};
  std::array<Bed, kBeds> beds_{};
  std::atomic<float> master_{1.0f};
  float envelope_ = 0, masterNow_ = 1;
};

}  // namespace vx::engine::audio
