// The engine module that plays the ".sound" resources (module 1004): sampled
// sounds through the audio library, Standard MIDI files through one MIDI
// stream player. Sounds are found by resource key, stay decoded in a sound
// table until unloaded, play a given number of times or for ever, and when
// one has finished the caller's notification record goes to the object
// module.
//
// Channels are the library's stream handles, never 0; channel 0
// (MUSIC_CHANNEL_MIDI) is the MIDI player. Engine thread only; the MIDI
// player's own thread is the player's business.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/image/NameHash.h"
#include "engine/core/kernel/MemoryPool.h"
#include "engine/core/kernel/MessageRecord.h"
#include "engine/core/kernel/ModuleBase.h"
#include "engine/core/sound/MidiStreamPlayer.h"
#include "platform/audio/SoundLibrary.h"

class ResourceModule;

inline constexpr uint32_t MUSIC_CHANNEL_MIDI = 0;
inline constexpr uint32_t kMusicUpdateIntervalMs = 100;

// A sound started and not yet finished, in the order of starting.
struct PlayingSound {
  uint32_t channel = 0;
  int32_t loops = 0;           // plays still to come; 0 or less: for ever
  MessageRecord notification;  // all zero when none
  PlayingSound* next = nullptr;
};

// A decoded sound and the resource bytes it came from, which it owns.
struct SoundEntry {
  uint32_t stream = 0;
  std::vector<uint8_t> data;
};

class MusicModule : public ModuleBase {
 public:
  MusicModule();
  ~MusicModule() override;

  // Needs the resource module; false without it. Opens the audio output (a
  // machine without sound plays in silence) and updates every 100 ms.
  bool Init() override;
  // Stops the output and frees every decoded sound; the playing list and the
  // MIDI player stay until destruction.
  void Shutdown() override;
  // Finishes a MIDI piece that ended, then walks the playing list: a finished
  // sound plays again while it has plays to come, else its notification goes
  // out.
  void Update() override;
  int32_t GetID() const override { return MODULE_ID_MUSIC; }
  const char* GetName() const override { return "MusicModule"; }
  // Handles no message.
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t sender) override;
  uint32_t QueueCapacity() const override { return 8096; }

  // While set, PlayByName and UnloadByName do nothing.
  virtual void SetMute(int32_t flag) { mute_ = flag; }
  // The channel played; 0 for MIDI or when the sound cannot be played.
  // `loops`: 1 once, 2 twice, 0 or less for ever. `notification` may be null.
  virtual uint32_t PlayByKey(const ResourceKey& key, int32_t loops, const MessageRecord* notification);
  // PlayByKey of the path's file title followed by ".sound" (folder and
  // extension do not matter); 0 when muted or without the library.
  virtual uint32_t PlayByName(const char* path, int32_t loops, const MessageRecord* notification);
  virtual void SetVolume(float volume);
  virtual float GetVolume();
  // Frees a decoded sound; a name not decoded as a sound unloads the MIDI
  // music instead (MIDI files are never in the sound table).
  virtual void UnloadByName(const char* path);
  virtual void Pause(uint32_t channel);
  // Forgets the first playing entry of the channel, sending its
  // notification, and stops the channel.
  virtual void Stop(uint32_t channel);
  // Plays the channel again, from the beginning when `restart` is non-zero.
  virtual void Resume(uint32_t channel, int32_t restart);
  virtual void StopAll();
  // Non-zero while the channel plays or is paused.
  virtual int32_t IsPlaying(uint32_t channel);
  // Decodes the resource: 1 with the channel, or with channel 0 for a MIDI
  // file now held by the MIDI player; 0 for a missing resource, a sound the
  // library cannot decode or a damaged MIDI file (nothing is kept).
  virtual int32_t LoadByKey(const ResourceKey& key, uint32_t& channel);
  virtual uint32_t PlayChannel(uint32_t channel, int32_t loops, const MessageRecord* notification);
  virtual int32_t PlayMidi(int32_t loops, const MessageRecord* notification);
  // Posts a copy of the record to the object module, which delivers and
  // frees it; nothing for a message id of 0.
  virtual void OnSoundFinished(const MessageRecord& notification);

  bool IsLibraryLoaded() const { return libraryLoaded_; }
  MidiStreamPlayer* GetMidiPlayer() const { return midiPlayer_.get(); }
  size_t GetPlayingCount() const;
  size_t GetSoundCount() const { return soundTable_.size(); }
  plat::SoundLibrary& GetLibrary() { return library_; }

 protected:
  // A new player for a MIDI file, on the program's MIDI backend.
  virtual std::unique_ptr<MidiStreamPlayer> NewMidiPlayer();

 private:
  int32_t LoadEntry(const ResourceKey& key, uint32_t& channel);
  void Append(uint32_t channel, int32_t loops, const MessageRecord* notification);
  // Unlinks `*link`, sends its notification and returns it to the pool.
  void Finish(PlayingSound** link);

  int32_t mute_ = 0;
  float volume_ = 1.0f;
  plat::SoundLibrary library_;
  bool libraryLoaded_ = false;
  PlayingSound* playing_ = nullptr;
  MemoryPool pool_;
  ResourceModule* resources_ = nullptr;
  std::map<ResourceKey, SoundEntry, ResourceKeyLess> soundTable_;
  std::unique_ptr<MidiStreamPlayer> midiPlayer_;
};
