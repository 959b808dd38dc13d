#pragma once
// Chance that repeats on every build: integer arithmetic only (no standard distribution, whose
// output differs between standard libraries, and no floating point), so a seed gives the same level
// natively and in the browser.
#include <cstdint>
#include <string_view>

namespace vx::engine::endless {

/// splitmix64: every 64-bit seed is a good one, consecutive seeds included.
class Random {
 public:
  explicit Random(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  /// Uniform in [lo, hi] (the modulo bias of a span this small is far under one in 10^15).
  int Between(int lo, int hi) {
    if (hi <= lo) return lo;
    return lo + int(Next() % uint64_t(int64_t(hi) - lo + 1));
  }
  /// True `percent` times in a hundred.
  bool Chance(int percent) { return Between(0, 99) < percent; }

 private:
  uint64_t s_;
};

/// FNV-1a, 64 bits: a seed from a text, and the fingerprint of a level's scene text.
inline uint64_t Fnv1a(std::string_view text, uint64_t h = 1469598103934665603ull) {
  for (char ch : text) h = (h ^ uint64_t(static_cast<unsigned char>(ch))) * 1099511628211ull;
  return h;
}

/// One value from several: the seeds of a run's levels and of their candidates.
inline uint64_t Mix(uint64_t a, uint64_t b) { return Random(a ^ (b * 0xd6e8feb86659fd93ull)).Next(); }

}  // namespace vx::engine::endless
