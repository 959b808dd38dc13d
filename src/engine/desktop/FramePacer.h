#pragma once
// Keeps a loop to the refresh rate where the display gives no vsync (a virtual X server).

#include <algorithm>
#include <chrono>

namespace vx::desktop {

// Frames are due on a fixed grid, so a frame that ran late is made up by the next one sleeping
// less and the rate holds as long as frames take under a refresh on average. A frame never waits
// past a refresh from its own start, so where the swap already waited for vsync nothing is added.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  FramePacer(Clock::duration tick, Clock::time_point start) : tick_(tick), due_(start) {}

  // Until when the frame that began at `start` should sleep, given the time it finished.
  Clock::time_point Wake(Clock::time_point start, Clock::time_point now) {
    due_ += tick_;
    if (now - due_ > tick_) due_ = now;  // far behind (a stall): a new grid rather than a rush
    return std::min(due_, start + tick_);
  }

 private:
  Clock::duration tick_;
  Clock::time_point due_;
};

}  // namespace vx::desktop
