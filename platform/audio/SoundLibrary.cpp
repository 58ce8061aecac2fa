/*
 * Plays decoded sounds on SDL_mixer channels through handles that each name a slot.
 * StreamCreateMemory fills a slot, and ChannelPlay puts its chunk on a channel and notes library
 * and handle in a program-wide owner table. As the mixer reuses channels, a slot's remembered
 * channel may since play something else, so pause, stop and status calls first ask OwnsChannel.
 * Init must succeed before sounds can be created, and Free ends with the output being released.
 */
#include "platform/audio/SoundLibrary.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioOutput.h"

namespace plat {

namespace {

constexpr int kInitialChannels = 16;

// Who started each mixer channel last. The mixer's channels belong to the
// whole program, so the table does too.
struct ChannelOwner {
  // The pointer is only compared, never followed, so an entry may outlast its library.
  const SoundLibrary* library = nullptr;
  uint32_t handle = 0;
};
std::vector<ChannelOwner> gChannelOwners;

// Passing -1 to Mix_AllocateChannels returns the current count without changing it. Resizing keeps
// the entries of channels that still exist.
void SizeOwnerTable() {
  gChannelOwners.resize(static_cast<size_t>(std::max(Mix_AllocateChannels(-1), 0)));
}

// The low half is index + 1, which keeps a handle from being 0. Index 2 with generation 1 gives
// 0x00010003.
uint32_t MakeHandle(size_t index, uint16_t generation) {
  return (uint32_t{generation} << 16) | static_cast<uint32_t>(index + 1);
}

}  // namespace

SoundLibrary::~SoundLibrary() {
  Free();
}

bool SoundLibrary::Init(int /*device*/, uint32_t /*frequency*/) {
  if (initialized_) return true;
  if (!AcquireAudioOutput()) {
    lastError_ = SDL_GetError();
    return false;
  }
  initialized_ = true;
  // Only ever raises the count, since lowering it would halt channels that other libraries may be
  // using.
  if (Mix_AllocateChannels(-1) < kInitialChannels) Mix_AllocateChannels(kInitialChannels);
  SizeOwnerTable();
  return true;
}

bool SoundLibrary::Start() {
  return initialized_;
}

bool SoundLibrary::Stop() {
  if (!initialized_) return false;
  // Slots do not store their handles, so each is rebuilt from its index and current generation.
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].chunk) ChannelStop(MakeHandle(i, slots_[i].generation));
  return true;
}

void SoundLibrary::Free() {
  if (!initialized_) return;
  for (Slot& slot : slots_) {
    // Freeing a chunk halts the channels that play it.
    if (slot.chunk) Mix_FreeChunk(slot.chunk);
    slot.chunk = nullptr;
  }
  slots_.clear();
  initialized_ = false;
  ReleaseAudioOutput();
}

float SoundLibrary::GetVolume() const {
  if (!initialized_) return 0.0f;
  return static_cast<float>(Mix_MasterVolume(-1)) / MIX_MAX_VOLUME;
}

bool SoundLibrary::SetVolume(float volume) {
  // NaN and infinities are refused here because NaN would pass through clamp and has no meaningful
  // rounding.
  if (!initialized_ || !std::isfinite(volume)) return false;
  const float clamped = std::clamp(volume, 0.0f, 1.0f);
  // The mixer keeps whole steps from 0 to 128, so a volume read back can differ slightly: 0.3
  // becomes 38, which GetVolume returns as 0.296875.
  Mix_MasterVolume(static_cast<int>(std::lround(clamped * MIX_MAX_VOLUME)));
  return true;
}

uint32_t SoundLibrary::StreamCreateMemory(const void* data, size_t length) {
  // SDL takes the length as an int, hence the upper limit.
  if (!initialized_ || !data || length == 0 || length > INT32_MAX) {
    lastError_ = initialized_ ? "no sound bytes" : "no audio output";
    return 0;
  }
  // The final 1 makes the mixer close the SDL_RWops, also when decoding fails.
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(data, static_cast<int>(length)), 1);
  if (!chunk) {
    lastError_ = Mix_GetError();
    return 0;
  }
  auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.chunk; });
  if (free == slots_.end()) {
    // A handle has 16 bits for index + 1, so 0xFFFF slots is the most that can be named.
    if (slots_.size() >= 0xFFFF) {
      Mix_FreeChunk(chunk);
      lastError_ = "too many sounds";
      return 0;
    }
    // Growing the vector may move the slots, so Slot pointers from Find must not be kept across
    // this call.
    free = slots_.insert(slots_.end(), Slot{});
  }
  free->chunk = chunk;
  free->channel = -1;
  return MakeHandle(static_cast<size_t>(free - slots_.begin()), free->generation);
}

// Raising the generation makes old handles fail in Find even once the slot is reused: after
// 0x00010003 is freed, the same slot next yields 0x00020003.
bool SoundLibrary::StreamFree(uint32_t handle) {
  Slot* slot = Find(handle);
  if (!slot) return false;
  Mix_FreeChunk(slot->chunk);
  slot->chunk = nullptr;
  slot->channel = -1;
  // The handle never comes back; generation 0 is skipped.
  if (++slot->generation == 0) slot->generation = 1;
  return true;
}

SoundLibrary::Slot* SoundLibrary::Find(uint32_t handle) {
  return const_cast<Slot*>(static_cast<const SoundLibrary*>(this)->Find(handle));
}

const SoundLibrary::Slot* SoundLibrary::Find(uint32_t handle) const {
  const size_t index = (handle & 0xFFFF);
  if (index == 0 || index > slots_.size()) return nullptr;
  const Slot& slot = slots_[index - 1];
  if (!slot.chunk || slot.generation != (handle >> 16)) return nullptr;
  return &slot;
}

// The table entry alone is not enough, as it stays after a sound ends; Mix_Playing settles that,
// and it also counts paused channels as playing.
bool SoundLibrary::OwnsChannel(uint32_t handle, const Slot& slot) const {
  if (slot.channel < 0 || static_cast<size_t>(slot.channel) >= gChannelOwners.size()) return false;
  const ChannelOwner& owner = gChannelOwners[slot.channel];
  return owner.library == this && owner.handle == handle && Mix_Playing(slot.channel);
}

int SoundLibrary::StartOnFreeChannel(uint32_t handle, Slot& slot) {
  int channel = Mix_PlayChannel(-1, slot.chunk, 0);
  if (channel < 0) {
    // Every channel is busy: twice as many, and the new ones are free.
    Mix_AllocateChannels(Mix_AllocateChannels(-1) * 2);
    SizeOwnerTable();
    channel = Mix_PlayChannel(-1, slot.chunk, 0);
    if (channel < 0) {
      lastError_ = Mix_GetError();
      return -1;
    }
  }
  // The channel count may have been raised elsewhere since the table was last sized.
  if (static_cast<size_t>(channel) >= gChannelOwners.size()) SizeOwnerTable();
  gChannelOwners[channel] = {this, handle};
  slot.channel = channel;
  return channel;
}

bool SoundLibrary::ChannelPlay(uint32_t handle, bool restart) {
  Slot* slot = Find(handle);
  if (!slot) return false;
  if (OwnsChannel(handle, *slot)) {
    if (restart) {
      Mix_PlayChannel(slot->channel, slot->chunk, 0);  // replaces what the channel plays
      Mix_Resume(slot->channel);
    } else if (Mix_Paused(slot->channel)) {
      Mix_Resume(slot->channel);
    }
    return true;
  }
  // The sound has never played, has ended, or lost its channel to another one, so it starts from
  // the beginning.
  return StartOnFreeChannel(handle, *slot) >= 0;
}

bool SoundLibrary::ChannelPause(uint32_t handle) {
  Slot* slot = Find(handle);
  if (!slot || !OwnsChannel(handle, *slot)) return false;
  Mix_Pause(slot->channel);
  // The mixer stores the pause time as the pause flag, and SDL's tick count is
  // 0 in the first millisecond after start-up.
  if (!Mix_Paused(slot->channel)) {
    SDL_Delay(1);
    Mix_Pause(slot->channel);
  }
  return true;
}

bool SoundLibrary::ChannelStop(uint32_t handle) {
  Slot* slot = Find(handle);
  if (!slot) return false;
  // Stopping a valid sound that is not playing still counts as success.
  if (OwnsChannel(handle, *slot)) Mix_HaltChannel(slot->channel);
  return true;
}

uint32_t SoundLibrary::ChannelIsActive(uint32_t handle) const {
  const Slot* slot = Find(handle);
  if (!slot || !OwnsChannel(handle, *slot)) return SOUND_STOPPED;
  return Mix_Paused(slot->channel) ? SOUND_PAUSED : SOUND_PLAYING;
}

size_t SoundLibrary::GetStreamCount() const {
  // Freed slots stay in the vector for reuse, so its size would count too many.
  return static_cast<size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.chunk; }));
}

int SoundLibrary::GetBusyChannelCount() {
  return IsAudioOutputOpen() ? Mix_Playing(-1) : 0;
}

}  // namespace plat
