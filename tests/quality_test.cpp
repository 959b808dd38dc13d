// The quality level chosen from frame times: a table of frame-time runs in, the level and the frames
// where it stepped out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/gl/Quality.h"

namespace vx::engine {

namespace {

struct Stretch {
  int frames;
  double ms;  // < 0: the backend restarts the measurement (a hidden tab) before these frames
};

struct Case {
  std::string what;
  Quality start;
  std::vector<Stretch> runs;
  Quality end;
  std::vector<int> stepsAt;  // 0-based frame numbers where the level stepped down
};

}  // namespace

TEST(Quality, StepsDownOnlyOnWholeSlowWindowsAndNeverBack) {
  // The default rule: 20 frames of warm-up, verdicts on 60 frames, slow above 20.8 ms, steps when
  // more than a quarter of a window is slow.
  const std::vector<Case> cases = {
      {"a device at 60 fps keeps full quality", Quality::Full, {{2000, 16.7}}, Quality::Full, {}},
      {"a device at 30 fps steps down a level a window", Quality::Full, {{400, 33.4}}, Quality::Cheap, {79, 159}},
      {"at 144 Hz, full", Quality::Full, {{2000, 6.9}}, Quality::Full, {}},
      {"a slow start (compiling) is warm-up", Quality::Full, {{20, 250.0}, {2000, 16.7}}, Quality::Full, {}},
      {"a quarter of the frames slow is hitching, not a slow device", Quality::Full,
       {{20, 16.7}, {15, 40.0}, {45, 16.7}, {15, 40.0}, {45, 16.7}, {45, 16.7}, {15, 40.0}}, Quality::Full, {}},
      {"one in three slow steps", Quality::Full, {{20, 16.7}, {40, 16.7}, {20, 40.0}, {60, 16.7}}, Quality::Reduced, {79}},
      {"a gap restarts the measure: the slow frames before it do not count", Quality::Full,
       {{20, 16.7}, {50, 40.0}, {0, -1}, {2000, 16.7}}, Quality::Full, {}},
      {"slow, then fast again: it stays down", Quality::Full, {{80, 40.0}, {3000, 5.0}}, Quality::Reduced, {79}},
      {"cheap has nothing below it", Quality::Cheap, {{2000, 90.0}}, Quality::Cheap, {}},
      {"the reduced level steps once to cheap", Quality::Reduced, {{2000, 25.0}}, Quality::Cheap, {79}},
  };
  for (const Case& c : cases) {
    QualityGovernor g(c.start);
    std::vector<int> steps;
    int frame = 0;
    Quality last = g.Level();
    for (const Stretch& r : c.runs) {
      if (r.ms < 0) {
        g.Restart();
        continue;
      }
      for (int i = 0; i < r.frames; ++i, ++frame) {
        if (g.Frame(r.ms)) steps.push_back(frame);
        EXPECT_LE(int(last), int(g.Level())) << c.what << ": went back up at frame " << frame;
        last = g.Level();
      }
    }
    EXPECT_EQ(g.Level(), c.end) << c.what << ": ended " << QualityName(g.Level());
    EXPECT_EQ(steps, c.stepsAt) << c.what;
  }
}

TEST(Quality, AlternatingSlowAndFastPhasesNeverSwing) {
  // A load that comes and goes: the level only ever moves down, and at most twice in all.
  QualityGovernor g(Quality::Full);
  int changes = 0;
  Quality last = g.Level();
  for (int phase = 0; phase < 40; ++phase)
    for (int i = 0; i < 70; ++i) {
      g.Frame(phase % 2 ? 45.0 : 12.0);
      if (g.Level() != last) ++changes, last = g.Level();
    }
  EXPECT_EQ(g.Level(), Quality::Cheap);
  EXPECT_EQ(changes, 2);
}

}  // namespace vx::engine
