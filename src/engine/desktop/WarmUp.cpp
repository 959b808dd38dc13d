#include "engine/desktop/WarmUp.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <strings.h>

#include "engine/render/gl/Renderer.h"

namespace vx::desktop {

namespace {

// Drawn small: what is compiled depends on formats and states, not on sizes. Neither side nor its
// half is a power of two, as none is at the window's usual sizes, since that is part of a sampler's state.
constexpr int kWidth = 90, kHeight = 160;

bool EnvOn(const char* name, bool otherwise) {
  const char* v = std::getenv(name);
  if (!v || !*v) return otherwise;
  return !(std::strcmp(v, "0") == 0 || strcasecmp(v, "false") == 0 || strcasecmp(v, "no") == 0 ||
           strcasecmp(v, "off") == 0);
}

// The driver and where it keeps its cache: a note for another of either says nothing.
std::string DriverKey() {
  auto text = [](GLenum what) {
    const char* s = reinterpret_cast<const char*>(glGetString(what));
    return std::string(s ? s : "");
  };
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  return text(GL_RENDERER) + "\n" + text(GL_VERSION) + "\n" + env("MESA_SHADER_CACHE_DIR") + "\n" +
         env("XDG_CACHE_HOME") + "\n" + env("HOME") + "\n";
}

}  // namespace

bool WarmUp::CacheOn() {
  return !EnvOn("MESA_SHADER_CACHE_DISABLE", false) && !EnvOn("MESA_GLSL_CACHE_DISABLE", false);
}

bool WarmUp::Pays(const std::string& notePath) {
  if (!EnvOn("VEXALUNE_WARMUP", true)) return false;
  if (!CacheOn()) return false;
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!name || !(std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe"))) return false;
  const char* forced = std::getenv("VEXALUNE_WARMUP");
  if (notePath.empty() || (forced && std::strcmp(forced, "1") == 0)) return true;
  std::ifstream in(notePath, std::ios::binary);
  std::string note((std::istreambuf_iterator<char>(in)), {});
  return note != DriverKey();
}

void WarmUp::NoteFilled(const std::string& notePath) {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mutex_);
    // The window's own first frame filled the cache too, whether or not the thread drew in time.
    if (!offered_ || noted_ || notePath.empty()) return;
    noted_ = true;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(notePath).parent_path(), ec);
  std::string part = notePath + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << DriverKey();
    if (!out.flush()) return;
  }
  std::filesystem::rename(part, notePath, ec);
}

std::unique_ptr<WarmUp> WarmUp::Start(const engine::Renderer& prepared, const std::string& fontDir, int samples) {
  std::unique_ptr<WarmUp> w(new WarmUp);
  w->renderer_ = std::make_unique<engine::Renderer>();
  w->renderer_->PrepareLike(prepared);
  w->renderer_->OnlyToCompile();
  SDL_Window* mainWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext mainContext = SDL_GL_GetCurrentContext();
  // Made here, where SDL's windows are made; the context goes to the thread, unshared: each draws
  // its own programs, and only the driver's cache is common to both.
  w->window_ = SDL_CreateWindow("", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  if (!w->window_) return nullptr;
  w->context_ = SDL_GL_CreateContext(w->window_);
  SDL_GL_MakeCurrent(mainWindow, mainContext);
  if (!w->context_) return nullptr;
  w->thread_ = std::thread(&WarmUp::Run, w.get(), fontDir, samples);
  return w;
}

void WarmUp::Run(std::string fontDir, int samples) {
  std::string error;
  std::unique_ptr<engine::Renderer> renderer = std::move(renderer_);
  if (SDL_GL_MakeCurrent(window_, context_) != 0 || !renderer->Init(fontDir, error, samples)) renderer.reset();
  std::unique_lock lock(mutex_);
  ready_ = renderer != nullptr;
  changed_.notify_all();
  changed_.wait(lock, [&] { return scene_ || cancelled_ || !ready_; });
  if (scene_ && !cancelled_) {
    lock.unlock();
    renderer->Update(*scene_, 0);
    renderer->WarmUp(*scene_, kWidth, kHeight, 0);
    lock.lock();
  }
  scene_ = nullptr;
  drawing_ = false;
  changed_.notify_all();
  lock.unlock();
  // Its compiles are in the driver's cache already; the rest is tearing down, beside the game.
  renderer.reset();
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
  SDL_TLSCleanup();  // SDL keeps the current context per thread, freed by itself only for its own threads
  // What this thread freed stays in its own heap, which no other thread takes from: given back now,
  // the window's first frame grows into memory of its own rather than on top of it.
  malloc_trim(0);
  std::lock_guard done(mutex_);
  ended_ = true;
}

void WarmUp::Draw(const engine::view::Scene& scene) {
  std::lock_guard lock(mutex_);
  if (offered_) return;
  offered_ = true;
  if (ready_ && !cancelled_) {
    scene_ = &scene;
    drawing_ = true;
  } else {
    cancelled_ = true;
  }
  changed_.notify_all();
}

void WarmUp::Release() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !drawing_; });
}

bool WarmUp::Done() {
  std::lock_guard lock(mutex_);
  return ended_;
}

WarmUp::~WarmUp() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  if (window_) SDL_DestroyWindow(window_);
}

}  // namespace vx::desktop
