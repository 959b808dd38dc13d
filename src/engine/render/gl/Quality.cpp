/*
 * Counts slow frames window by window and lowers the quality level when their share is too high,
 * then skips some frames before judging again.
 */
#include "engine/render/gl/Quality.h"

namespace vx::engine {

const char* QualityName(Quality q) {
  switch (q) {
    case Quality::Full: return "full";
    case Quality::Reduced: return "reduced";
    case Quality::Cheap: return "cheap";
  }
  return "?";
}

bool QualityGovernor::Frame(double ms) {
  if (level_ == Quality::Cheap) return false;  // nothing cheaper to go to
  if (skip_ > 0) {
    --skip_;
    return false;
  }
  ++judged_;
  if (ms > rule_.slowMs) ++slow_;
  if (judged_ < rule_.window) return false;
  double share = double(slow_) / double(judged_);
  judged_ = slow_ = 0;
  // With the default rule, 15 slow frames of 60 are exactly 0.25 and keep the level; 16 lower it.
  if (share <= rule_.slowShare) return false;
  lastShare_ = share;
  level_ = Quality(uint8_t(level_) + 1);
  skip_ = rule_.warmUp;
  return true;
}

void QualityGovernor::Restart() {
  skip_ = rule_.warmUp;
  judged_ = slow_ = 0;
}

}  // namespace vx::engine
