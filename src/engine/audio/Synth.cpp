#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>

namespace vx::engine::audio {

namespace {

constexpr double kTau = 6.283185307179586;

/// A small fixed noise source, so the sounds are the same on every start.
struct Noise {
  uint32_t state = 0x9e3779b9u;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state) / 2147483648.0f - 1.0f;
  }
};

Clip Blank(double seconds, int rate) {
  Clip c;
  c.rate = rate;
  c.samples.assign(size_t(seconds * rate), 0.0f);
  return c;
}

/// A sine by rotation: one complex multiply a sample instead of a call to sin.
struct Oscillator {
  double re, im, stepRe, stepIm;
  Oscillator(double freq, int rate, double phase = 0)
      : re(std::cos(phase)), im(std::sin(phase)), stepRe(std::cos(kTau * freq / rate)), stepIm(std::sin(kTau * freq / rate)) {}
  double Next() {
    double out = im;
    double r = re * stepRe - im * stepIm;
    im = re * stepIm + im * stepRe;
    re = r;
    return out;
  }
};

/// Adds a struck bell at `start` seconds: a few inharmonic partials, the high ones dying first.
void Bell(Clip& c, double start, double freq, float gain) {
  static constexpr double kPartials[][3] = {{1.0, 1.0, 3.2}, {2.0, 0.45, 5.0}, {3.01, 0.22, 8.0}, {4.2, 0.1, 12.0}};
  size_t from = size_t(start * c.rate);
  size_t attack = size_t(0.004 * c.rate);
  for (const auto& p : kPartials) {
    Oscillator o(freq * p[0], c.rate);
    double level = p[1] * gain, decay = std::exp(-p[2] / c.rate);
    for (size_t i = from; i < c.samples.size() && level > 1e-5; ++i) {
      double ramp = i - from < attack ? double(i - from) / double(attack) : 1.0;
      c.samples[i] += float(o.Next() * level * ramp);
      level *= decay;
    }
  }
}

/// Scales the clip so its loudest sample is `peak`.
void Normalize(Clip& c, float peak) {
  float top = 0;
  for (float s : c.samples) top = std::max(top, std::abs(s));
  if (top > 0)
    for (float& s : c.samples) s *= peak / top;
}

}  // namespace

Clip MakeImpact(int rate) {
  Clip c = Blank(0.12, rate);
  Noise n;
  float low = 0;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    double t = double(i) / rate;
    // A falling knock with a short breath of filtered noise on its front.
    double f = 95 + 120 * std::exp(-t * 40);
    low += (n.Next() - low) * 0.12f;
    double body = std::sin(kTau * f * t) * std::exp(-t * 38);
    double grit = low * std::exp(-t * 90) * 1.6;
    c.samples[i] = float((body + grit) * std::min(1.0, t / 0.0015));
  }
  Normalize(c, 0.9f);
  return c;
}

Clip MakeChime(int rate) {
  Clip c = Blank(1.0, rate);
  Bell(c, 0, 1318.5, 1.0f);  // E6
  Bell(c, 0.06, 1975.5, 0.35f);  // B6, a little after
  Normalize(c, 0.6f);
  return c;
}

Clip MakeWinPhrase(int rate) {
  Clip c = Blank(1.9, rate);
  const double notes[] = {523.25, 659.26, 783.99, 1046.5};  // C E G C
  for (int k = 0; k < 4; ++k) Bell(c, 0.13 * k, notes[k], k == 3 ? 1.0f : 0.7f);
  Bell(c, 0.52, 1318.5, 0.4f);
  Normalize(c, 0.7f);
  return c;
}

Clip MakeLoss(int rate) {
  Clip c = Blank(0.8, rate);
  // Two soft triangle notes falling a tritone, with a little vibrato: a shrug, not an alarm.
  const double notes[][2] = {{0.0, 392.0}, {0.2, 277.18}};
  for (const auto& [start, freq] : notes) {
    double phase = 0;
    for (size_t i = size_t(start * rate); i < c.samples.size(); ++i) {
      double t = double(i) / rate - start;
      phase += freq * (1 + 0.012 * std::sin(kTau * 5.5 * t)) / rate;
      double tri = 2 * std::abs(2 * (phase - std::floor(phase + 0.5))) - 1;
      double env = std::min(1.0, t / 0.01) * std::exp(-t * 4.5);
      c.samples[i] += float(tri * env);
    }
  }
  Normalize(c, 0.55f);
  return c;
}

Clip MakeClick(int rate) {
  Clip c = Blank(0.03, rate);
  Noise n;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    double t = double(i) / rate;
    c.samples[i] = float((std::sin(kTau * 1800 * t) * 0.7 + n.Next() * 0.3) * std::exp(-t * 260));
  }
  Normalize(c, 0.45f);
  return c;
}

Clip MakeRoll(int rate) {
  Clip c = Blank(1.5, rate);
  Noise n;
  float a = 0, b = 0;
  for (float& s : c.samples) {
    // Two low-pass stages: a rumble, not a hiss.
    a += (n.Next() - a) * 0.05f;
    b += (a - b) * 0.05f;
    s = b;
  }
  // Crossfade the ends so the loop has no seam.
  size_t fade = size_t(0.1 * rate), count = c.samples.size();
  for (size_t i = 0; i < fade; ++i) {
    float w = float(i) / float(fade);
    c.samples[i] = c.samples[i] * w + c.samples[count - fade + i] * (1 - w);
  }
  c.samples.resize(count - fade);
  Normalize(c, 0.8f);
  return c;
}

Clip MakeAmbient(int preset, int rate) {
  // One chord a sky; every frequency and swell is a whole number of cycles in the loop, so it
  // joins itself without a seam.
  static constexpr double kChords[][4] = {
      {110.0, 164.75, 220.0, 261.625},  // dusk: A minor, low and warm
      {130.75, 196.0, 261.625, 329.625}, // day: C major, open
      {174.625, 220.0, 261.625, 329.625}, // dawn: F major seventh
      {73.375, 110.0, 146.875, 174.625}, // night: D minor, deep
      {82.375, 123.5, 164.75, 246.875},  // aurora: E suspended
  };
  constexpr double kLoop = 8.0;
  const auto& chord = kChords[std::clamp(preset, 0, 4)];
  Clip c = Blank(kLoop, rate);
  for (int k = 0; k < 4; ++k) {
    Oscillator tone(chord[k], rate), swell((k + 1) / kLoop, rate, double(k));
    for (float& sample : c.samples) sample += float(tone.Next() * (0.6 + 0.4 * swell.Next()) / (1 + k * 0.4));
  }
  Normalize(c, 0.5f);
  return c;
}

}  // namespace vx::engine::audio
