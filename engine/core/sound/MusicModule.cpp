/*
 * Starts sounds and music by resource key and watches them until they end. A play request looks in
 * the sound table, decodes the resource on a miss, starts the channel and appends an entry to the
 * playing list, whose nodes come from the pool. The periodic update compares that list with the
 * channels' real state, then restarts or finishes the idle ones. Finishing unlinks the entry
 * before its notification is posted. Init must have found the resource module before a load can
 * succeed.
 */
#include "engine/core/sound/MusicModule.h"

#include <new>
#include <string>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/PathPieces.h"
#include "engine/core/resources/ResourceModule.h"

namespace {

// Only the file title counts, so files of the same title in different folders share one key.
ResourceKey SoundKeyOf(const char* path) {
  return MakeResourceKey((GetFileTitle(path) + ".sound").c_str());
}

bool IsMidiExtension(uint32_t extensionHash) {
  return extensionHash == HashExtension(".mid") || extensionHash == HashExtension(".midi");
}

}  // namespace

MusicModule::MusicModule() : pool_(sizeof(PlayingSound), 32) {}

MusicModule::~MusicModule() {
  midiPlayer_.reset();
  // The entries go straight back to the pool, bypassing Finish, so destruction posts no
  // notifications. Placement new built them, hence the explicit destructor call.
  while (playing_) {
    PlayingSound* sound = playing_;
    playing_ = sound->next;
    sound->~PlayingSound();
    pool_.Free(sound);
  }
}

// ---- Kernel side --------------------------------------------------------------

bool MusicModule::Init() {
  resources_ = FindService<ResourceModule>();
  if (!resources_) return false;
  // A machine without sound still runs the module; the library then plays
  // nothing (and says why in the log when a sound is loaded).
  library_.Init(-1, 44100);
  library_.Start();
  // Set whatever Init and Start answered: it lets the by-name calls through, and does not promise
  // audible output.
  libraryLoaded_ = true;
  volume_ = library_.GetVolume();
  SetInterval(kMusicUpdateIntervalMs);
  return true;
}

void MusicModule::Shutdown() {
  library_.Stop();
  // The streams go before the table, which owns the bytes they were created from.
  library_.Free();
  soundTable_.clear();
  libraryLoaded_ = false;
}

int32_t MusicModule::OnMessage(int32_t /*code*/, intptr_t /*param*/, intptr_t /*sender*/) {
  return MODULE_MESSAGE_UNKNOWN;
}

void MusicModule::Update() {
  // Must precede the walk: it turns playing off for an ended piece, so the same pass sees channel
  // 0 idle and can restart or finish it.
  if (midiPlayer_) midiPlayer_->FinishEndedSong();
  PlayingSound** link = &playing_;
  while (*link) {
    PlayingSound* sound = *link;
    if (IsPlaying(sound->channel)) {
      link = &sound->next;
      continue;
    }
    // 0 or less plays for ever, and is never counted down.
    if (sound->loops > 0 && --sound->loops == 0) {
      Finish(link);
      continue;
    }
    Resume(sound->channel, 1);
    link = &sound->next;
  }
}

// ---- Playing ----------------------------------------------------------------

uint32_t MusicModule::PlayByName(const char* path, int32_t loops, const MessageRecord* notification) {
  if (!libraryLoaded_ || mute_ || !path) return 0;
  return PlayByKey(SoundKeyOf(path), loops, notification);
}

uint32_t MusicModule::PlayByKey(const ResourceKey& key, int32_t loops, const MessageRecord* notification) {
  auto found = soundTable_.find(key);
  if (found != soundTable_.end()) return PlayChannel(found->second.stream, loops, notification);
  uint32_t channel = 0;
  // The result, not the channel, tells failure: channel 0 is also what a loaded MIDI file gives.
  if (!LoadByKey(key, channel)) return 0;
  if (channel == MUSIC_CHANNEL_MIDI) {
    PlayMidi(loops, notification);
    return 0;
  }
  return PlayChannel(channel, loops, notification);
}

int32_t MusicModule::LoadByKey(const ResourceKey& key, uint32_t& channel) {
  channel = 0;
  if (!resources_ || !resources_->Exists(key)) return 0;
  ResourceEntry* entry = resources_->GetEntry(key);
  if (!entry) return 0;
  if (IsMidiExtension(entry->extensionHash)) {
    // The old player goes first, so a refused file leaves no MIDI music at all.
    midiPlayer_.reset();
    std::unique_ptr<MidiStreamPlayer> player = NewMidiPlayer();
    // The player takes the bytes; the resource reads them again next time.
    std::vector<uint8_t> data = std::move(entry->data);
    // A moved-from vector has unspecified contents, so it is emptied explicitly. The size is a
    // separate field and still holds the length.
    entry->data.clear();
    if (!player->Create(std::move(data), entry->size, nullptr)) return 0;
    midiPlayer_ = std::move(player);
    return 1;
  }
  // A sound the library cannot decode is kept nowhere: channel 0 is the MIDI
  // music, never a failed sound.
  const uint32_t stream = library_.StreamCreateMemory(entry->data.data(), entry->size);
  if (stream == 0) {
    WriteDailyLog("sound resource of %u bytes cannot be played: %s", entry->size,
                  library_.GetLastError().c_str());
    return 0;
  }
  SoundEntry& sound = soundTable_[key];
  sound.stream = stream;
  // Moving a vector keeps its buffer in place, so the address given to the library still points at
  // these bytes.
  sound.data = std::move(entry->data);
  entry->data.clear();
  channel = stream;
  return 1;
}

std::unique_ptr<MidiStreamPlayer> MusicModule::NewMidiPlayer() {
  return std::make_unique<MidiStreamPlayer>();
}

void MusicModule::Append(uint32_t channel, int32_t loops, const MessageRecord* notification) {
  void* memory = pool_.Alloc(sizeof(PlayingSound));
  if (!memory) return;
  auto* sound = new (memory) PlayingSound;
  sound->channel = channel;
  sound->loops = loops;
  if (notification) sound->notification = *notification;
  PlayingSound** link = &playing_;
  while (*link) link = &(*link)->next;
  *link = sound;
}

void MusicModule::Finish(PlayingSound** link) {
  PlayingSound* sound = *link;
  *link = sound->next;
  // Copied because the record dies with the entry. Posting comes last, when the list is consistent
  // again.
  const MessageRecord notification = sound->notification;
  sound->~PlayingSound();
  pool_.Free(sound);
  OnSoundFinished(notification);
}

uint32_t MusicModule::PlayChannel(uint32_t channel, int32_t loops, const MessageRecord* notification) {
  library_.ChannelPlay(channel, false);
  Append(channel, loops, notification);
  return channel;
}

int32_t MusicModule::PlayMidi(int32_t loops, const MessageRecord* notification) {
  if (!midiPlayer_) return 0;
  // The player is told not to loop; repeats are counted in the list entry and started by Update.
  midiPlayer_->Play(false);
  Append(MUSIC_CHANNEL_MIDI, loops, notification);
  return 1;
}

void MusicModule::OnSoundFinished(const MessageRecord& notification) {
  if (notification.message == 0) return;
  // The copy travels with the message: the object module delivers it, and it
  // is freed after the delivery, or with the message when nobody takes it.
  // When the post fails it stays with us and goes here.
  auto copy = std::make_unique<MessageRecord>(notification);
  PostMessageWithRecord(MODULE_ID_OBJECT, EM_DELIVER_AND_FREE, copy);
}

// ---- Control ----------------------------------------------------------------

void MusicModule::Stop(uint32_t channel) {
  for (PlayingSound** link = &playing_; *link; link = &(*link)->next) {
    if ((*link)->channel != channel) continue;
    Finish(link);
    // Leaving here is required: after removing the last entry *link is null, and the loop step
    // would dereference it.
    break;
  }
  if (channel != MUSIC_CHANNEL_MIDI)
    library_.ChannelStop(channel);
  else if (midiPlayer_)
    midiPlayer_->Stop(true);
}

void MusicModule::StopAll() {
  while (playing_) {
    if (playing_->channel != MUSIC_CHANNEL_MIDI)
      library_.ChannelStop(playing_->channel);
    else if (midiPlayer_)
      midiPlayer_->Stop(true);
    // Comes after the stop because it frees the entry whose channel was just read.
    Finish(&playing_);
  }
}

void MusicModule::Pause(uint32_t channel) {
  if (channel != MUSIC_CHANNEL_MIDI)
    library_.ChannelPause(channel);
  else if (midiPlayer_)
    midiPlayer_->Pause();
}

// MIDI ignores `restart`: the player goes on from where it stands, which after an ended piece is
// the rewound start.
void MusicModule::Resume(uint32_t channel, int32_t restart) {
  if (channel != MUSIC_CHANNEL_MIDI)
    library_.ChannelPlay(channel, restart != 0);
  else if (midiPlayer_)
    midiPlayer_->Play(false);
}

int32_t MusicModule::IsPlaying(uint32_t channel) {
  if (channel == MUSIC_CHANNEL_MIDI) return midiPlayer_ && midiPlayer_->IsPlaying() ? 1 : 0;
  return static_cast<int32_t>(library_.ChannelIsActive(channel));
}

void MusicModule::UnloadByName(const char* path) {
  if (!libraryLoaded_ || mute_ || !path) return;
  auto found = soundTable_.find(SoundKeyOf(path));
  if (found == soundTable_.end()) {
    midiPlayer_.reset();
    return;
  }
  // The stream is freed while its entry still holds the bytes; erasing first would release them
  // under it.
  library_.StreamFree(found->second.stream);
  soundTable_.erase(found);
}

void MusicModule::SetVolume(float volume) {
  volume_ = volume;
  library_.SetVolume(volume);
}

float MusicModule::GetVolume() {
  return library_.GetVolume();
}

size_t MusicModule::GetPlayingCount() const {
  size_t count = 0;
  // Counts entries, not channels: a sound started twice counts twice.
  for (const PlayingSound* sound = playing_; sound; sound = sound->next) ++count;
  return count;
}
