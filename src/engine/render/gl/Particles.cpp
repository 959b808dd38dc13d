/*
 * Simulates short-lived particles in parallel arrays and turns them into triangles. Burst appends
 * entries behind the live ones, Update moves them and has Kill close the gap an expired one
 * leaves, and Emit builds vertices from the result without changing it. They share one rule: slots
 * 0 to live_ - 1 are live, and an index means the same particle in every array. Update can move a
 * particle to another slot, so don't keep an index across calls.
 */
#include "engine/render/gl/Particles.h"

#include <cmath>

namespace vx::engine::fx {

namespace {

struct Rng {
  uint32_t s;
  float Next() {  // 0..1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216, never 1.
    return float(s >> 8) * (1.0f / 16777216.0f);
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

// Channels are only scaled, not converted to linear light: 0xffcc33 gives (1, 0.8, 0.2).
glm::vec3 Srgb(uint32_t hex) {
  return glm::vec3((hex >> 16) & 255, (hex >> 8) & 255, hex & 255) / 255.0f;
}

const uint32_t kConfettiColors[] = {0xff4f5e, 0xffcc33, 0x3ddc84, 0x4fa3ff, 0xb06bff, 0xff8ad8, 0xfff3d6, 0xff9a3c};

}  // namespace

void Pool::Burst(Kind kind, glm::vec3 origin, int count, float duration, uint32_t seed) {
  // Sized at the first burst: most screens never show one, and the pool's 0.6 MiB would be held
  // (written, so resident) by every renderer from its start.
  if (pos_.empty()) {
    pos_.resize(kCapacity), vel_.resize(kCapacity), axis_.resize(kCapacity), color_.resize(kCapacity);
    size_.resize(kCapacity);
    angle_.resize(kCapacity), spin_.resize(kCapacity), age_.resize(kCapacity), life_.resize(kCapacity);
    phase_.resize(kCapacity), kind_.resize(kCapacity);
  }
  Rng r{seed * 2654435761u + 0x9e3779b9u};
  // A full pool cuts the burst short; particles already live are not replaced.
  for (int n = 0; n < count && live_ < kCapacity; ++n) {
    size_t i = live_++;
    kind_[i] = kind;
    age_[i] = 0;
    phase_[i] = r.Range(0, 6.2832f);
    glm::vec3 axis(r.Range(-1, 1), r.Range(-1, 1), r.Range(-1, 1));
    // Emit's rotation needs a unit axis, which normalizing a vector of almost no length can't be
    // relied on to give.
    axis_[i] = glm::length(axis) > 1e-3f ? glm::normalize(axis) : glm::vec3(1, 0, 0);
    angle_[i] = r.Range(0, 6.2832f);
    color_[i] = Srgb(kConfettiColors[size_t(r.Next() * 8) & 7]);
    switch (kind) {
      case Kind::Confetti: {
        // A fan upwards, wide enough to rain over the whole puzzle.
        float a = r.Range(-1.15f, 1.15f), speed = r.Range(5.0f, 12.0f);
        // The angle is measured from straight up: a = 0 rises vertically, a = 1.15 at speed 10
        // gives about 9.1 sideways and 4.1 up.
        vel_[i] = glm::vec3(std::sin(a) * speed, std::cos(a) * speed, r.Range(-1.5f, 1.5f));
        pos_[i] = origin + glm::vec3(r.Range(-0.3f, 0.3f), r.Range(-0.2f, 0.2f), 0.8f + r.Range(0, 0.6f));
        size_[i] = glm::vec2(r.Range(0.1f, 0.16f), r.Range(0.16f, 0.26f));
        spin_[i] = r.Range(5, 14) * (r.Next() < 0.5f ? -1.0f : 1.0f);
        life_[i] = duration * r.Range(0.75f, 1.0f);
        break;
      }
      case Kind::Streamer: {
        float a = r.Range(-0.9f, 0.9f), speed = r.Range(7.0f, 13.0f);
        vel_[i] = glm::vec3(std::sin(a) * speed, std::cos(a) * speed, r.Range(-1, 1));
        pos_[i] = origin + glm::vec3(r.Range(-0.2f, 0.2f), 0, 1.0f);
        size_[i] = glm::vec2(r.Range(0.05f, 0.07f), r.Range(0.5f, 0.8f));
        spin_[i] = r.Range(2, 5) * (r.Next() < 0.5f ? -1.0f : 1.0f);
        life_[i] = duration * r.Range(0.8f, 1.0f);
        break;
      }
      case Kind::Sparkle: {
        glm::vec3 d(r.Range(-1, 1), r.Range(-1, 1), r.Range(-0.3f, 0.3f));
        vel_[i] = (glm::length(d) > 1e-3f ? glm::normalize(d) : glm::vec3(0, 1, 0)) * r.Range(1.5f, 6.0f);
        pos_[i] = origin + glm::vec3(0, 0, 1.2f);
        float s = r.Range(0.18f, 0.42f);
        size_[i] = glm::vec2(s);
        color_[i] = glm::mix(color_[i], glm::vec3(1, 0.95f, 0.8f), 0.6f);
        spin_[i] = r.Range(6, 14);
        life_[i] = duration * r.Range(0.35f, 0.8f);
        break;
      }
    }
  }
}

// Moves the last live particle into slot i, so removal is cheap but does not keep order. An array
// added to the pool must be copied here too, or the moved particle takes on the dead one's value.
void Pool::Kill(size_t i) {
  size_t j = --live_;
  if (i == j) return;
  pos_[i] = pos_[j], vel_[i] = vel_[j], axis_[i] = axis_[j], color_[i] = color_[j], size_[i] = size_[j];
  angle_[i] = angle_[j], spin_[i] = spin_[j], age_[i] = age_[j], life_[i] = life_[j], phase_[i] = phase_[j];
  kind_[i] = kind_[j];
}

void Pool::Update(float dt) {
  if (dt <= 0) return;
  for (size_t i = 0; i < live_;) {
    age_[i] += dt;
    if (age_[i] >= life_[i]) {
      Kill(i);
      // Slot i now holds a particle not yet updated in this step, or is the end of the live range,
      // so i must not advance.
      continue;
    }
    glm::vec3& v = vel_[i];
    // Paper falls slowly against the air and sways as it tumbles; sparkles just slow down.
    float drag = kind_[i] == Kind::Sparkle ? 2.5f : kind_[i] == Kind::Streamer ? 1.6f : 2.2f;
    float gravity = kind_[i] == Kind::Sparkle ? 1.0f : 9.81f;
    v.y -= gravity * dt;
    // Exponential decay can't reverse the velocity however large dt is. Against gravity it settles
    // confetti's fall near 9.81 / 2.2, about 4.5 units a second.
    v *= std::exp(-drag * dt);
    if (kind_[i] != Kind::Sparkle) v.x += std::sin(age_[i] * 3.1f + phase_[i]) * 3.0f * dt;
    pos_[i] += v * dt;
    angle_[i] += spin_[i] * dt;
    ++i;
  }
}

size_t Pool::Emit(std::vector<Vertex>& out, glm::vec3 right, glm::vec3 up) const {
  out.clear();
  // Pieces and glints are drawn by programs of their own, so each in one run.
  size_t pieces = 0;
  for (bool glints : {false, true}) {
    for (size_t i = 0; i < live_; ++i) {
      if ((kind_[i] == Kind::Sparkle) != glints) continue;
      float t = age_[i] / life_[i];
      // Full strength for the first 70% of life, then linear towards zero: t = 0.85 gives 0.5.
      float fade = t > 0.7f ? 1.0f - (t - 0.7f) / 0.3f : 1.0f;
      glm::vec3 u, w;
      glm::vec4 c;
      glm::vec2 uv0(0), uv1(0);
      if (glints) {
        // For glints the angle drives a twinkle: the sine swings the size between 0.2 and 1 times,
        // while age shrinks it towards half.
        float s = size_[i].x * (0.6f + 0.4f * std::sin(angle_[i])) * (1.0f - t * 0.5f);
        u = right * s, w = up * s;
        c = glm::vec4(color_[i] * fade, 0.0f);  // alpha 0: adds light
        uv0 = glm::vec2(-1), uv1 = glm::vec2(1);
      } else {
        // Tumble about the piece's own axis (Rodrigues), and shade by how much it faces us.
        float ca = std::cos(angle_[i]), sa = std::sin(angle_[i]);
        const glm::vec3& k = axis_[i];
        auto rot = [&](glm::vec3 p) { return p * ca + glm::cross(k, p) * sa + k * glm::dot(k, p) * (1 - ca); };
        u = rot(glm::vec3(size_[i].x * 0.5f, 0, 0));
        w = rot(glm::vec3(0, size_[i].y * 0.5f, 0));
        glm::vec3 n = glm::cross(u, w);
        // The abs shades both sides of the paper alike: 1 with the normal along z, 0 at right
        // angles to it.
        float facing = glm::length(n) > 1e-9f ? std::abs(glm::normalize(n).z) : 1.0f;
        float shade = 0.5f + 0.5f * facing;
        c = glm::vec4(color_[i] * shade * fade, fade);
      }
      const glm::vec3& p = pos_[i];
      Vertex a{p - u - w, c, {uv0.x, uv0.y}}, b{p + u - w, c, {uv1.x, uv0.y}};
      Vertex d{p + u + w, c, {uv1.x, uv1.y}}, e{p - u + w, c, {uv0.x, uv1.y}};
      out.push_back(a), out.push_back(b), out.push_back(d);
      out.push_back(a), out.push_back(d), out.push_back(e);
    }
    if (!glints) pieces = out.size();
  }
  return pieces;
}

}  // namespace vx::engine::fx
