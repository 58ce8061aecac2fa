// A MIDI backend for tests that plays nothing by itself: it records every
// call and every buffer queued (a copy of its bytes), and the test decides
// when the head buffer has been played (PlayNext: its flagged events are
// reported, then the buffer is handed back). Stop and Reset hand the queued
// buffers back at once, on the calling thread. Any call can be made to fail
// once with a chosen code.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/MidiStream.h"

namespace plat {

// One stream event as decoded from a queued buffer.
struct RecordedEvent {
  uint32_t delta = 0;
  uint32_t streamId = 0;
  uint32_t word = 0;
  bool operator==(const RecordedEvent&) const = default;
};

struct RecordedBuffer {
  const MidiHeader* header = nullptr;
  std::vector<uint8_t> bytes;  // the recorded bytes at the time of Out
  std::vector<RecordedEvent> Events() const;
};

class RecordingMidiBackend;

class RecordingMidiStream final : public MidiStream {
 public:
  RecordingMidiStream(RecordingMidiBackend& owner, MidiCallback callback, uintptr_t instance);
  ~RecordingMidiStream() override;

  uint32_t SetTimeDivision(uint32_t division) override;
  uint32_t PrepareHeader(MidiHeader* header) override;
  uint32_t UnprepareHeader(MidiHeader* header) override;
  uint32_t Out(MidiHeader* header) override;
  uint32_t Restart() override;
  uint32_t Pause() override;
  uint32_t Stop() override;
  uint32_t Reset() override;
  uint32_t Close() override;

  // Plays the head buffer: MOM_POSITIONCB for each flagged event, then
  // MOM_DONE. False when nothing is queued.
  bool PlayNext();
  size_t GetQueuedCount();
  bool IsRunning();
  uint32_t GetTimeDivision();

 private:
  uint32_t Call(const std::string& entry);
  void HandBack(std::deque<MidiHeader*> headers);

  RecordingMidiBackend& owner_;
  MidiCallback callback_;
  uintptr_t instance_;
  std::mutex mutex_;
  std::deque<MidiHeader*> queue_;
  uint32_t division_ = 0;
  bool running_ = false;
  bool closed_ = false;
};

class RecordingMidiBackend final : public MidiBackend {
 public:
  uint32_t Open(std::unique_ptr<MidiStream>& stream, uint32_t deviceId, MidiCallback callback,
                uintptr_t instance) override;

  // The next call named `call` ("open", "division", "prepare", "unprepare",
  // "out", "restart", "pause", "stop", "reset", "close") returns `code`
  // without doing anything.
  void FailNext(const std::string& call, uint32_t code);
  // While false, Stop and Reset keep the buffers queued (a device that never
  // hands them back).
  void SetHandBack(bool handBack);

  // The calls in order: "open -1", "division 480", "prepare", "out 36",
  // "restart", "pause", "stop", "reset", "unprepare", "close"; a failed call
  // ends in " failed".
  std::vector<std::string> GetLog();
  void ClearLog();
  // Every buffer queued, in order, over all streams.
  std::vector<RecordedBuffer> GetQueued();
  void ClearQueued();
  // The stream opened last and not yet destroyed, or null.
  RecordingMidiStream* GetStream();
  int GetOpenCount();

 private:
  friend class RecordingMidiStream;
  // The failure code armed for `call`, disarming it; MIDI_NOERROR when none.
  uint32_t TakeFailure(const std::string& call);
  void Record(const std::string& entry);
  void Queued(const MidiHeader* header);
  void Gone(RecordingMidiStream* stream);
  bool HandsBack();

  std::mutex mutex_;
  std::map<std::string, uint32_t> failures_;
  std::vector<std::string> log_;
  std::vector<RecordedBuffer> queued_;
  RecordingMidiStream* stream_ = nullptr;
  int openCount_ = 0;
  bool handBack_ = true;
};

}  // namespace plat
