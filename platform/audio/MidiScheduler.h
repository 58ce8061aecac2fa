// The timing core of a MIDI stream, with no thread and no clock of its own:
// the caller tells it the time (monotonic microseconds) and it plays what is
// due by then into a MidiOut, returning what the stream must report (buffers
// played, flagged events) in the order it happened. The threaded stream calls
// it from its thread; tests and the benchmark drive it in virtual time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/audio/MidiStream.h"

namespace plat {

struct MidiNotice {
  uint32_t message = 0;  // MOM_DONE or MOM_POSITIONCB
  MidiHeader* header = nullptr;
  uint32_t offset = 0;  // MOM_POSITIONCB: the event's byte offset in the buffer
};

class MidiScheduler {
 public:
  // A position no event reaches: what lies beyond it is never due.
  static constexpr uint64_t kNever = UINT64_MAX;

  explicit MidiScheduler(MidiOut& out) : out_(out) {}

  // 0 is refused (MIDI_ERR_INVALPARAM). Takes effect from the next event.
  uint32_t SetTimeDivision(uint32_t division);
  uint32_t GetTimeDivision() const { return division_; }
  uint32_t GetTempo() const { return tempo_; }

  void Queue(MidiHeader* header);
  size_t GetQueuedCount() const { return queue_.size(); }

  void Restart(uint64_t nowUs);
  void Pause(uint64_t nowUs);
  bool IsRunning() const { return running_; }
  // Stops: position 0, notes released, every queued buffer handed back.
  void Stop(std::vector<MidiNotice>& notices);
  // Notes released, every queued buffer handed back; the position stays.
  void Reset(std::vector<MidiNotice>& notices);
  // Forgets the queue without handing anything back (the stream is closing).
  void Drop();

  // Plays every event due at `nowUs`: channel messages go to the output, tempo
  // events change the tempo; appends the notices.
  void Advance(uint64_t nowUs, std::vector<MidiNotice>& notices);
  // When Advance has something to do next: the due time of the next event,
  // `nowUs` when a buffer is ready to go back; nothing while paused or idle.
  std::optional<uint64_t> NextDue(uint64_t nowUs) const;
  // The stream position in microseconds of music played.
  uint64_t GetPositionUs(uint64_t nowUs) const;

 private:
  // Where the next event of the head buffer starts, and whether it is whole.
  bool NextEvent(uint32_t& delta, uint32_t& word, uint32_t& size) const;
  // Position (microseconds of music) at which an event `delta` ticks after the
  // last one played is due, kNever past the end of representable time.
  uint64_t DueAt(uint32_t delta) const;
  void TickLength(uint64_t& numerator, uint64_t& denominator) const;
  void ReturnAll(std::vector<MidiNotice>& notices);

  MidiOut& out_;
  std::deque<MidiHeader*> queue_;
  uint32_t cursor_ = 0;  // byte offset of the next event in the head buffer
  uint32_t division_ = 96;
  uint32_t tempo_ = MIDI_DEFAULT_TEMPO;
  bool running_ = false;
  uint64_t startNowUs_ = 0;  // the caller's time when the stream last started
  uint64_t startPosUs_ = 0;  // the position at that time
  // The position of the last event played: whole microseconds, and the part
  // of a microsecond left over in units of the tick length's denominator, so
  // that deltas add up without rounding. Whole microseconds do not run out in
  // any length of play; the position saturates at kNever, where nothing more
  // is due.
  uint64_t lastEventUs_ = 0;
  uint64_t lastEventRemainder_ = 0;
  uint64_t scaleDenominator_ = 96;
};

}  // namespace plat
