// Sampled sounds as the music module expects of its audio library: a sound
// decoded from bytes in memory (WAV, OGG, MP3 and whatever else SDL_mixer
// reads) is one stream with a handle; it plays, pauses, stops, restarts, and
// reports whether it is active. Each handle keeps the mixer channel it last
// played on, so playing a sound that is still playing does not start a
// second copy over it, and playing a paused sound resumes it. A master volume
// scales every sound.
//
// Engine thread only (the mixer's channels are shared by every library of
// the program). Handles are slot + generation, never 0, and a freed
// handle stays invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace plat {

// ChannelIsActive.
inline constexpr uint32_t SOUND_STOPPED = 0;
inline constexpr uint32_t SOUND_PLAYING = 1;
inline constexpr uint32_t SOUND_PAUSED = 3;

class SoundLibrary {
 public:
  SoundLibrary() = default;
  ~SoundLibrary();
  SoundLibrary(const SoundLibrary&) = delete;
  SoundLibrary& operator=(const SoundLibrary&) = delete;

  // Takes the audio output (device -1: the default; the rate is the output's,
  // 44100). False when no output can be opened; the other calls then fail.
  bool Init(int device = -1, uint32_t frequency = 44100);
  // Lets the output play (it does from Init on).
  bool Start();
  // Halts every sound of this library.
  bool Stop();
  // Frees every stream and gives the output back.
  void Free();
  bool IsInitialized() const { return initialized_; }

  // 0.0 to 1.0 for all sounds; false before Init.
  float GetVolume() const;
  bool SetVolume(float volume);

  // Decodes the sound at once; the bytes need not stay after the call. 0 when
  // they are no sound the mixer can decode (GetLastError says why).
  uint32_t StreamCreateMemory(const void* data, size_t length);
  bool StreamFree(uint32_t handle);

  // Plays the stream: a paused one resumes, a playing one goes on (or starts
  // again from the beginning with `restart`), any other starts from the
  // beginning.
  bool ChannelPlay(uint32_t handle, bool restart);
  bool ChannelPause(uint32_t handle);
  bool ChannelStop(uint32_t handle);
  // SOUND_PLAYING, SOUND_PAUSED (a paused sound has not finished), or
  // SOUND_STOPPED once it ended or was stopped.
  uint32_t ChannelIsActive(uint32_t handle) const;

  const std::string& GetLastError() const { return lastError_; }
  size_t GetStreamCount() const;
  // Mixer channels playing or paused, over the whole program.
  static int GetBusyChannelCount();

 private:
  struct Slot {
    Mix_Chunk* chunk = nullptr;
    uint16_t generation = 1;
    int channel = -1;  // the mixer channel it last played on
  };
  Slot* Find(uint32_t handle);
  const Slot* Find(uint32_t handle) const;
  // True while the slot's sound is what its channel plays (or holds paused).
  bool OwnsChannel(uint32_t handle, const Slot& slot) const;
  int StartOnFreeChannel(uint32_t handle, Slot& slot);

  bool initialized_ = false;
  std::vector<Slot> slots_;
  std::string lastError_;
};

}  // namespace plat
