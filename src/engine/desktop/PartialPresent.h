#pragma once
// Presenting a part of the window: GLX's copy of a rectangle from the back buffer to the window,
// where the context is GLX's and offers it. With a software rasteriser the X server then receives
// that rectangle alone, and the back buffer keeps its picture for the next frame to build on.
namespace vx::desktop {

class PartialPresent {
 public:
  /// Whether the current context can present a part; looked up once, after it is made current.
  bool Open();
  bool Ready() const { return copy_ != nullptr; }
  /// Copies `w` x `h` pixels at `x`, `y` (from the bottom left) of the back buffer to the window.
  void Present(int x, int y, int w, int h) const;

 private:
  using Copy = void (*)(void* display, unsigned long drawable, int x, int y, int w, int h);
  Copy copy_ = nullptr;
  void* display_ = nullptr;
  unsigned long drawable_ = 0;
};

}  // namespace vx::desktop
