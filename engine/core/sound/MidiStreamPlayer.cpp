/*
 * Plays a Standard MIDI File held in memory by merging its tracks into time order and feeding them
 * to a MIDI stream through two alternating buffers. Create checks the whole file, then fills and
 * queues the buffers; Play starts the stream, and buffers coming back through the callback are
 * refilled while the piece plays. When the events run out, the callback only marks the end, and
 * FinishEndedSong later stops and reopens the stream from the engine thread. mutex_ guards the
 * state shared with the callback, so it is released around stream calls that may wait for one.
 */
#include "engine/core/sound/MidiStreamPlayer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/kernel/EngineLog.h"
#include "platform/base/Bytes.h"

namespace {

// Parse flags.
constexpr uint32_t kSongEndReached = 0x1;
constexpr uint32_t kReadError = 0x2;
// pending_ holds an event already read from its track that did not fit into the last buffer.
constexpr uint32_t kEventPending = 0x4;

constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;

// File numbers are big-endian. Each byte is widened before the shift, so a high first byte cannot
// overflow a signed int.
uint32_t GetBE32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t GetBE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

bool IsChannelMessage(uint8_t status) {
  return status >= 0x80 && status <= 0xEF;
}
bool IsSysEx(uint8_t status) {
  return status == 0xF0 || status == 0xF7;
}
bool IsEndOfTrack(const MidiEvent& event) {
  return event.status == 0xFF && event.data1 == kMetaEndOfTrack;
}
// Program change and channel pressure carry one data byte, the others two.
uint32_t DataBytesOf(uint8_t status) {
  // The mask joins 0xC0 to 0xDF: 0xC5 and 0xD3 both give 0xC0, while 0x93 gives 0x80 and 0xE1
  // gives 0xE0.
  return (status & 0xE0) == 0xC0 ? 1 : 2;
}

void ResetBuffer(MidiStreamBuffer& buffer) {
  buffer.offset = 0;
  buffer.capacity = kMidiBufferSize;
  buffer.bytesStored = 0;
  buffer.firstTime = 0;
  buffer.sliceFlag = false;
}

}  // namespace

MidiStreamPlayer::MidiStreamPlayer(plat::MidiBackend* backend, uint32_t stopWaitMs)
    : backend_(backend), stopWaitMs_(stopWaitMs) {
  for (MidiStreamBuffer& buffer : buffers_) {
    // The header points into the buffer's own storage, which has to stay in place while the stream
    // holds the header.
    buffer.header.data = buffer.bytes.data();
    buffer.header.bufferLength = kMidiBufferSize;
  }
  channelVolumes_.fill(100);
  SetTempo(plat::MIDI_DEFAULT_TEMPO);
}

MidiStreamPlayer::~MidiStreamPlayer() {
  // The stream calls back through a raw pointer to this player, so it is closed, and not reopened,
  // before the members go away.
  Stop(false);
}

void MidiStreamPlayer::OnError(uint32_t code) {
  WriteDailyLog("MIDI stream call failed with code %u", code);
}

// Returns 0 so that ParseEvent can log a problem and report failure in one return statement.
int32_t MidiStreamPlayer::OnTrackError(int32_t track, const char* text) {
  WriteDailyLog("MIDI track %d: %s", track, text);
  return 0;
}

// ---- File ------------------------------------------------------------------

int32_t MidiStreamPlayer::Refuse(const char* reason, int32_t track) {
  if (track >= 0)
    WriteDailyLog("MIDI file of %zu bytes refused: track %d %s", size_, track, reason);
  else
    WriteDailyLog("MIDI file of %zu bytes refused: %s", size_, reason);
  data_.clear();
  size_ = 0;
  tracks_.clear();
  activeTracks_.clear();
  return 0;
}

int32_t MidiStreamPlayer::Create(std::vector<uint8_t> data, size_t size, plat::HWND parent) {
  std::unique_lock lock(mutex_);
  if (!data_.empty()) {
    WriteDailyLog("MIDI player already holds a file; a second one is refused");
    return 0;
  }
  data_ = std::move(data);
  size_ = std::min(size, data_.size());
  // Offsets are 32-bit; no music file comes near that.
  if (size_ > 0xFFFFFFF0u) return Refuse("too large");
  const uint8_t* bytes = data_.data();
  // The length test comes first, so neither the comparison nor the header reads below can go past
  // a short buffer.
  if (size_ < 14 || std::memcmp(bytes, "MThd", 4) != 0 || GetBE32(bytes + 4) != 6)
    return Refuse("no header chunk of 6 bytes");
  format_ = GetBE16(bytes + 8);
  trackCount_ = GetBE16(bytes + 10);
  division_ = GetBE16(bytes + 12);
  if (division_ == 0) return Refuse("time division 0");

  tracks_.assign(trackCount_, MidiTrack{});
  size_t at = 14;
  for (int32_t i = 0; i < trackCount_; ++i) {
    MidiTrack& track = tracks_[i];
    // at never passes size_, because each length is checked against what is left, so these
    // subtractions cannot wrap. With a first track of 20 bytes, start is 22 and the next chunk is
    // expected at 42.
    if (size_ - at < 8) return Refuse("missing", i);
    if (std::memcmp(bytes + at, "MTrk", 4) != 0) return Refuse("does not start with MTrk", i);
    const uint32_t length = GetBE32(bytes + at + 4);
    if (length > size_ - at - 8) return Refuse("runs past the end of the file", i);
    track.start = static_cast<uint32_t>(at + 8);
    track.size = length;
    at += 8 + size_t{length};
  }
  if (!RewindLocked()) return Refuse("has no first delta time");
  if (!ValidateTracks()) return Refuse("is damaged");
  RewindLocked();

  parent_ = parent;
  channelVolumes_.fill(100);
  return OpenStream();
}

// Reads every track to its end once, so that a damaged file plays nothing
// instead of stopping somewhere in the middle.
bool MidiStreamPlayer::ValidateTracks() {
  for (int32_t i = 0; i < trackCount_; ++i) {
    // Works on a copy, so the track's real read position stays at its first event.
    MidiTrack track = tracks_[i];
    MidiEvent event;
    while (!(track.flags & MIDI_TRACK_ENDED)) {
      if (!ParseEvent(i, track, event)) {
        WriteDailyLog("MIDI track %d is damaged at byte %u of %u", i, track.position, track.size);
        return false;
      }
    }
  }
  return true;
}

int32_t MidiStreamPlayer::Rewind() {
  std::lock_guard lock(mutex_);
  return RewindLocked();
}

// The caller holds mutex_, which is not recursive. Puts each track's cursor on its first event and
// turns that event's leading delta into an absolute tick. Empty tracks are marked ended and stay
// out of activeTracks_. Fails when no file is held or a first delta cannot be read.
int32_t MidiStreamPlayer::RewindLocked() {
  if (data_.empty()) return 0;
  activeTracks_.clear();
  for (size_t i = 0; i < tracks_.size(); ++i) {
    MidiTrack& track = tracks_[i];
    track.position = 0;
    track.runningStatus = 0;
    track.nextEventTime = 0;
    track.flags = 0;
    if (track.size == 0) {
      track.flags = MIDI_TRACK_ENDED;
      continue;
    }
    uint32_t delta = 0;
    if (!ReadVarLength(track, delta)) return 0;
    track.nextEventTime = delta;
    activeTracks_.push_back(static_cast<int32_t>(i));
  }
  // The piece starts at the default tempo until it sets one.
  SetTempo(plat::MIDI_DEFAULT_TEMPO);
  return 1;
}

// Tempo is in microseconds per quarter note and must not be 0, as it divides here. The slice is
// the number of ticks in about 60 ms: division 480 at tempo 500000 gives 480 * 60000 / 500000 =
// 57.
void MidiStreamPlayer::SetTempo(uint32_t tempo) {
  tempo_ = tempo;
  timeSlice_ = static_cast<uint32_t>(uint64_t{division_} * 60000 / tempo);
}

// Seven bits per byte, highest first, with the top bit set on all but the last: 0x81 0x48 gives (1
// << 7) | 0x48 = 200. The position moves on even when the read fails.
bool MidiStreamPlayer::ReadVarLength(MidiTrack& track, uint32_t& value) const {
  if (track.flags & MIDI_TRACK_ENDED) return false;
  const uint8_t* bytes = data_.data() + track.start;
  value = 0;
  // At most four bytes of seven bits: a longer quantity is damage, and would
  // lose its high bits here. Deltas therefore stay below 2^28 ticks, which
  // keeps every stream delta within its 32 bits.
  for (int count = 0; count < 4; ++count) {
    if (track.position >= track.size) return false;
    const uint8_t byte = bytes[track.position++];
    value = (value << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// Reads one event and then the delta leading to the next, so nextEventTime is always known before
// the tracks are compared. Returns 0 on damage. A track must close with an end-of-track event:
// without one, the delta read after its last event fails.
int32_t MidiStreamPlayer::ParseEvent(int32_t index, MidiTrack& track, MidiEvent& event) {
  event = MidiEvent{};
  if ((track.flags & MIDI_TRACK_ENDED) || track.position >= track.size) return 0;
  const uint8_t* bytes = data_.data() + track.start;
  const uint8_t first = bytes[track.position++];
  // What a damaged event leaves: nothing more of the track is read.
  auto truncated = [&](const char* text) {
    track.position = track.size;
    track.flags |= MIDI_TRACK_ENDED;
    return OnTrackError(index, text);
  };

  if (IsChannelMessage(first)) {
    track.runningStatus = first;
    event.status = first;
    const uint32_t dataBytes = DataBytesOf(first);
    // The position never exceeds the size, so the difference is the true number of bytes left.
    if (track.size - track.position < dataBytes) return 0;
    event.data1 = bytes[track.position++];
    if (dataBytes == 2) event.data2 = bytes[track.position++];
    event.length = dataBytes + 1;
  } else if (first < 0x80) {
    // Running status: the data byte belongs to the last channel message's status.
    if (track.runningStatus == 0) return OnTrackError(index, "Reference to missing running status.");
    event.status = track.runningStatus;
    event.data1 = first;
    const uint32_t dataBytes = DataBytesOf(event.status);
    if (dataBytes == 2) {
      if (track.position >= track.size) return 0;
      event.data2 = bytes[track.position++];
    }
    event.length = dataBytes + 1;
  } else if (IsSysEx(first)) {
    event.status = first;
    uint32_t length = 0;
    if (!ReadVarLength(track, length)) return truncated("SysEx event truncated (length)");
    if (length > track.size - track.position) return truncated("SysEx event truncated");
    event.length = length;
    // Points into data_ without copying, so data_ must stay unchanged while the event is in use,
    // including while it waits in pending_.
    event.data = bytes + track.position;
    track.position += length;
  } else if (first == 0xFF) {
    event.status = first;
    if (track.position >= track.size) return truncated("Meta event truncated");
    event.data1 = bytes[track.position++];
    uint32_t length = 0;
    if (!ReadVarLength(track, length)) return truncated("Meta event truncated (length)");
    if (length > track.size - track.position) return truncated("Meta event truncated");
    event.length = length;
    event.data = bytes + track.position;
    track.position += length;
    // Ends the track before the delta read below, as no delta follows this event; bytes after it
    // are ignored.
    if (event.data1 == kMetaEndOfTrack) track.flags |= MIDI_TRACK_ENDED;
  } else {
    return 0;  // a system message that has no place in a file
  }

  // Taken before the delta is added, since nextEventTime still belongs to the event just read.
  event.time = track.nextEventTime;
  if (!(track.flags & MIDI_TRACK_ENDED)) {
    uint32_t delta = 0;
    if (!ReadVarLength(track, delta)) return 0;
    track.nextEventTime += delta;
  }
  return 1;
}

// ---- Stream events -----------------------------------------------------------

void MidiStreamPlayer::WriteStreamEvent(MidiStreamBuffer& buffer, uint32_t delta, uint32_t word) {
  uint8_t* at = buffer.bytes.data() + buffer.offset + buffer.bytesStored;
  plat::PutU32(at, 0, delta);
  plat::PutU32(at, 4, 0);
  plat::PutU32(at, 8, word);
  buffer.bytesStored += plat::MIDI_STREAM_EVENT_SIZE;
}

// Appends one event to the buffer, or answers MIDI_BUFFER_FULL, in which case the caller must keep
// the event and offer it again. streamTime_ is the tick of the last event placed and moves only
// when an event is written.
int32_t MidiStreamPlayer::StoreEvent(MidiEvent& event, MidiStreamBuffer& buffer) {
  const auto roomLeft = [&] { return buffer.capacity - buffer.offset - buffer.bytesStored; };
  if (buffer.bytesStored == 0) buffer.firstTime = streamTime_;
  // A buffer holds about one time slice: the first event placed after the
  // slice is over still goes in, the next one closes the buffer.
  if (streamTime_ > buffer.firstTime + timeSlice_) {
    if (buffer.sliceFlag) {
      buffer.sliceFlag = false;
      return MIDI_BUFFER_FULL;
    }
    buffer.sliceFlag = true;
  }
  if (resendTempo_) {
    resendTempo_ = false;
    if (roomLeft() < plat::MIDI_STREAM_EVENT_SIZE) return MIDI_BUFFER_FULL;
    // A scale of 200 turns 500000 microseconds per quarter into 250000, twice the speed. The delta
    // is 0, so restating the tempo takes no time.
    if (tempo_ != 0) WriteStreamEvent(buffer, 0, (tempo_ * 100 / tempoScale_) | plat::MIDI_EVENT_TEMPO);
  }
  // Deltas count from the last event placed, so dropped events and events
  // carried to the next buffer lose no time.
  const auto delta = [&] { return static_cast<uint32_t>(event.time - streamTime_); };

  if (IsChannelMessage(event.status)) {
    if (roomLeft() < plat::MIDI_STREAM_EVENT_SIZE) return MIDI_BUFFER_FULL;
    // Status in the low byte, then the data bytes: 0x90, 0x3C, 0x40 become 0x00403C90.
    uint32_t word = event.status | uint32_t{event.data1} << 8 | uint32_t{event.data2} << 16;
    // The volume controller is reported when it is played.
    if ((event.status & 0xF0) == 0xB0 && event.data1 == 7) word |= plat::MIDI_EVENT_CALLBACK;
    WriteStreamEvent(buffer, delta(), word);
    streamTime_ = event.time;
    return MIDI_FILL_OK;
  }
  // Nothing is written and streamTime_ stays, so the delta of the next event placed covers the
  // gap.
  if (IsSysEx(event.status)) return MIDI_FILL_OK;
  if (event.status != 0xFF || event.data1 != kMetaTempo || event.length < 3) return MIDI_EVENT_DROPPED;
  // Three bytes, highest first: 0x07 0xA1 0x20 is 500000. The length test above makes these reads
  // valid, and a 24-bit tempo times 100 still fits in 32 bits.
  const uint32_t tempo = uint32_t{event.data[0]} << 16 | uint32_t{event.data[1]} << 8 | event.data[2];
  // A tempo of 0 would stop time: the event is dropped.
  if (tempo == 0) return MIDI_EVENT_DROPPED;
  if (roomLeft() < plat::MIDI_STREAM_EVENT_SIZE) return MIDI_BUFFER_FULL;
  WriteStreamEvent(buffer, delta(),
                   ((tempo * 100 / tempoScale_) & plat::MIDI_EVENT_PARAM_MASK) | plat::MIDI_EVENT_TEMPO);
  streamTime_ = event.time;
  // Stores the unscaled tempo; the scale is applied only to what is written to the stream. The new
  // slice length counts from the next event on.
  SetTempo(tempo);
  return MIDI_FILL_OK;
}

// Merges the tracks into one buffer until it is full or the events run out. Both cases answer
// MIDI_FILL_OK; the end of the song is reported by the next call, so the last events are still
// queued. The first flag drops leftovers of an earlier run.
int32_t MidiStreamPlayer::FillStreamBuffer(bool first, MidiStreamBuffer& buffer) {
  buffer.bytesStored = 0;
  if (first) {
    bytesHanded_ = 0;
    parseFlags_ = 0;
    pending_ = MidiEvent{};
  }
  if (parseFlags_ & kSongEndReached) {
    // A piece whose events all lie at its start would loop at one instant
    // for ever: it ends instead.
    if (!loop_ || streamTime_ == 0) return MIDI_SONG_END;
    RewindLocked();
    streamTime_ = 0;
    bytesHanded_ = 0;
    parseFlags_ = 0;
    // The rewound piece starts at the default tempo, whatever the stream
    // played last.
    resendTempo_ = true;
  }
  if (parseFlags_ & kReadError) return MIDI_EARLIER_READ_ERROR;
  if (parseFlags_ & kEventPending) {
    if (!IsEndOfTrack(pending_)) {
      // The carried event goes in before any new one is read, which keeps the order. If it does
      // not fit either, it stays pending.
      if (StoreEvent(pending_, buffer) == MIDI_BUFFER_FULL) return MIDI_FILL_OK;
    }
    parseFlags_ &= ~kEventPending;
    pending_ = MidiEvent{};
  }
  MidiEvent event;
  for (;;) {
    // The track whose next event comes first; the lower track on a tie.
    int32_t chosen = -1;
    // The strict comparison keeps the earlier index on equal times, and activeTracks_ stays in
    // ascending order because it is filled that way and only erased from.
    for (int32_t index : activeTracks_)
      if (chosen < 0 || tracks_[index].nextEventTime < tracks_[chosen].nextEventTime) chosen = index;
    if (chosen < 0) {
      parseFlags_ |= kSongEndReached;
      return MIDI_FILL_OK;
    }
    MidiTrack& track = tracks_[chosen];
    const int32_t parsed = ParseEvent(chosen, track, event);
    // An ended track leaves the list at once; its old nextEventTime would otherwise keep winning
    // the comparison.
    if (track.flags & MIDI_TRACK_ENDED)
      activeTracks_.erase(std::find(activeTracks_.begin(), activeTracks_.end(), chosen));
    if (!parsed) {
      parseFlags_ |= kReadError;
      return MIDI_PARSE_FAILED;
    }
    if (IsEndOfTrack(event)) continue;
    if (StoreEvent(event, buffer) == MIDI_BUFFER_FULL) {
      // The track has already moved past this event, so it would be lost if it were not kept here.
      pending_ = event;
      parseFlags_ |= kEventPending;
      return MIDI_FILL_OK;
    }
  }
}

// ---- Stream ----------------------------------------------------------------

void MidiStreamPlayer::MidiStreamCallback(plat::MidiStream* /*stream*/, uint32_t message, uintptr_t instance,
                                          uintptr_t p1, uintptr_t /*p2*/) {
  auto* player = reinterpret_cast<MidiStreamPlayer*>(instance);
  auto* header = reinterpret_cast<plat::MidiHeader*>(p1);
  switch (message) {
    // Open and close are handled without the lock: OpenStream runs with mutex_ held, and an open
    // that calls back before returning would otherwise deadlock.
    case plat::MOM_OPEN:
      player->OnOpen();
      break;
    case plat::MOM_CLOSE:
      player->OnClose();
      break;
    case plat::MOM_DONE: {
      std::lock_guard lock(player->mutex_);
      player->OnBufferDone(header);
      break;
    }
    case plat::MOM_POSITIONCB: {
      if (!header || !header->data) break;
      const uint32_t recorded = std::min(header->bytesRecorded, header->bufferLength);
      // The size is tested first so that the subtraction cannot wrap. With 24 bytes recorded and
      // events of 12, the last offset accepted is 12.
      if (recorded < plat::MIDI_STREAM_EVENT_SIZE || header->offset > recorded - plat::MIDI_STREAM_EVENT_SIZE)
        break;
      std::lock_guard lock(player->mutex_);
      player->OnPositionCallback(header, header->data + header->offset);
      break;
    }
    default:
      break;
  }
}

// Called with mutex_ held. Reuses an open stream and prepared headers, then fills and queues both
// buffers; sound starts only when Play restarts the stream.
int32_t MidiStreamPlayer::OpenStream() {
  if (!stream_) {
    plat::MidiBackend& backend = backend_ ? *backend_ : plat::GetMidiBackend();
    const uint32_t opened =
        backend.Open(stream_, deviceId_, &MidiStreamCallback, reinterpret_cast<uintptr_t>(this));
    if (opened != plat::MIDI_NOERROR) {
      stream_.reset();
      OnError(opened);
      return 0;
    }
  }
  if (const uint32_t result = stream_->SetTimeDivision(division_)) {
    OnError(result);
    return 0;
  }
  for (MidiStreamBuffer& buffer : buffers_) {
    ResetBuffer(buffer);
    buffer.header.bytesRecorded = 0;
    if (prepared_) continue;
    if (const uint32_t result = stream_->PrepareHeader(&buffer.header)) {
      OnError(result);
      return 0;
    }
  }
  prepared_ = true;
  nextBuffer_ = 0;
  int32_t queued = 0;
  for (int32_t i = 0; i < 2; ++i) {
    MidiStreamBuffer& buffer = buffers_[i];
    const int32_t filled = FillStreamBuffer(i == 0, buffer);
    // A short piece may fit into the first buffer, and then the second is never queued.
    if (filled == MIDI_SONG_END) break;
    if (filled != MIDI_FILL_OK) {
      buffersOut_ = 2 - queued;
      return 0;
    }
    buffer.header.bytesRecorded = buffer.bytesStored;
    if (const uint32_t result = stream_->Out(&buffer.header)) {
      OnError(result);
      break;
    }
    ++queued;
  }
  // A buffer not queued counts as handed back: it will never come back.
  buffersOut_ = 2 - queued;
  return 1;
}

void MidiStreamPlayer::FreeBuffers() {
  if (!prepared_) return;
  for (MidiStreamBuffer& buffer : buffers_)
    if (stream_)
      if (const uint32_t result = stream_->UnprepareHeader(&buffer.header)) OnError(result);
  prepared_ = false;
}

// Enters and leaves with the lock held but releases it in between. Headers are unprepared first,
// as that needs stream_; moving stream_ out then makes other threads see no stream while the lock
// is free.
void MidiStreamPlayer::CloseStream(std::unique_lock<std::mutex>& lock) {
  FreeBuffers();
  std::unique_ptr<plat::MidiStream> stream = std::move(stream_);
  if (!stream) return;
  // The close may call back (MOM_CLOSE), which takes no lock.
  lock.unlock();
  if (const uint32_t result = stream->Close()) OnError(result);
  stream.reset();
  lock.lock();
}

// Runs under mutex_. While stopping or after the end it only counts buffers until both are back;
// otherwise it refills the returned one and queues it again.
void MidiStreamPlayer::OnBufferDone(plat::MidiHeader* /*header*/) {
  if (state_ == MIDI_STATE_STOPPED) return;
  ++buffersOut_;
  if (state_ == MIDI_STATE_SONG_ENDED) {
    if (buffersOut_ >= 2) EndOfSong();
    return;
  }
  if (state_ == MIDI_STATE_STOPPING) {
    if (buffersOut_ >= 2) {
      state_ = MIDI_STATE_STOPPED;
      buffersBack_.notify_all();
    }
    return;
  }
  // Buffers come back in the order they were queued, so the alternating index names the returned
  // one without looking at the header.
  MidiStreamBuffer& buffer = buffers_[nextBuffer_];
  bytesHanded_ += buffer.header.bytesRecorded;
  if (!playing_ || buffersOut_ == 0 || !stream_) return;
  ResetBuffer(buffer);
  const int32_t filled = FillStreamBuffer(false, buffer);
  if (filled == MIDI_SONG_END) {
    // The other buffer may still be playing; the song ends only once that one is back too.
    state_ = MIDI_STATE_SONG_ENDED;
    if (buffersOut_ >= 2) EndOfSong();
    return;
  }
  if (filled != MIDI_FILL_OK) return;
  buffer.header.bytesRecorded = buffer.bytesStored;
  if (const uint32_t result = stream_->Out(&buffer.header))
    OnError(result);
  else
    --buffersOut_;
  nextBuffer_ ^= 1;
}

// Every buffer is back after the last one: the player is stopped. Closing the
// stream is not allowed from its own thread, so the engine thread finishes
// the stop (FinishEndedSong).
void MidiStreamPlayer::EndOfSong() {
  state_ = MIDI_STATE_STOPPED;
  playing_ = false;
  paused_ = false;
  endPending_ = true;
  buffersBack_.notify_all();
  // Called with mutex_ held, so the handler must not call methods of this player that take the
  // lock.
  OnSongEnd();
}

void MidiStreamPlayer::OnPositionCallback(plat::MidiHeader* /*header*/, const uint8_t* event) {
  const uint32_t word = plat::GetU32(event, 8);
  const uint32_t status = word & 0xFF;
  // The mask strips the callback flag, which lies above the status and data bytes; only controller
  // 7, channel volume, goes on.
  if ((status & 0xF0) != 0xB0 || ((word >> 8) & 0xFF) != 7) return;
  const int32_t channel = static_cast<int32_t>(status & 0x0F);
  // Scales 0 to 127 to a percentage, rounding down: 100 gives 78. For channel 3 the message below
  // then carries 0x004E0003.
  const int32_t percent = static_cast<int32_t>((word >> 16) & 0x7F) * 100 / 127;
  channelVolumes_[channel] = percent;
  if (parent_ && plat::IsWindow(parent_))
    plat::PostMessage(parent_, WM_MIDI_CHANNEL_VOLUME, reinterpret_cast<plat::WPARAM>(this),
                      static_cast<plat::LPARAM>(percent) << 16 | channel);
}

// ---- Playing ----------------------------------------------------------------

int32_t MidiStreamPlayer::Play(bool loop) {
  // Must come before the lock, because it may call Stop, which takes mutex_ itself.
  FinishEndedSong();
  std::unique_lock lock(mutex_);
  if (paused_) {
    lock.unlock();
    Resume();
    return 1;
  }
  if (playing_ && !StopLocked(lock, true)) return 0;
  state_ = MIDI_STATE_NORMAL;
  // The queued buffers are already filled, so the tempo is restated in the next buffer that is
  // written.
  if (!loop_) resendTempo_ = true;
  if (!stream_) return 0;
  if (const uint32_t result = stream_->Restart()) {
    OnError(result);
    return 0;
  }
  // Set before the lock is released, so a buffer that returns at once waits and then finds
  // playing_ true and is refilled.
  playing_ = true;
  loop_ = loop;
  return 1;
}

int32_t MidiStreamPlayer::Stop(bool reopen) {
  std::unique_lock lock(mutex_);
  return StopLocked(lock, reopen);
}

// The lock is held on entry and on return but released around the stream calls and during the
// wait, so state may change in between. With reopen the player ends up with freshly queued
// buffers, ready for Play.
int32_t MidiStreamPlayer::StopLocked(std::unique_lock<std::mutex>& lock, bool reopen) {
  endPending_ = false;
  if (playing_ || state_ != MIDI_STATE_STOPPED) {
    paused_ = false;
    playing_ = false;
    // STOPPING makes OnBufferDone count buffers without refilling them. A piece already at its end
    // keeps its state and finishes through EndOfSong; either way state_ becomes STOPPED, which the
    // wait below looks for.
    if (state_ != MIDI_STATE_STOPPED && state_ != MIDI_STATE_SONG_ENDED) state_ = MIDI_STATE_STOPPING;
    // With every buffer out already, none will come back to wait for.
    if (buffersOut_ >= 2 || !stream_) state_ = MIDI_STATE_STOPPED;
    if (stream_) {
      plat::MidiStream* stream = stream_.get();
      // The stream hands its buffers back through the callback, which takes
      // the lock: it is not held here.
      lock.unlock();
      uint32_t result = stream->Stop();
      if (result == plat::MIDI_NOERROR) result = stream->Reset();
      lock.lock();
      if (result != plat::MIDI_NOERROR) {
        OnError(result);
        return 0;
      }
    }
    // A stream that never hands its buffers back counts as stopped after the
    // wait.
    buffersBack_.wait_for(lock, std::chrono::milliseconds(stopWaitMs_),
                          [this] { return state_ == MIDI_STATE_STOPPED; });
    state_ = MIDI_STATE_STOPPED;
    // A piece that ended while stopping needs no second stop.
    endPending_ = false;
  }
  // A late callback finds playing_ false and so does not refill a buffer.
  state_ = MIDI_STATE_NORMAL;
  CloseStream(lock);
  buffersOut_ = 0;
  if (!reopen) return 1;
  // Rewound before the buffers are filled, so that both hold the beginning.
  if (!loop_) {
    RewindLocked();
    streamTime_ = 0;
    bytesHanded_ = 0;
    parseFlags_ = 0;
    pending_ = MidiEvent{};
  }
  if (data_.empty()) return 1;
  return OpenStream();
}

bool MidiStreamPlayer::FinishEndedSong() {
  // The exchange lets one caller claim the ended song, so it is not stopped twice. Must not be
  // called from the stream's callback or with mutex_ held.
  if (!endPending_.exchange(false)) return false;
  Stop(true);
  return true;
}

void MidiStreamPlayer::Pause() {
  std::lock_guard lock(mutex_);
  if (paused_ || !playing_ || data_.empty() || !stream_) return;
  if (const uint32_t result = stream_->Pause()) {
    OnError(result);
    return;
  }
  // playing_ stays true while paused; Play relies on paused_ to resume instead of starting again.
  paused_ = true;
}

void MidiStreamPlayer::Resume() {
  std::lock_guard lock(mutex_);
  if (!paused_ || !playing_ || data_.empty() || !stream_) return;
  if (const uint32_t result = stream_->Restart()) {
    OnError(result);
    return;
  }
  paused_ = false;
}

// ---- Queries ----------------------------------------------------------------

bool MidiStreamPlayer::HasStream() {
  std::lock_guard lock(mutex_);
  return stream_ != nullptr;
}

int32_t MidiStreamPlayer::GetChannelVolume(int channel) {
  std::lock_guard lock(mutex_);
  // Percent, not the raw 0 to 127 value; a channel outside 0 to 15 gives 0.
  return channel >= 0 && channel < 16 ? channelVolumes_[channel] : 0;
}

// The tempo last read while filling, unscaled. Buffers are filled ahead, so it can be ahead of
// what is heard.
uint32_t MidiStreamPlayer::GetTempo() {
  std::lock_guard lock(mutex_);
  return tempo_;
}

uint32_t MidiStreamPlayer::GetTimeSlice() {
  std::lock_guard lock(mutex_);
  return timeSlice_;
}

// Counts bytes of buffers that have come back, not those just queued, and starts again from 0 when
// the piece loops.
uint32_t MidiStreamPlayer::GetBytesHanded() {
  std::lock_guard lock(mutex_);
  return bytesHanded_;
}

int32_t MidiStreamPlayer::GetBuffersOut() {
  std::lock_guard lock(mutex_);
  return buffersOut_;
}
