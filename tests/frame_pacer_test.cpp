#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/desktop/FramePacer.h"

using vx::desktop::FramePacer;
using namespace std::chrono_literals;

namespace {

// Runs frames of the given lengths back to back, each starting when the last one's sleep ended;
// returns when each frame woke (as offsets from the loop's start).
std::vector<std::chrono::microseconds> Wakes(const std::vector<std::chrono::microseconds>& work) {
  FramePacer::Clock::time_point t0{};
  FramePacer pacer(16666us, t0);
  std::vector<std::chrono::microseconds> wakes;
  auto start = t0;
  for (auto w : work) {
    auto now = start + w;
    auto wake = std::max(now, pacer.Wake(start, now));
    wakes.push_back(std::chrono::duration_cast<std::chrono::microseconds>(wake - t0));
    start = wake;
  }
  return wakes;
}

}  // namespace

TEST(FramePacer, HoldsTheRateAndMakesUpForALateFrame) {
  // Light frames wake on the refresh grid.
  EXPECT_EQ(Wakes({5000us, 5000us, 5000us}), (std::vector<std::chrono::microseconds>{16666us, 33332us, 49998us}));
  // A late frame (20 ms) is made up by the next sleeping less: the grid is back at the third frame.
  EXPECT_EQ(Wakes({5000us, 20000us, 5000us, 5000us}),
            (std::vector<std::chrono::microseconds>{16666us, 36666us, 49998us, 66664us}));
  // Frames that already waited a whole refresh (a swap held for vsync) get no sleep on top.
  EXPECT_EQ(Wakes({16666us, 16700us, 16700us}), (std::vector<std::chrono::microseconds>{16666us, 33366us, 50066us}));
}

TEST(FramePacer, AStallStartsANewGridInsteadOfRushing) {
  // After a 200 ms stall the next frames keep a full refresh apart rather than catching up.
  auto wakes = Wakes({5000us, 200000us, 5000us, 5000us});
  EXPECT_EQ(wakes[1], 216666us);
  EXPECT_EQ(wakes[2] - wakes[1], 16666us);
  EXPECT_EQ(wakes[3] - wakes[2], 16666us);
}
