#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/desktop/FramePacer.h"

using vx::desktop::FramePacer;
using namespace std::chrono_literals;
using us = std::chrono::microseconds;

namespace {

// Where the swap waits for vsync: runs frames of the given lengths back to back, each starting when
// the last one's sleep ended; returns when each frame woke (as offsets from the loop's start).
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

constexpr us kTick = 16666us;

struct Frame {
  us work;              // from its start to its picture being ready
  bool presents = true;  // false: an unchanged picture, nothing presented
  us wakesLate{};        // how long after it was asked to the frame begins (a busy machine's scheduler)
};

struct Shown {
  std::vector<us> starts, presents;  // when each frame began and when its present returned
};

// What a present takes where nothing waits for vsync: a virtual X server copying the picture.
constexpr us kSwap = 1200us;

// With no vsync: the loop of the desktop backend over frames of the given costs, each asked to start
// when the pacer says (or when the last present returned, if later); offsets from the loop's start.
Shown Play(const std::vector<Frame>& frames) {
  FramePacer::Clock::time_point t0{};
  auto at = [&](us t) { return t0 + t; };
  auto since = [&](FramePacer::Clock::time_point t) { return std::chrono::duration_cast<us>(t - t0); };
  FramePacer pacer(kTick, t0);
  Shown shown;
  us asked{};
  for (const Frame& f : frames) {
    us start = asked + f.wakesLate, ready = start + f.work, done = ready;
    us call = std::max(ready, since(pacer.PresentAt(at(start), at(ready), f.presents)));
    if (f.presents) {
      done = call + kSwap;
      shown.presents.push_back(done);
    }
    shown.starts.push_back(start);
    asked = since(pacer.NextStart(at(done)));
  }
  return shown;
}

std::vector<us> Intervals(const std::vector<us>& t, size_t from = 1) {
  std::vector<us> d;
  for (size_t i = std::max<size_t>(from, 1); i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
  return d;
}

std::vector<Frame> Repeat(std::vector<Frame> pattern, size_t times) {
  std::vector<Frame> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
  return out;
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

TEST(FramePacer, PresentsOnTheRefreshGridWhateverEachFrameCosts) {
  // Frames that cost anything under a refresh (less the present), counted from when they were asked
  // to begin, are shown a refresh apart: from the first frame while nothing is known, and still once
  // the pacer starts them later.
  struct Case {
    const char* name;
    std::vector<Frame> pattern;
  };
  for (const Case& c : std::vector<Case>{{"light", {{5000us}}},
                                         {"uneven", {{8000us}, {12500us}, {9000us}, {14000us}, {10000us}}},
                                         {"a band of sky now and then", {{10000us}, {10000us}, {10000us}, {8000us}}},
                                         {"near a whole refresh", {{15000us}, {14500us}}},
                                         {"waking late", {{10000us, true, 2000us}, {10000us, true, 1000us}}}}) {
    Shown s = Play(Repeat(c.pattern, 40));
    for (us d : Intervals(s.presents)) {
      ASSERT_EQ(d, kTick) << c.name;
    }
    // Once measured, a light frame begins only its own cost (and a margin) before it is due, rather
    // than a refresh ahead: no older picture than needed.
    if (std::string(c.name) == "light") {
      EXPECT_LE(s.presents.back() - s.starts.back(), 5000us + 300us + kSwap);
    }
  }
}

TEST(FramePacer, ALateFrameIsShownAtOnceAndTheGridHoldsTheRate) {
  // One frame far over its usual cost is shown as soon as it is ready; the next ones start at once
  // and catch up, none shown sooner than its cost allows, until the pictures are back on the old
  // grid: the rate holds. The less a frame has to spare, the longer the catching up.
  struct Case {
    us usual, late;
    size_t catchUp;  // frames after the late one that are shown off the grid
  };
  for (const Case& c : std::vector<Case>{{5000us, 20000us, 1}, {10000us, 25000us, 3}, {14000us, 30000us, 10}}) {
    const size_t kLate = 40;
    std::vector<Frame> frames = Repeat({{c.usual}}, kLate);
    frames.push_back({c.late});
    for (int i = 0; i < 20; ++i) frames.push_back({c.usual});
    Shown s = Play(frames);
    const std::vector<us>& p = s.presents;
    // It began a lead (its usual cost and a margin) before it was due.
    EXPECT_EQ(p[kLate] - p[kLate - 1], kTick + c.late - (c.usual + 300us)) << c.late.count();
    size_t back = kLate + c.catchUp + 1;
    for (size_t i = kLate + 1; i < back; ++i) {
      EXPECT_GE(p[i] - p[i - 1], c.usual + kSwap) << c.late.count() << " frame " << i;
      EXPECT_LT(p[i] - p[i - 1], kTick) << c.late.count() << " frame " << i;
    }
    EXPECT_EQ(p[back] - p[kLate - 1], us(long(back - kLate + 1) * kTick.count())) << c.late.count();
    for (us d : Intervals(p, back + 1)) {
      EXPECT_EQ(d, kTick) << c.late.count();
    }
  }
}

TEST(FramePacer, WithoutVsyncAStallStartsANewGridToo) {
  // After a 200 ms stall the next frames keep a full refresh apart rather than catching up.
  std::vector<Frame> frames = Repeat({{5000us}}, 40);
  frames.push_back({200000us});
  for (int i = 0; i < 10; ++i) frames.push_back({5000us});
  Shown s = Play(frames);
  for (us d : Intervals(s.presents, 42)) EXPECT_EQ(d, kTick);
}

TEST(FramePacer, AStillScreenKeepsItsPaceWithoutPresenting) {
  // Nothing presented: the loop still runs a frame a refresh, to answer input at once.
  std::vector<Frame> frames = Repeat({{10000us}}, 40);
  for (int i = 0; i < 20; ++i) frames.push_back({500us, false});
  frames.push_back({10000us});
  Shown s = Play(frames);
  for (us d : Intervals(s.starts, 41)) EXPECT_EQ(d, kTick);
  EXPECT_EQ(s.presents.back() - s.presents[s.presents.size() - 2], 21 * kTick);
}
