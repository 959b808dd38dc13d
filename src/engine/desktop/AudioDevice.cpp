#include "engine/desktop/AudioDevice.h"

#include <SDL2/SDL.h>

namespace vx::desktop {

namespace {
void Fill(void* user, Uint8* stream, int bytes) {
  auto* mixer = static_cast<engine::audio::Mixer*>(user);
  mixer->Render(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
}
}  // namespace

AudioDevice::AudioDevice(engine::Trace& trace) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    trace.Log(std::string("sound: no audio device (") + SDL_GetError() + "); playing silently");
    return;
  }
  started_ = true;
  SDL_AudioSpec want{}, got{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms: a knock follows its contact closely
  want.callback = Fill;
  // The mixer's rate is fixed before the device exists; the device converts if it must.
  sounds_ = std::make_unique<engine::audio::Sounds>(want.freq);
  want.userdata = &sounds_->Output();
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (device_ == 0) {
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
