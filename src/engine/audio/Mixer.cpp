/*
 * Mixes queued one-shots and looping beds into one mono signal, written to both stereo channels.
 * Play fills a ring and SetBed stores wishes in atomics; Render drains the ring into voices, then
 * sums voices and beds sample by sample through the master level and a limiter. Voices point into
 * the clip table, so clips must be added before rendering starts.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace vx::engine::audio {

namespace {

// Interpolates linearly: position 2.25 gives three quarters of sample 2 and one quarter of sample
// 3. Samples past the end read as 0.
float Sample(const Clip& c, double at) {
  size_t i = size_t(at);
  float f = float(at - double(i));
  float a = i < c.samples.size() ? c.samples[i] : 0.0f;
  float b = i + 1 < c.samples.size() ? c.samples[i + 1] : 0.0f;
  return a + (b - a) * f;
}

}  // namespace

int Mixer::AddClip(Clip clip) {
  clips_.push_back(std::move(clip));
  return int(clips_.size()) - 1;
}

bool Mixer::Play(int clip, float gain, float pitch) {
  // Written as !(gain > 0) so that a NaN gain is refused too.
  if (clip < 0 || size_t(clip) >= clips_.size() || !(gain > 0)) return false;
  uint32_t w = written_.load(std::memory_order_relaxed);
  // The counters are never reduced to slots, so their unsigned difference is the number waiting,
  // even after they wrap: written 70 and read 6 means 64, full.
  if (w - read_.load(std::memory_order_acquire) >= ring_.size()) return false;
  ring_[w % ring_.size()] = {clip, std::min(gain, 1.0f), std::clamp(pitch, 0.25f, 4.0f)};
  written_.store(w + 1, std::memory_order_release);
  return true;
}

void Mixer::SetBed(int bed, int clip, float gain) {
  if (bed < 0 || bed >= kBeds) return;
  if (clip >= int(clips_.size())) clip = -1;
  beds_[size_t(bed)].want.store(clip, std::memory_order_relaxed);
  beds_[size_t(bed)].wantGain.store(std::clamp(gain, 0.0f, 1.0f), std::memory_order_relaxed);
}

int Mixer::ActiveVoices() const {
  return int(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.clip != nullptr; }));
}

void Mixer::Render(float* out, int frames) {
  // New sounds first; with every voice busy the quietest one gives way.
  uint32_t end = written_.load(std::memory_order_acquire);
  for (uint32_t r = read_.load(std::memory_order_relaxed); r != end; ++r) {
    const Command& c = ring_[r % ring_.size()];
    Voice* v = &voices_[0];
    for (Voice& candidate : voices_) {
      if (!candidate.clip) {
        v = &candidate;
        break;
      }
      if (candidate.gain < v->gain) v = &candidate;
    }
    // The step converts rates: an 8000 Hz clip in a 48000 Hz mix at pitch 1 moves a sixth of a
    // sample per frame.
    const Clip& clip = clips_[size_t(c.clip)];
    *v = {&clip, 0.0, double(clip.rate) / double(rate_) * double(c.pitch), c.gain};
  }
  // Released only after the commands are copied out, since Play may then overwrite their slots.
  read_.store(end, std::memory_order_release);

  float wantMaster = master_.load(std::memory_order_relaxed);
  // About 20 ms to follow a change of level, so nothing clicks.
  const float follow = 1.0f - std::exp(-1.0f / (0.02f * float(rate_)));
  const float release = std::exp(-1.0f / (0.25f * float(rate_)));
  for (Bed& b : beds_) {
    int want = b.want.load(std::memory_order_relaxed);
    // A bed changes clip only once the old one has faded below 0.001; until then the loop below
    // steers its gain to 0.
    if (want != b.clip && b.gain < 1e-3f) {
      b.clip = want;
      b.position = 0;
    }
  }
  for (int f = 0; f < frames; ++f) {
    float mix = 0;
    for (Voice& v : voices_) {
      if (!v.clip) continue;
      mix += Sample(*v.clip, v.position) * v.gain;
      v.position += v.step;
      if (v.position >= double(v.clip->samples.size())) v.clip = nullptr;
    }
    for (Bed& b : beds_) {
      int want = b.want.load(std::memory_order_relaxed);
      float target = want == b.clip ? b.wantGain.load(std::memory_order_relaxed) : 0.0f;
      b.gain += (target - b.gain) * follow;
      if (b.clip < 0) continue;
      const Clip& c = clips_[size_t(b.clip)];
      if (c.samples.empty()) continue;
      mix += Sample(c, b.position) * b.gain;
      b.position += double(c.rate) / double(rate_);
      // Subtracting the length keeps the fraction of a sample, so the loop's timing does not slip.
      if (b.position >= double(c.samples.size())) b.position -= double(c.samples.size());
    }
    masterNow_ += (wantMaster - masterNow_) * follow;
    mix *= masterNow_;
    // A limiter with an instant attack: the envelope is never below the sample, so the output
    // stays under the ceiling, and it lets go slowly so loud moments do not pump.
    float level = std::abs(mix);
    envelope_ = level > envelope_ ? level : envelope_ * release + level * (1 - release);
    // An envelope of 1.78 halves the sample, as 0.89 / 1.78 is 0.5.
    if (envelope_ > kCeiling) mix *= kCeiling / envelope_;
    out[2 * f] = mix;
    out[2 * f + 1] = mix;
  }
}

}  // namespace vx::engine::audio
