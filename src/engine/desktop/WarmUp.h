#pragma once
// A second GL context on a thread of its own that draws the first frame's later passes while the
// window's context draws its earlier ones. A software rasteriser compiles each program for the state
// it is drawn in at its first draw, on the drawing thread and per context, and keeps what it compiled
// in its on-disk shader cache, which every context of the same driver reads: the window's context
// then finds those passes compiled, and a cold start's compiling is shared by two cores.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct SDL_Window;

namespace vx::engine {
class Renderer;
namespace view {
class Scene;
}
}  // namespace vx::engine

namespace vx::desktop {

class WarmUp {
 public:
  /// Whether a warm-up pays: a software rasteriser (read from the current context) whose shader
  /// cache is on, and no note at `notePath` (empty: none kept) that a warm-up filled that cache for
  /// this driver before. A GPU driver compiles at link time, with the cache off nothing is shared,
  /// and with it filled a second context would only cost memory. VEXALUNE_WARMUP=0 turns it off and
  /// =1 on whatever the note says (to measure with and without).
  static bool Pays(const std::string& notePath);
  /// Whether the driver keeps what it compiled for later runs (its shader cache is on).
  static bool CacheOn();
  /// Ends the thread (waiting for it), then notes at `notePath` that this driver's cache holds the
  /// first frame's compiles, once that frame was drawn; a note that cannot be written only means a
  /// warm-up next time.
  void NoteFilled(const std::string& notePath);
  /// Starts the thread with a renderer prepared like `prepared` (before that is Init'ed); the window's
  /// context stays current here. `samples` as the window's renderer gets them, so both draw in the
  /// same states. Null when the context cannot be made.
  static std::unique_ptr<WarmUp> Start(const engine::Renderer& prepared, const std::string& fontDir, int samples);
  ~WarmUp();
  WarmUp(const WarmUp&) = delete;
  WarmUp& operator=(const WarmUp&) = delete;

  /// Hands the first frame's scene to the thread, if it is ready for it (else it gives up: by then
  /// its compiles would come too late); only the first call counts. The scene must not change until
  /// Release returns.
  void Draw(const engine::view::Scene& scene);
  /// Waits until the thread no longer reads the scene handed over.
  void Release();
  /// Whether the thread has ended, so destroying this costs no wait.
  bool Done();

 private:
  WarmUp() = default;
  void Run(std::string fontDir, int samples);

  std::unique_ptr<engine::Renderer> renderer_;

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false, cancelled_ = false, offered_ = false, drawing_ = false, noted_ = false, ended_ = false;
  const engine::view::Scene* scene_ = nullptr;
  std::thread thread_;
};

}  // namespace vx::desktop
