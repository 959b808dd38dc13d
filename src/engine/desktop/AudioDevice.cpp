#include "engine/desktop/AudioDevice.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace vx::desktop {

namespace {

/// Keeps the sound libraries' own complaints off the terminal while the device is looked for: with
/// no sound card, ALSA writes a dozen lines of its own before SDL gives up. What went wrong still
/// comes back through SDL_GetError, and the game says it in one line.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

void Fill(void* user, Uint8* stream, int bytes) {
  auto* mixer = static_cast<engine::audio::Mixer*>(user);
  mixer->Render(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
}
}  // namespace

AudioDevice::AudioDevice(engine::Trace& trace, std::unique_ptr<engine::audio::Sounds> made) {
  std::optional<QuietStderr> quiet(std::in_place);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    quiet.reset();
    trace.Log(std::string("sound: no audio device (") + SDL_GetError() + "); playing silently");
    return;
  }
  started_ = true;
  SDL_AudioSpec want{}, got{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms: a knock follows its contact closely
  want.callback = Fill;
  sounds_ = made ? std::move(made) : std::make_unique<engine::audio::Sounds>(want.freq);
  want.userdata = &sounds_->Output();
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  quiet.reset();
  if (device_ == 0) {
    sounds_.reset();  // 2.3 MB of clips nobody will hear
    trace.Log(std::string("sound: no audio device (") + SDL_GetError() + "); playing silently");
    return;
  }
  SDL_PauseAudioDevice(device_, 0);
}

AudioDevice::~AudioDevice() {
  if (device_) SDL_CloseAudioDevice(device_);
  if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace vx::desktop
