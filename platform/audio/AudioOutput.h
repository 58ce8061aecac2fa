// The program's one audio output: SDL's audio device opened through
// SDL_mixer at 44100 Hz, 16-bit stereo. Sampled sounds play on the mixer's
// channels (SoundLibrary.h); one music source (the MIDI synthesiser) renders
// beneath them into the same output.
//
// The device opens with the first user and closes with the last. When the
// system's default audio driver cannot be opened (no sound card, no sound
// server) SDL's dummy driver takes its place, so sounds still run their
// course in silence. Engine thread only, except where noted.
#pragma once

#include <cstdint>

namespace plat {

inline constexpr int kAudioRate = 44100;
inline constexpr int kAudioChannels = 2;

// Renders interleaved 16-bit stereo at kAudioRate. Called on SDL's audio
// thread.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Render(int16_t* frames, int frameCount) = 0;
};

// True when the output is open (this call or an earlier one opened it).
bool AcquireAudioOutput();
void ReleaseAudioOutput();
bool IsAudioOutputOpen();
// The name of the SDL audio driver in use; "" while closed.
const char* GetAudioDriverName();

// Sets the music source mixed beneath the sounds (nullptr: none). Once this
// returns, the previous source is no longer called. Any thread.
void SetMusicSource(AudioSource* source);

}  // namespace plat
