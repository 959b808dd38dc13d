/*
 * Turns game cues, physics and the current sky into mixer requests. The constructor makes all the
 * clips and keeps their indices, which Play and Update later hand to the mixer.
 */
#include "engine/audio/Sounds.h"

#include <algorithm>

#include "engine/Physics.h"
#include "engine/Runtime.h"
#include "engine/audio/Synth.h"
#include "engine/render/Look.h"

namespace vx::engine::audio {

namespace {
// These values are the mixer's bed slots, so they must stay below Mixer::kBeds.
enum Bed { kAmbientBed, kRollBed };
// The ambient beds are low chords: a low rate keeps them small.
constexpr int kAmbientRate = 8000;
}  // namespace

Sounds::Sounds(int rate) : mixer_(rate) {
  using sound::Cue;
  cues_[size_t(Cue::Impact)] = mixer_.AddClip(MakeImpact(rate));
  cues_[size_t(Cue::Chime)] = mixer_.AddClip(MakeChime(rate));
  cues_[size_t(Cue::Win)] = mixer_.AddClip(MakeWinPhrase(rate));
  cues_[size_t(Cue::Loss)] = mixer_.AddClip(MakeLoss(rate));
  cues_[size_t(Cue::Click)] = mixer_.AddClip(MakeClick(rate));
  roll_ = mixer_.AddClip(MakeRoll(rate));
  for (int i = 0; i < int(ambient_.size()); ++i) ambient_[size_t(i)] = mixer_.AddClip(MakeAmbient(i, kAmbientRate));
}

void Sounds::Play(sound::Cue cue, float gain) {
  if (!enabled_ || cue >= sound::Cue::Count) return;
  mixer_.Play(cues_[size_t(cue)], gain);
}

// Beds are still updated while sound is off, so switching it on brings back the current ones.
void Sounds::SetEnabled(bool on) {
  enabled_ = on;
  mixer_.SetMaster(on ? 1.0f : 0.0f);
}

void Sounds::Update(Runtime& rt) {
  // Taken before the pause check, so hits returned during a pause are dropped.
  Physics::Impacts hits = rt.World().TakeImpacts();
  if (rt.Paused()) {
    mixer_.SetBed(kRollBed, roll_, 0);
  } else {
    // A knock as loud as the meeting was hard; the softest ones (a ball settling) stay silent.
    std::sort(hits.speed, hits.speed + hits.count, std::greater<float>());
    for (int i = 0; i < std::min(hits.count, 3); ++i) {
      float speed = hits.speed[i];
      // Speeds are sorted downwards, so the rest are softer still.
      if (speed < 0.35f) break;
      // Speed 2.25 gives gain 0.5; 4.25 and above give 1.
      float gain = std::clamp((speed - 0.25f) / 4.0f, 0.05f, 1.0f);
      if (enabled_) mixer_.Play(cues_[size_t(sound::Cue::Impact)], gain, 0.85f + 0.3f * std::min(speed / 6.0f, 1.0f));
    }
    float roll = rt.World().RollingSpeed();
    // Silent up to speed 0.05, and capped at 0.5 from 1.55.
    mixer_.SetBed(kRollBed, roll_, std::clamp((roll - 0.05f) / 3.0f, 0.0f, 0.5f));
  }
  int preset = 0;
  // A sky with no known preset gets the first bed; no sky at all fades the bed out.
  if (auto* sky = rt.Sky()) preset = std::max(SkyPresetIndex(sky->name), 0);
  mixer_.SetBed(kAmbientBed, rt.Sky() ? ambient_[size_t(preset)] : -1, 0.16f);
}

}  // namespace vx::engine::audio
