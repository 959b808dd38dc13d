#pragma once
// The desktop backend (see engine/Backend.h): an SDL window with a GL ES 3.0 context, the loops that
// call the frame function, and the mouse, touch and keyboard turned into the engine's pointer, button
// presses and overlay events.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/Session.h"
#include "engine/desktop/AudioDevice.h"
#include "engine/desktop/PartialPresent.h"
#include "engine/desktop/WarmUp.h"
#include "engine/render/gl/Renderer.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace vx::desktop {

struct WindowOptions {
  std::string screenshot;  // write this PNG at `at` seconds and exit
  double at = 0;
  bool sizeGiven = false;  // --screen was given: the drawable gets exactly that size
  bool hidden = false;
  bool stats = false;      // print start-up time and memory at exit
  int samples = -1;         // MSAA samples; -1: $VEXALUNE_MSAA, else 4 on a GPU, none in software (4 for pictures)
};

class App final : public engine::Backend {
 public:
  App();
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  /// Opens the window, the GL context, the renderer and the session; an error text, or empty.
  std::string Open(const engine::GameSetup& game, const engine::Options& options, const WindowOptions& window);

  /// Handles every pending window event; false once the player asked to quit.
  bool PumpEvents();
  /// Runs one frame of `dt` seconds of game time (the session's frame function); draws it when `draw`
  /// and it differs from the picture last drawn.
  engine::Session::FrameResult Step(double dt, bool draw);
  /// Whether the last Step drew a new picture (one not drawn has nothing to present).
  bool Drew() const { return drew_; }
  /// Whether frames go to the window's pixels in our memory rather than through GL.
  bool FromWindowMemory() const { return fromMemory_; }
  /// Keeps frames on the GL path (false) or lets them go to the window's memory where they can;
  /// the next frame is drawn in full.
  void UseWindowMemory(bool use);
  void Present();
  /// Writes the last drawn frame as a PNG; false (with an error in the trace) on failure.
  bool Screenshot(const std::string& path);

  /// The interactive loop; returns the exit code.
  int Run();
  /// Renders the moment `at` on the fixed clock and writes the PNG; returns the exit code.
  int RunScreenshot();

  engine::Session& Session() { return *session_; }
  engine::Renderer& Renderer() { return *renderer_; }
  glm::ivec2 DrawableSize() const;

  // engine::Backend
  glm::ivec2 ScreenSize() const override { return DrawableSize(); }
  // SDL 2 reports no safe area: a window covers nothing unless the command line simulates a phone's.
  engine::ui::Insets SafeInsets() const override { return options_.safe; }
  bool PumpEvents(engine::Session&) override { return PumpEvents(); }
  void Render(engine::Runtime& rt, double dt, bool draw) override;
  /// Translates one SDL event (public for tests that push events).
  bool Handle(const SDL_Event& e);

 private:
  void ToggleFullscreen();
  /// Feeds a drawn frame's time to the quality governor; rebuilds the renderer when it steps down.
  void Govern(double frameMs);
  /// Presents in part where the renderer draws in part: from the window's pixels in our memory
  /// where the window system offers them, else by a copy of a rectangle out of the GL back buffer.
  void ChoosePresent();
  /// The window's pixels in our memory, where the renderer can draw into them (BGRA, the
  /// drawable's size); null otherwise.
  SDL_Surface* WindowPixels();

  engine::Options options_;
  WindowOptions window_;
  std::unique_ptr<engine::Session> session_;
  std::unique_ptr<engine::Renderer> renderer_;
  std::unique_ptr<AudioDevice> audio_;
  std::unique_ptr<WarmUp> warmUp_;  // until its thread has ended, after the first frame
  std::string warmUpNote_;          // where a filled shader cache is noted (empty: nowhere)
  bool drew_ = false;
  bool governed_ = false;
  bool finishes_ = false;  // a drawn frame is finished before the loop waits to present it
  engine::QualityGovernor quality_;
  PartialPresent partial_;
  bool presentsParts_ = false;
  bool fromMemory_ = false;  // frames go to the window's pixels in our memory (WindowPixels)
  bool memoryRefused_ = false;  // those could not be had or shown once: the GL path from then on
  bool hadFocus_ = false;  // focus lost counts only after it was had (a hidden window never has it)
  SDL_Window* sdlWindow_ = nullptr;
  void* context_ = nullptr;
  bool sdlStarted_ = false;
  double startedAt_ = 0;
  // VEXALUNE_FRAME_LOG=file: each frame's moments, to see where an uneven pace comes from. Kept in
  // memory while playing (nothing written mid-frame) and written at exit.
  struct FrameMarks {
    std::chrono::steady_clock::time_point due, start, updated, drawn, presentDue, called, presented;
    long long waitedNs = 0;  // the loop's thread ready but not running (the scheduler's delay)
  };
  std::vector<FrameMarks> marks_;
  FrameMarks* mark_ = nullptr;
  void WriteFrameLog(const char* path) const;
};

/// `vexalune` without --headless.
int RunWindowed(const engine::GameSetup& game, const engine::Options& options, const WindowOptions& window);

}  // namespace vx::desktop
