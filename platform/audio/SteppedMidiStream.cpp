/*
 * Runs MIDI streams in virtual time, with no thread of its own. Each stream adds itself to the
 * backend's list and passes its buffers to a MidiScheduler that plays into the shared MidiOut. The
 * backend's Advance moves the clock and then each listed stream; the scheduler collects notices,
 * and Deliver turns them into callbacks once the scheduler call has returned. A callback can
 * therefore queue more buffers, which the same Advance also plays if they are due.
 */
#include "platform/audio/SteppedMidiStream.h"

#include <algorithm>

namespace plat {

class SteppedMidiBackend::Stream final : public MidiStream {
 public:
  Stream(SteppedMidiBackend& owner, MidiCallback callback, uintptr_t instance)
      : owner_(owner), callback_(callback), instance_(instance), scheduler_(owner.out_) {
    // The list holds plain pointers; Close takes this one out again, and the destructor calls
    // Close.
    owner_.streams_.push_back(this);
  }
  ~Stream() override { Close(); }

  uint32_t SetTimeDivision(uint32_t division) override { return scheduler_.SetTimeDivision(division); }
  uint32_t PrepareHeader(MidiHeader* header) override {
    if (!header || !header->data) return MIDI_ERR_INVALPARAM;
    header->flags |= MIDI_HEADER_PREPARED;
    return MIDI_NOERROR;
  }
  uint32_t UnprepareHeader(MidiHeader* header) override {
    if (!header) return MIDI_ERR_INVALPARAM;
    if (header->flags & MIDI_HEADER_QUEUED) return MIDI_ERR_STILLPLAYING;
    header->flags &= ~MIDI_HEADER_PREPARED;
    return MIDI_NOERROR;
  }
  uint32_t Out(MidiHeader* header) override {
    if (closed_) return MIDI_ERR_FAILED;
    if (!header) return MIDI_ERR_INVALPARAM;
    if (!(header->flags & MIDI_HEADER_PREPARED)) return MIDI_ERR_UNPREPARED;
    // A header still in the queue cannot be queued twice.
    if (header->flags & MIDI_HEADER_QUEUED) return MIDI_ERR_STILLPLAYING;
    scheduler_.Queue(header);
    return MIDI_NOERROR;
  }
  uint32_t Restart() override {
    // Restart and Pause count from the backend's virtual time, so nothing moves on until the next
    // Advance.
    scheduler_.Restart(owner_.nowUs_);
    return MIDI_NOERROR;
  }
  uint32_t Pause() override {
    scheduler_.Pause(owner_.nowUs_);
    return MIDI_NOERROR;
  }
  uint32_t Stop() override {
    std::vector<MidiNotice> notices;
    scheduler_.Stop(notices);
    Deliver(notices);
    return MIDI_NOERROR;
  }
  uint32_t Reset() override {
    std::vector<MidiNotice> notices;
    scheduler_.Reset(notices);
    Deliver(notices);
    return MIDI_NOERROR;
  }
  uint32_t Close() override {
    if (closed_) return MIDI_NOERROR;
    // Refused while Deliver has its flag set, since Deliver is then still walking its notices and
    // using this stream.
    if (delivering_) return MIDI_ERR_WRONGTHREAD;
    // Set before the MOM_CLOSE callback, so a Close made from there returns at once instead of
    // repeating the teardown.
    closed_ = true;
    scheduler_.Drop();
    // Dropping the buffers also drops any note-offs in them, so sounding notes are ended here.
    owner_.out_.NotesOff();
    auto& streams = owner_.streams_;
    streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
    if (callback_) callback_(this, MOM_CLOSE, instance_, 0, 0);
    return MIDI_NOERROR;
  }

  void Open() {
    if (callback_) callback_(this, MOM_OPEN, instance_, 0, 0);
  }
  // Plays what is due; buffers queued by the callbacks play too when due.
  void Advance(uint64_t nowUs) {
    std::vector<MidiNotice> notices;
    // A round without notices means no callback ran that could have queued more, so the loop ends
    // there.
    do {
      notices.clear();
      scheduler_.Advance(nowUs, notices);
      Deliver(notices);
    } while (!notices.empty() && !closed_);
  }
  std::optional<uint64_t> NextDue(uint64_t nowUs) const { return scheduler_.NextDue(nowUs); }

 private:
  void Deliver(const std::vector<MidiNotice>& notices) {
    delivering_ = true;
    for (const MidiNotice& notice : notices) {
      // Written just before each callback, because one header can have several position notices
      // and holds only one offset.
      if (notice.message == MOM_POSITIONCB) notice.header->offset = notice.offset;
      if (callback_)
        callback_(this, notice.message, instance_, reinterpret_cast<uintptr_t>(notice.header), 0);
    }
    delivering_ = false;
  }

  SteppedMidiBackend& owner_;
  MidiCallback callback_;
  uintptr_t instance_;
  MidiScheduler scheduler_;
  bool closed_ = false;
  bool delivering_ = false;
};

SteppedMidiBackend::~SteppedMidiBackend() {
  // Streams still open are their owners' to close; they must not outlive the
  // backend.
  streams_.clear();
}

uint32_t SteppedMidiBackend::Open(std::unique_ptr<MidiStream>& stream, uint32_t /*deviceId*/,
                                  MidiCallback callback, uintptr_t instance) {
  auto opened = std::make_unique<Stream>(*this, callback, instance);
  // MOM_OPEN is sent before the caller's stream pointer is set; the callback gets the stream as
  // its first argument.
  opened->Open();
  stream = std::move(opened);
  return MIDI_NOERROR;
}

void SteppedMidiBackend::Advance(uint64_t nowUs) {
  // An earlier time is ignored: after Advance(1000), Advance(500) leaves the clock at 1000 and
  // plays up to there.
  nowUs_ = std::max(nowUs_, nowUs);
  // A callback may close a stream or open another: walk a copy.
  const std::vector<Stream*> streams = streams_;
  // The lookup compares addresses only, so a stream that has gone is skipped without being
  // touched. One opened during this pass waits for the next Advance.
  for (Stream* stream : streams)
    if (std::find(streams_.begin(), streams_.end(), stream) != streams_.end()) stream->Advance(nowUs_);
}

// Gives the earliest due time, so streams due at 300 and 200 yield 200; it is empty when no stream
// has anything due.
std::optional<uint64_t> SteppedMidiBackend::NextDue() const {
  std::optional<uint64_t> next;
  for (const Stream* stream : streams_)
    if (auto due = stream->NextDue(nowUs_); due && (!next || *due < *next)) next = due;
  return next;
}

}  // namespace plat
