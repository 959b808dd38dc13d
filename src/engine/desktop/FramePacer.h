#pragma once
// Keeps a loop to the refresh rate where the display gives no vsync (a virtual X server).

#include <algorithm>
#include <array>
#include <chrono>

namespace vx::desktop {

// Frames are due on a fixed grid, so a frame that ran late is made up by the next ones and the rate
// holds as long as frames take under a refresh on average; one far behind (a stall) starts a new
// grid rather than a rush.
//
// With no vsync the pictures themselves are presented on the grid, not as soon as they are ready:
// what a frame costs varies by milliseconds (a band of sky repainted, the rasteriser's threads
// waiting for a core), and presenting at once would hand all of that on to the pace the player sees.
// Each frame starts a lead ahead of its due time, what recent frames took from the moment they were
// asked to begin, and one ready early waits to be presented.
//
// Where the swap waits for vsync, the display keeps the pace: the loop sleeps only to the grid and
// never past a refresh from a frame's own start, so nothing is added to the swap's own wait.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  FramePacer(Clock::duration tick, Clock::time_point start) : tick_(tick), due_(start), asked_(start) {
    work_.fill(tick);  // until frames have been measured, each starts as the last is presented
  }

  // Where the swap waits for vsync: until when the frame that began at `start` should sleep, given
  // the time it finished (its present returned).
  Clock::time_point Wake(Clock::time_point start, Clock::time_point now) {
    due_ += tick_;
    if (now - due_ > tick_) due_ = now;
    return std::min(due_, start + tick_);
  }

  // With no vsync: when to present the frame that began at `start` and is ready at `ready` (at once
  // if that has passed). A frame with nothing to present still keeps the grid.
  Clock::time_point PresentAt(Clock::time_point start, Clock::time_point ready, bool presents = true) {
    if (!begun_ || ready - due_ > tick_) due_ = ready;  // the grid starts at the first picture
    begun_ = true;
    if (presents) {
      // From when it was asked to begin: on a busy machine the wake-up itself can wait for a core.
      work_[next_] = ready - std::min(start, asked_);
      next_ = (next_ + 1) % work_.size();
    }
    return due_;
  }

  // With no vsync: when the next frame should begin, so that it is ready by its due time; `now` is
  // when the last one ended.
  Clock::time_point NextStart(Clock::time_point now) {
    due_ += tick_;
    asked_ = std::max(now, due_ - Lead());
    return asked_;
  }

  // How long before its due time a frame begins: the second slowest of the last half second's
  // frames (one odd frame does not move all the later ones), and a margin for a late wake-up.
  Clock::duration Lead() const {
    Clock::duration slowest{}, second{};
    for (Clock::duration w : work_) {
      if (w > slowest) second = slowest, slowest = w;
      else if (w > second) second = w;
    }
    return std::min(second + kMargin, tick_);
  }

 private:
  static constexpr std::chrono::microseconds kMargin{300};

  Clock::duration tick_;
  Clock::time_point due_;
  Clock::time_point asked_;  // when the current frame was asked to begin
  std::array<Clock::duration, 30> work_{};  // start to ready of recent presented frames
  size_t next_ = 0;
  bool begun_ = false;
};

}  // namespace vx::desktop
