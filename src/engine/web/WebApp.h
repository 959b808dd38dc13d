#pragma once
// The browser backend (see engine/Backend.h): a WebGL2 context on the page's canvas, the frame
// function driven by the browser's animation frames, touch, mouse and keys handed to the pointer
// router, and the drawable sized to the canvas at the device's pixel ratio. The page (index.html)
// loads it and reads what it reports.
#include <memory>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/PointerRouter.h"
#include "engine/Session.h"
#include "engine/audio/Sounds.h"
#include "engine/render/gl/Quality.h"
#include "engine/render/gl/Renderer.h"

namespace vx::web {

class WebApp final : public engine::Backend {
 public:
  WebApp();
  ~WebApp() override;
  WebApp(const WebApp&) = delete;
  WebApp& operator=(const WebApp&) = delete;

  /// The context, the renderer and the session; an error text, or empty.
  std::string Open(const engine::GameSetup& game, const engine::Options& options);
  /// One animation frame at `nowMs` (the page's clock, milliseconds).
  void Frame(double nowMs);

  /// The game time, for the page.
  double Time() const;
  double RealTime() const { return session_ ? session_->runtime->RealTime() : 0.0; }
  /// The game state as JSON (the trace's end-of-run fields, the buttons' places, the share panel),
  /// for the page and its tests.
  std::string State();
  /// Tests: while held, frames advance the game only when asked, 1/60 s each, as the headless runner
  /// does, so a script's touches land on the frames they name.
  void HoldClock(bool hold) { holdClock_ = hold; }
  void Advance(int frames) { owed_ += frames; }

  // Input from the page, in the canvas's CSS pixels.
  void Pointer(engine::PointerId who, int kind, double x, double y);
  /// A touch the browser took back (a system gesture): it lifts without pressing what it was on.
  void Cancel(engine::PointerId who);
  bool Key(engine::ui::Key key, bool ctrl);
  void Hidden(bool hidden);
  /// The browser's back gesture and the player's attention elsewhere (a hidden tab, another window),
  /// the same signals as the desktop's Escape and focus loss.
  void Back();
  void FocusLost();

  // Sound, through the page's audio output: made at the first gesture, at the output's rate.
  void StartAudio(int rate);
  /// Mixes `frames` stereo frames into a buffer of its own; the page copies them out.
  const float* RenderAudio(int frames);
  /// Forgets the one-shots queued while nobody hears them.
  void DropAudio();
  void AudioFailed(const std::string& why);

  // engine::Backend
  glm::ivec2 ScreenSize() const override { return {width_, height_}; }
  engine::ui::Insets SafeInsets() const override { return safe_; }
  void Render(engine::Runtime& rt, double dt, bool draw) override;

 private:
  void Resize();
  void ChooseQuality(double intervalMs);
  glm::vec2 ToPixels(double x, double y) const;

  engine::Options options_;
  std::unique_ptr<engine::audio::Sounds> sounds_;
  std::vector<float> audioBlock_;
  std::unique_ptr<engine::Session> session_;
  std::unique_ptr<engine::Renderer> renderer_;
  int context_ = 0;
  int width_ = 1, height_ = 1;  // drawable pixels
  double cssWidth_ = 1, cssHeight_ = 1;
  engine::ui::Insets safe_;  // drawable pixels
  int insetAge_ = 0;         // frames since the insets were read
  double lastMs_ = -1;
  long frames_ = 0;
  bool holdClock_ = false;
  long owed_ = 0;
  bool failed_ = false;
  bool quit_ = false;

  // Full quality until the frames show this device does not keep up with it (the renderer's name
  // says nothing in a browser).
  engine::QualityGovernor quality_{engine::Quality::Full};
};

}  // namespace vx::web
