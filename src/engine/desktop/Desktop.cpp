#include "engine/desktop/Desktop.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb_image_write.h>

#include "engine/Elements.h"
#include "engine/Utf8.h"
#include "engine/Paths.h"
#include "engine/desktop/DesktopServices.h"
#include "engine/desktop/FramePacer.h"
#include "engine/desktop/Pages.h"

namespace vx::desktop {

namespace {

using Clock = std::chrono::steady_clock;

double ProcessSeconds() {
  // From the launch: the caller's clock when it says when it launched us, else the process's start
  // (in clock ticks), so start-up includes loading the program and its libraries.
  if (const char* at = std::getenv("VEXALUNE_LAUNCHED_AT"); at && *at) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - std::atof(at);
  }
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) start = std::stoull(field);
  std::ifstream up("/proc/uptime");
  double uptime = 0;
  up >> uptime;
  return uptime - double(start) / double(sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long StatusKb(const char* key, const char* file = "/proc/self/status") {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// The heap that start-up's compiling freed goes back with the libraries' start-up pages (Pages.h).
void ReleaseStartupMemory() {
  malloc_trim(0);
  DropLibraryPages();
}

// The time this thread has spent ready to run but waiting for a core, from the kernel's counters.
long long WaitedNs(int fd) {
  char text[96];
  ssize_t n = fd >= 0 ? pread(fd, text, sizeof text - 1, 0) : -1;
  if (n <= 0) return 0;
  text[n] = 0;
  unsigned long long ran = 0, waited = 0;
  return std::sscanf(text, "%llu %llu", &ran, &waited) == 2 ? static_cast<long long>(waited) : 0;
}

// Where start-up's time and memory go, for --stats: a few named moments from the launch.
struct StartupMark {
  const char* what;
  double at;
  long residentKb, peakKb;
  size_t heapKb;
};
std::vector<StartupMark> gMarks;
bool gMarking = false;

void Mark(const char* what) {
  if (gMarking) gMarks.push_back({what, ProcessSeconds(), StatusKb("VmRSS:"), StatusKb("VmHWM:"), mallinfo2().uordblks >> 10});
}

engine::ui::Key MapKey(SDL_Keycode k) {
  using engine::ui::Key;
  switch (k) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_c: return Key::C;
    default: return Key::Other;
  }
}

}  // namespace

App::App() = default;

App::~App() {
  // The device stops before the sounds it plays and the runtime that points at them go.
  if (session_ && session_->runtime) session_->runtime->sounds = nullptr;
  audio_.reset();
  // Its thread ends before the session it may read goes, its window before the others.
  if (warmUp_) warmUp_->NoteFilled(warmUpNote_);
  warmUp_.reset();
  session_.reset();
  renderer_.reset();  // GL objects go while the context is still current
  if (context_) SDL_GL_DeleteContext(context_);
  if (sdlWindow_) SDL_DestroyWindow(sdlWindow_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 App::DrawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdlWindow_, &w, &h);
  return {w, h};
}

std::string App::Open(const engine::GameSetup& game, const engine::Options& options, const WindowOptions& window) {
  options_ = options;
  window_ = window;
  startedAt_ = ProcessSeconds();
  gMarking = window.stats;
  Mark("launched to main");
  // What needs no display runs beside the making of the window and its context (tens of
  // milliseconds of loading the driver): the fonts baked, the sky's noise, the sounds synthesised.
  // Joined before anything reads them, and on every way out of here. The sounds come last and are
  // waited for only when the sound device opens: the renderer, which needs the rest, starts sooner.
  bool playsSound = !window.hidden && window.screenshot.empty();
  renderer_ = std::make_unique<engine::Renderer>();
  std::string prepareError;
  bool prepared = false;
  std::promise<void> preparedSignal;
  std::future<void> rendererPrepared = preparedSignal.get_future();
  std::unique_ptr<engine::audio::Sounds> sounds;
  const std::string fontDir = engine::FontDir();  // the environment is read here, not beside SDL's set-up
  std::jthread prepare([&] {
    prepared = renderer_->Prepare(fontDir, prepareError);
    preparedSignal.set_value();
    if (playsSound) sounds = std::make_unique<engine::audio::Sounds>(AudioDevice::kRate);
  });
  // A finger is read as a finger: no mouse events made from touches, and no touches made from the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // No forced EGL: on X11 SDL makes the ES context through GLX where GLX can (else through EGL).
  // With a software rasteriser GLX hands each frame to the X server in shared memory, where EGL
  // sends it down the socket: 8 MB a frame at 1080x1920, a quarter of the frame rate.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's pixels in memory are ours to draw into: never a second GL context of SDL's own
  // drawing them, which is what a texture for them would be (and would take ours off the thread),
  // whatever the environment asks.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("cannot start the video system: ") + SDL_GetError();
  sdlStarted_ = true;
  Mark("video system");
  // With no display SDL falls back to a driver that draws nowhere, and the game would run unseen
  // until killed. A picture needs no display, and a driver asked for by name is the caller's choice.
  if (const char* driver = SDL_GetCurrentVideoDriver(); window.screenshot.empty() && !window.hidden && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string why = (x11 && *x11) || (wayland && *wayland)
                          ? std::string("cannot reach the display ") + (x11 && *x11 ? x11 : wayland)
                          : std::string("DISPLAY and WAYLAND_DISPLAY are unset");
    if (!asked || !*asked)
      return "no display to open a window on (" + why +
             "); start it from a desktop session or under xvfb-run, or run it --headless";
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the scene draws into its own multisampled target
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  int w = 540, h = 960;  // portrait 9:16
  if (window.sizeGiven) {
    w = options.width, h = options.height;
  } else {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 100 && h > usable.h - 60) {
      h = usable.h - 60;
      w = h * 9 / 16;
    }
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (window.hidden || !window.screenshot.empty()) flags |= SDL_WINDOW_HIDDEN;
  sdlWindow_ = SDL_CreateWindow("Vexalune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!sdlWindow_) return std::string("cannot open a window: ") + SDL_GetError();
  Mark("window");
  context_ = SDL_GL_CreateContext(sdlWindow_);
  if (!context_) return std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError();
  SDL_GL_MakeCurrent(sdlWindow_, context_);
  if (SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
  Mark("GL context");
  ReleaseStartupMemory();
  int samples = window.samples;
  if (const char* env = std::getenv("VEXALUNE_MSAA"); samples < 0 && env && *env) samples = std::clamp(std::atoi(env), 0, 16);
  // A picture is not in a hurry: it always gets the full anti-aliasing, and no second context.
  if (samples < 0 && !window.screenshot.empty()) samples = 4;

  rendererPrepared.wait();
  Mark("fonts and noise made (beside the window)");
  if (!prepared) return "renderer: " + prepareError;
  // A cold start's compiles, shared with a second core (see WarmUp.h).
  // Beside the settings file where there is one (a run that keeps settings in memory warms up always).
  warmUpNote_ = options.prefs.empty() ? (std::filesystem::path(engine::Settings::DefaultPath()).parent_path() / "shader-warm-up").string() : "";
  if (window.screenshot.empty() && WarmUp::Pays(warmUpNote_)) {
    warmUp_ = WarmUp::Start(*renderer_, fontDir, samples);
    Mark("warm-up context");
  }
  std::string error;
  if (!renderer_->Init(fontDir, error, samples)) return "renderer: " + error;
  renderer_->KeepsCompiles(WarmUp::CacheOn());
  renderer_->AfterCompilerGivenBack(DropLibraryPages);
  Mark("renderer (fonts, programs linked)");
  ChoosePresent();
  // Samples asked for are kept; otherwise the frame times may step the quality down from where the
  // driver's name put it (a slow GPU), and a software rasteriser starts on its own path (starting it
  // at full quality would cost seconds of slow frames and a recompile on every machine without one).
  governed_ = samples < 0;
  SDL_DisplayMode mode;
  engine::QualityGovernor::Rule rule;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) rule.slowMs = 1250.0 / std::clamp(mode.refresh_rate, 30, 240);
  quality_ = engine::QualityGovernor(renderer_->Level(), rule);

  session_ = std::make_unique<engine::Session>(options, game);
  if (!session_->Ready()) return "the game could not start (see the errors above)";
  Mark("session (settings, start scene)");
  // Links open in the user's browser and shares in the panel; a screenshot run opens nothing.
  desktop::UseDesktopServices(session_->context->services, window.screenshot.empty());
  session_->Attach(this);
  engine::Runtime& rt = *session_->runtime;
  glm::ivec2 size = DrawableSize();
  rt.pointer.width = size.x;
  rt.pointer.height = size.y;
  // Pictures and tests run silent; the played game opens the sound device.
  prepare.join();
  if (playsSound) {
    audio_ = std::make_unique<AudioDevice>(session_->trace, std::move(sounds));
    if (audio_->Ok()) rt.sounds = &audio_->Sounds();
    Mark("sound");
  }
  return "";
}

void App::ToggleFullscreen() {
  bool full = SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(sdlWindow_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool App::Handle(const SDL_Event& e) {
  constexpr engine::PointerId kMouse{engine::PointerId::Device::Mouse, 0};
  engine::Runtime& rt = *session_->runtime;
  engine::PointerRouter& router = *session_->router;
  int ww = 1, wh = 1;
  SDL_GetWindowSize(sdlWindow_, &ww, &wh);
  glm::ivec2 d = DrawableSize();
  // Pointer positions in drawable pixels, the unit of the screen width the game reads.
  glm::vec2 toPixels(float(d.x) / float(std::max(ww, 1)), float(d.y) / float(std::max(wh, 1)));
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
      // Another window's (the warm-up's hidden one); an event naming none is the game's.
      if (e.window.windowID && e.window.windowID != SDL_GetWindowID(sdlWindow_)) break;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) hadFocus_ = true;
      // A player who looks away finds the level paused; a picture's run has no player to leave.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && hadFocus_ && window_.screenshot.empty()) rt.PostFocusLost();
      // What the window showed may be gone: the next frame is drawn in full, even if nothing moved.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        renderer_->Invalidate();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        rt.pointer.width = d.x;
        rt.pointer.height = d.y;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;  // made from a touch we read directly
      glm::vec2 p = glm::vec2(e.button.x, e.button.y) * toPixels;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.button.button == SDL_BUTTON_RIGHT) router.Button(1, down);
      if (e.button.button == SDL_BUTTON_MIDDLE) router.Button(2, down);
      if (e.button.button != SDL_BUTTON_LEFT) break;
      if (down) router.Down(kMouse, p);
      else router.Up(kMouse, p);
      break;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      router.Move(kMouse, glm::vec2(e.motion.x, e.motion.y) * toPixels);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      glm::vec2 p(e.tfinger.x * float(d.x), e.tfinger.y * float(d.y));
      engine::PointerId finger{engine::PointerId::Device::Touch, int64_t(e.tfinger.fingerId)};
      if (e.type == SDL_FINGERDOWN) router.Down(finger, p);
      else if (e.type == SDL_FINGERUP) router.Up(finger, p);
      else router.Move(finger, p);
      break;
    }
    case SDL_KEYDOWN: {
      SDL_Keycode k = e.key.keysym.sym;
      bool alt = e.key.keysym.mod & KMOD_ALT;
      if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
        if (!e.key.repeat) ToggleFullscreen();
        break;
      }
      bool ctrl = e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI);
      if (router.Key({MapKey(k), ctrl})) break;
      // Back goes to the game, which pauses, closes a panel or asks before quitting; where no
      // screen answers it, the runtime quits.
      if ((k == SDLK_ESCAPE || k == SDLK_AC_BACK) && !e.key.repeat) rt.PostBack();
      break;
    }
    default:
      break;
  }
  return true;
}

bool App::PumpEvents() {
  SDL_Event e;
  bool running = true;
  while (SDL_PollEvent(&e)) running = Handle(e) && running;
  return running && !session_->runtime->QuitRequested();
}

void App::Render(engine::Runtime& rt, double dt, bool draw) {
  // Paused, effects and the sky wait with the game's clock.
  if (mark_) mark_->updated = Clock::now();
  renderer_->Update(rt.View(), rt.Paused() ? 0.0f : float(dt));
  if (!draw) return;
  glm::ivec2 size = DrawableSize();
  if (warmUp_) warmUp_->Draw(rt.View());
  if (fromMemory_) {
    // Asked for each frame: a resized window's pixels are new memory.
    SDL_Surface* pixels = WindowPixels();
    if (pixels) {
      renderer_->DrawInto(static_cast<uint32_t*>(pixels->pixels), pixels->pitch / 4, pixels->w, pixels->h);
    } else {
      memoryRefused_ = true;
      ChoosePresent();
    }
  }
  drew_ = renderer_->Draw(rt.View(), size.x, size.y, 0, &session_->context->overlays);
  if (warmUp_) {
    warmUp_->Release();
    if (warmUp_->Done()) {
      warmUp_->NoteFilled(warmUpNote_);
      warmUp_.reset();
    }
  }
  // Where the loop waits for a frame's due time, a software rasteriser finishes the frame first:
  // left to the present, its last passes (the text layer) wake the rasteriser's threads at the due
  // time, and any wait of theirs for a core lands on the interval the player sees.
  if (drew_ && finishes_ && renderer_->DrawsParts()) glFinish();
  if (mark_) mark_->drawn = Clock::now();
}

engine::Session::FrameResult App::Step(double dt, bool draw) {
  drew_ = false;
  return session_->Frame(dt, draw);
}

SDL_Surface* App::WindowPixels() {
  SDL_Surface* s = SDL_GetWindowSurface(sdlWindow_);
  if (!s) return nullptr;
  // XRGB or ARGB in a little-endian word is BGRA in memory, the renderer's bands' order.
  bool bgra = SDL_BYTEORDER == SDL_LIL_ENDIAN &&
              (s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888);
  return bgra && s->pitch % 4 == 0 && !SDL_MUSTLOCK(s) && glm::ivec2(s->w, s->h) == DrawableSize() ? s : nullptr;
}

void App::ChoosePresent() {
  // A picture is read from the back buffer, never presented. Once the window's memory failed (a
  // resize it did not follow, a failed show) the GL path stays.
  bool parts = renderer_->DrawsParts() && window_.screenshot.empty();
  fromMemory_ = !memoryRefused_ && parts && renderer_->DrawsIntoMemory() && WindowPixels();
  if (!fromMemory_) renderer_->DrawInto(nullptr, 0, 0, 0);
  presentsParts_ = fromMemory_ || (parts && partial_.Open());
  renderer_->KeepTarget(presentsParts_);
}

void App::UseWindowMemory(bool use) {
  memoryRefused_ = !use;
  ChoosePresent();
  renderer_->Invalidate();
}

void App::Present() {
  if (fromMemory_) {
    // The renderer drew into the window's memory: only the changed rows and columns go to the screen.
    SDL_Rect rects[2];
    int n = 0;
    for (const engine::damage::Box& b : renderer_->PresentedParts())
      rects[n++] = SDL_Rect{b.x0, DrawableSize().y - b.y1, b.x1 - b.x0, b.y1 - b.y0};
    if (n > 0 && SDL_UpdateWindowSurfaceRects(sdlWindow_, rects, n) != 0) {
      session_->trace.Error(std::string("cannot show the window's pixels (") + SDL_GetError() + "); drawing through GL");
      memoryRefused_ = true;
      ChoosePresent();
    }
    return;
  }
  if (!presentsParts_) {
    SDL_GL_SwapWindow(sdlWindow_);
    return;
  }
  // Never swapped, the back buffer keeps the picture the next part is drawn over.
  for (const engine::damage::Box& b : renderer_->PresentedParts()) partial_.Present(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
}

bool App::Screenshot(const std::string& path) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!renderer_->ReadPixels(rgba, w, h)) {
    session_->trace.Error("screenshot: nothing has been drawn yet");
    return false;
  }
  // The picture is opaque: the alpha the blending left behind means nothing on screen.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
    session_->trace.Error("screenshot: cannot write " + path);
    return false;
  }
  return true;
}

int App::Run() {
  engine::Runtime& rt = *session_->runtime;
  SDL_DisplayMode mode;
  int refresh = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  // Where the display gives no vsync (a virtual X server), the loop itself keeps to the refresh rate.
  const auto budget = std::chrono::duration<double>(1.0 / std::clamp(refresh, 30, 240));
  auto last = Clock::now();
  long frames = 0, drawn = 0;
  auto loopStart = Clock::now();
  double loopCpu = 0;
  // The steady loop's frame intervals, for --stats: a fixed ring, nothing allocated while playing.
  std::array<float, 4096> intervals{};
  size_t intervalCount = 0;
  auto lastFrameAt = Clock::now();
  FramePacer pacer(std::chrono::duration_cast<Clock::duration>(budget), Clock::now());
  // Whether the swap waits for the display's refresh; without, the pictures are presented on the grid.
  // A part copied out never waits for it.
  const bool paced = !presentsParts_ && SDL_GL_GetSwapInterval() != 0;
  finishes_ = !paced;
  const char* logPath = std::getenv("VEXALUNE_FRAME_LOG");
  int schedFd = -1;
  if (logPath && *logPath) {
    marks_.reserve(size_t(60) * 600);  // ten minutes; later frames go unlogged
    schedFd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  }
  auto due = Clock::now();
  long long waited = WaitedNs(schedFd);
  bool running = true;
  while (running) {
    auto start = Clock::now();
    mark_ = nullptr;
    if (logPath && *logPath && marks_.size() < marks_.capacity()) {
      mark_ = &marks_.emplace_back();
      mark_->due = due, mark_->start = start;
    }
    double dt = engine::WallFrameDelta(std::chrono::duration<double>(start - last).count());
    if (frames == 0) dt = engine::Runtime::kPhysicsStep;
    last = start;
    auto result = Step(dt, true);
    if (result == engine::Session::FrameResult::Failed) return 2;
    running = result == engine::Session::FrameResult::Running;
    auto ready = Clock::now();
    // An unchanged picture is neither drawn nor presented: the window keeps showing it.
    auto presentAt = paced ? ready : pacer.PresentAt(start, ready, drew_);
    if (drew_) {
      if (ready < presentAt) std::this_thread::sleep_until(presentAt);
      auto called = Clock::now();
      Present();
      ++drawn;
      auto presented = Clock::now();
      if (mark_) mark_->presentDue = presentAt, mark_->called = called, mark_->presented = presented;
      // What the frame cost, without the time it waited to be presented.
      if (governed_ && frames > 0) Govern(std::chrono::duration<double, std::milli>((ready - start) + (presented - called)).count());
    }
    if (mark_) {
      long long w = WaitedNs(schedFd);
      mark_->waitedNs = w - waited;
      waited = w;
    }
    ++frames;
    if (frames == 1 && window_.stats) {
      glFinish();
      Mark("first frame drawn and finished");
      double previous = 0;
      for (const StartupMark& m : gMarks) {
        std::fprintf(stderr, "vexalune: start-up %6.3f s (+%5.3f) resident %6.1f MiB (peak %6.1f, heap %5.1f)  %s\n", m.at,
                     m.at - previous, double(m.residentKb) / 1024.0, double(m.peakKb) / 1024.0, double(m.heapKb) / 1024.0, m.what);
        previous = m.at;
      }
      std::fprintf(stderr, "vexalune: first frame after %.3f s on %s\n", ProcessSeconds(),
                   reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }
    if (frames == 1) {
      renderer_->AfterCompilerGivenBack(nullptr);
      ReleaseStartupMemory();
      loopStart = Clock::now();
      loopCpu = ProcessCpuSeconds();
    }
    if (window_.stats) {
      auto now = Clock::now();
      if (frames > 1) intervals[intervalCount++ % intervals.size()] = float(std::chrono::duration<double>(now - lastFrameAt).count());
      lastFrameAt = now;
    }
    if (options_.frames && frames >= *options_.frames) break;
    if (options_.seconds && rt.Time() >= *options_.seconds) break;
    auto now = Clock::now();
    due = paced ? pacer.Wake(start, now) : pacer.NextStart(now);
    if (now < due) std::this_thread::sleep_until(due);
  }
  mark_ = nullptr;
  if (schedFd >= 0) close(schedFd);
  if (logPath && *logPath) WriteFrameLog(logPath);
  if (window_.stats) {
    // After the first frame: the steady loop's rate and the cores it keeps busy.
    double wall = std::chrono::duration<double>(Clock::now() - loopStart).count();
    double cpu = ProcessCpuSeconds() - loopCpu;
    std::fprintf(stderr, "vexalune: resident memory %ld KiB (peak %ld KiB, PSS %ld KiB, heap in use %zu KiB) after %ld frames\n",
                 StatusKb("VmRSS:"), StatusKb("VmHWM:"), StatusKb("Pss:", "/proc/self/smaps_rollup"),
                 mallinfo2().uordblks >> 10, frames);
    if (frames > 1 && wall > 0)
      std::fprintf(stderr, "vexalune: %.1f frames a second using %.2f cores (%.1f a second drawn)\n",
                   double(frames - 1) / wall, cpu / wall, double(drawn - 1) / wall);
    size_t n = std::min(intervalCount, intervals.size());
    if (n > 0) {
      // Of the last frames: how even the pace is, and how many took longer than one refresh and a half.
      std::sort(intervals.begin(), intervals.begin() + long(n));
      double late = 1.5 * budget.count();
      size_t slow = size_t(std::count_if(intervals.begin(), intervals.begin() + long(n), [&](float v) { return v > late; }));
      std::fprintf(stderr, "vexalune: frame interval median %.1f ms, p95 %.1f ms, p99 %.1f ms, longest %.1f ms; %zu of %zu over %.1f ms\n",
                   intervals[n / 2] * 1e3, intervals[std::min(n - 1, n * 95 / 100)] * 1e3,
                   intervals[std::min(n - 1, n * 99 / 100)] * 1e3, intervals[n - 1] * 1e3, slow, n, late * 1e3);
    }
  }
  session_->End();
  return 0;
}

void App::WriteFrameLog(const char* path) const {
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "vexalune: cannot write the frame log %s: %s\n", path, std::strerror(errno));
    return;
  }
  // Microseconds from the first frame's start; a moment the frame did not reach (nothing drawn) is blank.
  std::fprintf(f, "frame,start_due_us,start_us,updated_us,drawn_us,present_due_us,present_called_us,presented_us,sched_wait_us\n");
  auto t0 = marks_.empty() ? Clock::time_point{} : marks_.front().start;
  auto us = [&](Clock::time_point t) {
    return t == Clock::time_point{} ? std::string() : std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(t - t0).count());
  };
  for (size_t i = 0; i < marks_.size(); ++i) {
    const FrameMarks& m = marks_[i];
    std::fprintf(f, "%zu,%s,%s,%s,%s,%s,%s,%s,%lld\n", i, us(m.due).c_str(), us(m.start).c_str(), us(m.updated).c_str(),
                 us(m.drawn).c_str(), us(m.presentDue).c_str(), us(m.called).c_str(), us(m.presented).c_str(), m.waitedNs / 1000);
  }
  std::fclose(f);
}

void App::Govern(double frameMs) {
  std::string error;
  if (!quality_.Frame(frameMs)) return;
  if (!engine::Renderer::Rebuild(renderer_, quality_.Level(), engine::FontDir(), error))
    return session_->trace.Error("renderer: the cheaper path failed (" + error + "); keeping the one in use");
  ChoosePresent();
  session_->trace.Log(std::string("frames are slow at this quality: drawing at the ") +
                      engine::QualityName(quality_.Level()) + " level");
}

int App::RunScreenshot() {
  // The same fixed clock as the headless runner, so a picture of a moment is repeatable.
  long frames = engine::FramesUntil(window_.at);
  for (long f = 0; f < frames; ++f)
    if (Step(engine::Runtime::kPhysicsStep, f + 1 == frames) == engine::Session::FrameResult::Failed) return 2;
  bool ok = Screenshot(window_.screenshot);
  session_->End();
  return ok ? 0 : 1;
}

int RunWindowed(const engine::GameSetup& game, const engine::Options& options, const WindowOptions& window) {
  App app;
  std::string error = app.Open(game, options, window);
  if (!error.empty()) {
    std::fprintf(stderr, "vexalune: %s\n", engine::utf8::EscapeForLog(error).c_str());
    return 2;
  }
  return window.screenshot.empty() ? app.Run() : app.RunScreenshot();
}

}  // namespace vx::desktop
