/*
 * Turns a queue of event buffers into timed MIDI output. The caller's time is mapped to a music
 * position through startNowUs_ and startPosUs_, while due times build up from the last event
 * played plus the next delta. Advance plays whatever is due at or before the current position, and
 * NextDue says when to call it again. The fraction in lastEventRemainder_ counts in units of
 * scaleDenominator_, so the two must change together.
 */
#include "platform/audio/MidiScheduler.h"

#include <algorithm>

#include "platform/base/Bytes.h"

namespace plat {

namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  // Compares before adding, so the sum cannot wrap round to an early time.
  return b > MidiScheduler::kNever - a ? MidiScheduler::kNever : a + b;
}

}  // namespace

uint32_t MidiScheduler::SetTimeDivision(uint32_t division) {
  if ((division & 0xFFFF) == 0 || division > 0xFFFF) return MIDI_ERR_INVALPARAM;
  if (division & 0x8000) {
    const int framesPerSecond = -static_cast<int8_t>(division >> 8);
    const bool knownRate =
        framesPerSecond == 24 || framesPerSecond == 25 || framesPerSecond == 29 || framesPerSecond == 30;
    if (!knownRate || (division & 0xFF) == 0) return MIDI_ERR_INVALPARAM;
  }
  uint64_t numerator = 0, oldDenominator = scaleDenominator_;
  division_ = division;
  TickLength(numerator, scaleDenominator_);
  // The position played so far keeps its length in microseconds; its
  // fraction of a microsecond is rescaled to the new denominator.
  lastEventRemainder_ = lastEventRemainder_ * scaleDenominator_ / oldDenominator;
  return MIDI_NOERROR;
}

// A tick lasts numerator / denominator microseconds: tempo / division for
// ticks per quarter note; for an SMPTE division 1e6 / (frames per second x
// ticks per frame), where -29 stands for 29.97 frames per second.
void MidiScheduler::TickLength(uint64_t& numerator, uint64_t& denominator) const {
  // Division 0xE728 means 25 frames of 40 ticks: 100000000 / (2500 * 40) is 1000 microseconds a
  // tick.
  if (division_ & 0x8000) {
    const int framesPerSecond = -static_cast<int8_t>(division_ >> 8);
    const uint64_t framesPer100s = framesPerSecond == 29 ? 2997 : uint64_t(framesPerSecond) * 100;
    numerator = 100'000'000;
    denominator = framesPer100s * (division_ & 0xFF);
  } else {
    numerator = tempo_;
    denominator = division_;
  }
}

void MidiScheduler::Queue(MidiHeader* header) {
  header->flags = (header->flags & ~MIDI_HEADER_DONE) | MIDI_HEADER_QUEUED;
  queue_.push_back(header);
}

void MidiScheduler::Restart(uint64_t nowUs) {
  if (running_) return;
  startNowUs_ = nowUs;
  running_ = true;
}

void MidiScheduler::Pause(uint64_t nowUs) {
  if (!running_) return;
  // The position must be taken while running_ is still true, or the time since the last start
  // would be lost.
  startPosUs_ = GetPositionUs(nowUs);
  running_ = false;
  out_.NotesOff();
}

void MidiScheduler::Stop(std::vector<MidiNotice>& notices) {
  running_ = false;
  startPosUs_ = 0;
  lastEventUs_ = 0;
  lastEventRemainder_ = 0;
  out_.NotesOff();
  ReturnAll(notices);
}

// Unlike Stop, this leaves running_ and the time of the last event alone, so later buffers
// continue from there.
void MidiScheduler::Reset(std::vector<MidiNotice>& notices) {
  out_.NotesOff();
  ReturnAll(notices);
}

void MidiScheduler::Drop() {
  for (MidiHeader* header : queue_) header->flags &= ~MIDI_HEADER_QUEUED;
  queue_.clear();
  cursor_ = 0;
}

void MidiScheduler::ReturnAll(std::vector<MidiNotice>& notices) {
  for (MidiHeader* header : queue_) {
    header->flags = (header->flags & ~MIDI_HEADER_QUEUED) | MIDI_HEADER_DONE;
    notices.push_back({MOM_DONE, header, 0});
  }
  queue_.clear();
  cursor_ = 0;
}

uint64_t MidiScheduler::GetPositionUs(uint64_t nowUs) const {
  // nowUs must not lie before startNowUs_, as the unsigned difference would wrap.
  return running_ ? SaturatingAdd(startPosUs_, nowUs - startNowUs_) : startPosUs_;
}

// Needs a non-empty queue. False means the head buffer has no whole event left and can be handed
// back.
bool MidiScheduler::NextEvent(uint32_t& delta, uint32_t& word, uint32_t& size) const {
  const MidiHeader* head = queue_.front();
  const uint32_t length = head->data ? std::min(head->bytesRecorded, head->bufferLength) : 0;
  // The length test comes first, since the subtraction would wrap for a buffer shorter than one
  // event.
  if (length < MIDI_STREAM_EVENT_SIZE || cursor_ > length - MIDI_STREAM_EVENT_SIZE) return false;
  delta = GetU32(head->data, cursor_);
  word = GetU32(head->data, cursor_ + 8);
  size = MIDI_STREAM_EVENT_SIZE;
  if (word & MIDI_EVENT_LONG) {
    // Rounds up to a multiple of 4: 5 data bytes take 8, making the event 20 bytes long.
    const uint32_t padded = ((word & MIDI_EVENT_PARAM_MASK) + 3) & ~3u;
    // A long event that runs past the recorded bytes ends the buffer.
    if (padded > length - cursor_ - MIDI_STREAM_EVENT_SIZE) return false;
    size += padded;
  }
  return true;
}

uint64_t MidiScheduler::DueAt(uint32_t delta) const {
  uint64_t numerator = 0, denominator = 1;
  TickLength(numerator, denominator);
  // At most 2^32 ticks of at most 10^8 microseconds: no overflow here.
  return SaturatingAdd(lastEventUs_, (lastEventRemainder_ + uint64_t{delta} * numerator) / denominator);
}

void MidiScheduler::Advance(uint64_t nowUs, std::vector<MidiNotice>& notices) {
  if (!running_) return;
  const uint64_t position = GetPositionUs(nowUs);
  while (!queue_.empty()) {
    MidiHeader* head = queue_.front();
    uint32_t delta = 0, word = 0, size = 0;
    if (!NextEvent(delta, word, size)) {
      queue_.pop_front();
      cursor_ = 0;
      head->flags = (head->flags & ~MIDI_HEADER_QUEUED) | MIDI_HEADER_DONE;
      notices.push_back({MOM_DONE, head, 0});
      continue;
    }
    const uint64_t due = DueAt(delta);
    // The cursor has not moved yet, so the same event is tried again on the next call.
    if (due == kNever || due > position) break;
    uint64_t numerator = 0, denominator = 1;
    TickLength(numerator, denominator);
    lastEventUs_ = due;
    // With tempo 500000 and division 96, one tick is 5208 microseconds and 32/96 over. Three
    // single ticks carry the fractions into exactly 15625.
    lastEventRemainder_ = (lastEventRemainder_ + uint64_t{delta} * numerator) % denominator;
    // Kept before the cursor moves on, because the notice must name the start of this event.
    const uint32_t offset = cursor_;
    cursor_ += size;
    if (!(word & MIDI_EVENT_LONG)) {
      const uint32_t type = word & MIDI_EVENT_TYPE_MASK;
      const uint32_t param = word & MIDI_EVENT_PARAM_MASK;
      if (type == MIDI_EVENT_SHORT) {
        out_.ShortMessage(param);
      } else if (type == MIDI_EVENT_TEMPO && param != 0) {
        // Later deltas use the new tempo. The remainder stays valid because the denominator
        // depends on the division alone.
        tempo_ = param;
      }
    }
    if (word & MIDI_EVENT_CALLBACK) notices.push_back({MOM_POSITIONCB, head, offset});
  }
}

std::optional<uint64_t> MidiScheduler::NextDue(uint64_t nowUs) const {
  if (!running_ || queue_.empty()) return std::nullopt;
  uint32_t delta = 0, word = 0, size = 0;
  if (!NextEvent(delta, word, size)) return nowUs;
  const uint64_t due = DueAt(delta);
  if (due == kNever) return std::nullopt;
  // An event already due when play resumed is due now; the subtraction below would wrap for it.
  if (due <= startPosUs_) return nowUs;
  // Started at time 1000 from position 500, an event due at position 800 falls at time 1300.
  return std::max(nowUs, SaturatingAdd(startNowUs_, due - startPosUs_));
}

}  // namespace plat
