#pragma once
// Which of the renderer's quality levels this device keeps up with, judged from how long its frames
// take rather than from what the driver is called (a browser hides the name). Knows no GL: the
// backends feed it the intervals of the frames they draw and rebuild the renderer when it steps.
#include <cstdint>

namespace vx::engine {

/// Best first: 4x MSAA with light per pixel; the same without samples; the software rasteriser's
/// path (light at the corners where it barely varies, a smaller scene scaled up on big screens).
enum class Quality : uint8_t { Full, Reduced, Cheap };

const char* QualityName(Quality q);

class QualityGovernor {
 public:
  struct Rule {
    int warmUp = 20;          // frames not judged after a start or a step (shader compiles, caches)
    int window = 60;          // frames in one verdict
    double slowMs = 20.8;     // longer than this missed a 60 Hz refresh
    double slowShare = 0.25;  // a window with more slow frames than this share steps down
  };

  explicit QualityGovernor(Quality start = Quality::Full) : QualityGovernor(start, Rule{}) {}
  QualityGovernor(Quality start, Rule rule) : level_(start), rule_(rule), skip_(rule.warmUp) {}

  /// One drawn frame's interval in milliseconds; true when this frame stepped the level down.
  /// Only down, one level a verdict, and never back: a level found too slow is not tried again, so
  /// the choice cannot swing between two.
  bool Frame(double ms);
  /// Frames timed across a gap (a hidden tab, a stopped process) say nothing: judge afresh.
  void Restart();
  Quality Level() const { return level_; }
  /// The share of slow frames in the window that decided the last step.
  double LastShare() const { return lastShare_; }

 private:
  Quality level_;
  Rule rule_;
  int skip_ = 0, judged_ = 0, slow_ = 0;
  double lastShare_ = 0;
};

}  // namespace vx::engine
