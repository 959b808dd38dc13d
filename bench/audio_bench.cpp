// The sound's costs: making every clip at start-up, and mixing one device block (512 frames, about
// 11 ms at 48 kHz) on the audio thread with no voice, a few, and every voice busy. A block must mix
// in a small fraction of its own length, or the device starves.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/Sounds.h"

namespace {

using vx::engine::audio::Mixer;
using vx::engine::audio::Sounds;
namespace sound = vx::sound;

void BM_MakeEveryClip(benchmark::State& state) {
  for (auto _ : state) {
    Sounds s(48000);
    benchmark::DoNotOptimize(&s);
  }
}
BENCHMARK(BM_MakeEveryClip)->Unit(benchmark::kMillisecond);

void BM_MixBlock(benchmark::State& state) {
  Sounds s(48000);
  Mixer& m = s.Output();
  std::vector<float> out(2 * 512);
  m.SetBed(0, 6, 0.16f);  // an ambient bed
  m.SetBed(1, 5, 0.3f);   // rolling
  const int voices = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    while (m.ActiveVoices() < voices) {
      for (int i = m.ActiveVoices(); i < voices; ++i) s.Play(sound::Cue::Win, 0.5f);
      m.Render(out.data(), 1);
    }
    state.ResumeTiming();
    m.Render(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["block_ms"] = 512.0 / 48.0;
}
BENCHMARK(BM_MixBlock)->Arg(0)->Arg(4)->Arg(Mixer::kVoices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
