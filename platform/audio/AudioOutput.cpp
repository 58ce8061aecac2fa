#include "platform/audio/AudioOutput.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <mutex>

namespace plat {

namespace {

std::mutex gMutex;
int gUsers = 0;
// The source installed, also while the output is closed.
AudioSource* gSource = nullptr;

// The mixer calls it with the source as argument, under its audio lock.
void SDLCALL MixMusic(void* arg, Uint8* stream, int length) {
  static_cast<AudioSource*>(arg)->Render(reinterpret_cast<int16_t*>(stream), length / (2 * kAudioChannels));
}

// Setting the hook takes the mixer's audio lock, so a mix in progress ends
// first.
void InstallSource(AudioSource* source) {
  Mix_HookMusic(source ? &MixMusic : nullptr, source);
}

// Our format exactly: SDL converts for the device when it must.
bool OpenMixer() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudioDevice(kAudioRate, AUDIO_S16SYS, kAudioChannels, 1024, nullptr, 0) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

bool OpenWithFallback() {
  if (OpenMixer()) return true;
  // No usable device: play into the dummy driver, which consumes audio in real
  // time, so playing sounds still end when they should.
  const char* chosen = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  if (chosen && SDL_strcmp(chosen, "dummy") == 0) return false;
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  const bool opened = OpenMixer();
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  return opened;
}

}  // namespace

bool AcquireAudioOutput() {
  std::lock_guard lock(gMutex);
  if (gUsers > 0) {
    ++gUsers;
    return true;
  }
  if (!OpenWithFallback()) return false;
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  InstallSource(gSource);
  gUsers = 1;
  return true;
}

void ReleaseAudioOutput() {
  std::lock_guard lock(gMutex);
  if (gUsers == 0 || --gUsers > 0) return;
  InstallSource(nullptr);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // The display shares SDL: it closes only once neither uses it.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

bool IsAudioOutputOpen() {
  std::lock_guard lock(gMutex);
  return gUsers > 0;
}

const char* GetAudioDriverName() {
  std::lock_guard lock(gMutex);
  const char* name = gUsers > 0 ? SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

void SetMusicSource(AudioSource* source) {
  std::lock_guard lock(gMutex);
  gSource = source;
  if (gUsers > 0) InstallSource(source);
}

}  // namespace plat
