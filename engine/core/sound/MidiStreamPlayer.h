// Plays a Standard MIDI File held in memory through a MIDI stream: the file's
// tracks are merged by time into 12-byte stream events, which go to the
// stream in two alternating buffers of 1024 bytes, each closed after about
// 60 ms of music at the current tempo. When the stream hands a buffer back,
// the player refills and re-queues it from the stream's thread. Tempo changes
// go into the stream; SysEx and other meta events are dropped; the volume
// controller of each channel is reported as it is played.
//
// Threads: Create, Play, Stop, Pause, Resume, Rewind and FinishEndedSong run
// on the engine thread; the stream's callbacks (OnBufferDone,
// OnPositionCallback, OnOpen, OnClose) on the stream's thread. They share one
// lock; Stop waits on the player's own condition for its buffers, and the end
// of a piece is carried out on the engine thread (FinishEndedSong), never on
// the stream's.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/MidiStream.h"
#include "platform/msg/Message.h"

// Results of the buffer fill and of storing one event.
inline constexpr int32_t MIDI_FILL_OK = 0;
inline constexpr int32_t MIDI_PARSE_FAILED = -101;
inline constexpr int32_t MIDI_EARLIER_READ_ERROR = -102;
inline constexpr int32_t MIDI_SONG_END = -103;
inline constexpr int32_t MIDI_BUFFER_FULL = -104;
inline constexpr int32_t MIDI_EVENT_DROPPED = -105;

// Player states.
inline constexpr int32_t MIDI_STATE_NORMAL = 0;
inline constexpr int32_t MIDI_STATE_STOPPING = 100;
inline constexpr int32_t MIDI_STATE_STOPPED = 200;     // every buffer is back
inline constexpr int32_t MIDI_STATE_SONG_ENDED = 300;  // waiting for the last buffers

// Posted to the parent window for every volume controller played: wParam the
// player, lParam percent << 16 | channel.
inline constexpr plat::UINT WM_MIDI_CHANNEL_VOLUME = plat::WM_USER + 23;

inline constexpr uint32_t kMidiBufferSize = 1024;
inline constexpr uint32_t kMidiStopWaitMs = 2000;

// MidiTrack::flags.
inline constexpr uint32_t MIDI_TRACK_ENDED = 0x1;

struct MidiTrack {
  uint32_t flags = 0;
  uint32_t size = 0;           // bytes of the track chunk's body
  uint32_t start = 0;          // where the body starts in the file data
  uint32_t position = 0;       // read position, from the start
  uint64_t nextEventTime = 0;  // absolute ticks: the sum of the deltas read
  uint8_t runningStatus = 0;   // 0: none yet
};

struct MidiEvent {
  uint64_t time = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;  // the type of a meta event
  uint8_t data2 = 0;
  uint32_t length = 0;            // 2 or 3 for channel messages, the data length otherwise
  const uint8_t* data = nullptr;  // SysEx and meta data, inside the file data
};

struct MidiStreamBuffer {
  plat::MidiHeader header;
  uint32_t offset = 0;
  uint32_t capacity = kMidiBufferSize;
  uint32_t bytesStored = 0;
  uint64_t firstTime = 0;  // the stream time when its first event was placed
  bool sliceFlag = false;
  std::array<uint8_t, kMidiBufferSize> bytes{};
};

class MidiStreamPlayer {
 public:
  // Streams open on `backend` (the program's when null). `stopWaitMs` bounds
  // how long Stop waits for the stream to hand its buffers back.
  explicit MidiStreamPlayer(plat::MidiBackend* backend = nullptr, uint32_t stopWaitMs = kMidiStopWaitMs);
  virtual ~MidiStreamPlayer();
  MidiStreamPlayer(const MidiStreamPlayer&) = delete;
  MidiStreamPlayer& operator=(const MidiStreamPlayer&) = delete;

  // Told the code of every failed stream call; logs it.
  virtual void OnError(uint32_t code);
  // Told what is wrong with a track; logs it and answers 0, which makes the
  // read fail (a non-zero answer becomes the read's result).
  virtual int32_t OnTrackError(int32_t track, const char* text);
  virtual void OnOpen() {}
  virtual void OnClose() {}
  // Stream thread, under the player's lock.
  virtual void OnBufferDone(plat::MidiHeader* header);
  virtual void OnPositionCallback(plat::MidiHeader* header, const uint8_t* event);
  // Stream thread, under the player's lock: the piece has ended and every
  // buffer is back. The engine thread should call FinishEndedSong soon.
  virtual void OnSongEnd() {}

  // Takes the file (the first `size` bytes of `data`). 1 when the file is a
  // well-formed Standard MIDI File and the stream opened with both buffers
  // queued; 0 otherwise, with a line in the daily log. The player frees the
  // data either way. `parent` (or null) receives the volume reports.
  int32_t Create(std::vector<uint8_t> data, size_t size, plat::HWND parent = nullptr);
  // Starts the music, from where it stands; a paused player resumes. 1 or 0.
  int32_t Play(bool loop);
  // Stops and waits for the buffers; with `reopen` the stream opens again,
  // ready to play (from the beginning unless looping). 1 or 0.
  int32_t Stop(bool reopen);
  void Pause();
  void Resume();
  // Every track back to its start. 0 without a file.
  int32_t Rewind();
  // Engine thread: when the piece has ended, stops the player with reopen
  // (playing off, stream reopened, tracks rewound) and returns true.
  bool FinishEndedSong();

  bool IsPlaying() const { return playing_; }
  bool IsPaused() const { return paused_; }
  int32_t GetState() const { return state_; }
  bool IsSongEndPending() const { return endPending_; }
  bool HasStream();
  int32_t GetChannelVolume(int channel);
  uint32_t GetTempo();
  uint32_t GetTimeSlice();
  uint32_t GetBytesHanded();
  int32_t GetBuffersOut();
  uint16_t GetFormat() const { return format_; }
  uint16_t GetTrackCount() const { return trackCount_; }
  uint16_t GetDivision() const { return division_; }

 protected:
  // The steps below run under the player's lock.
  int32_t OpenStream();
  void FreeBuffers();
  int32_t FillStreamBuffer(bool first, MidiStreamBuffer& buffer);
  int32_t ParseEvent(int32_t index, MidiTrack& track, MidiEvent& event);
  bool ReadVarLength(MidiTrack& track, uint32_t& value) const;
  int32_t StoreEvent(MidiEvent& event, MidiStreamBuffer& buffer);

 private:
  static void MidiStreamCallback(plat::MidiStream* stream, uint32_t message, uintptr_t instance, uintptr_t p1,
                                 uintptr_t p2);
  int32_t Refuse(const char* reason, int32_t track = -1);
  bool ValidateTracks();
  int32_t RewindLocked();
  void SetTempo(uint32_t tempo);
  void EndOfSong();
  int32_t StopLocked(std::unique_lock<std::mutex>& lock, bool reopen);
  void CloseStream(std::unique_lock<std::mutex>& lock);
  void WriteStreamEvent(MidiStreamBuffer& buffer, uint32_t delta, uint32_t word);

  plat::MidiBackend* backend_;
  const uint32_t stopWaitMs_;
  std::mutex mutex_;
  std::condition_variable buffersBack_;

  std::vector<uint8_t> data_;
  size_t size_ = 0;
  uint16_t format_ = 0;
  uint16_t trackCount_ = 0;
  uint16_t division_ = 0;

  std::atomic<bool> playing_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int32_t> state_{MIDI_STATE_NORMAL};
  std::atomic<bool> endPending_{false};
  std::unique_ptr<plat::MidiStream> stream_;
  uint32_t bytesHanded_ = 0;
  bool loop_ = false;
  uint64_t streamTime_ = 0;
  uint32_t timeSlice_ = 0;
  uint32_t tempo_ = plat::MIDI_DEFAULT_TEMPO;
  uint32_t tempoScale_ = 100;
  bool resendTempo_ = false;
  bool prepared_ = false;
  int32_t nextBuffer_ = 0;
  uint32_t deviceId_ = static_cast<uint32_t>(-1);
  int32_t buffersOut_ = 0;
  plat::HWND parent_ = nullptr;
  std::vector<MidiTrack> tracks_;
  std::vector<int32_t> activeTracks_;  // tracks not ended, in file order
  std::array<int32_t, 16> channelVolumes_{};
  std::array<MidiStreamBuffer, 2> buffers_;

  // Parse state.
  uint32_t parseFlags_ = 0;
  MidiEvent pending_;
};
