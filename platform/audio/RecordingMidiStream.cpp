/*
 * Stands in for a real MIDI device by logging calls and keeping copies of queued buffers. Stream
 * calls go through Call, which asks the backend for an armed failure and logs the entry before any
 * state changes. Out puts a header in the stream's queue and its bytes in the backend's list;
 * PlayNext, Stop and Reset take headers out and report them through HandBack. Stream and backend
 * each have a mutex, and where both are held the stream's is taken first, so backend code must not
 * call into a stream under its own lock.
 */
#include "platform/audio/RecordingMidiStream.h"

#include <algorithm>

#include "platform/base/Bytes.h"

namespace plat {

std::vector<RecordedEvent> RecordedBuffer::Events() const {
  std::vector<RecordedEvent> events;
  // Comparing the end of the event with the size drops a trailing partial event, so GetU32 stays
  // within the copied bytes.
  for (size_t at = 0; at + MIDI_STREAM_EVENT_SIZE <= bytes.size(); at += MIDI_STREAM_EVENT_SIZE)
    events.push_back({GetU32(bytes.data(), at), GetU32(bytes.data(), at + 4), GetU32(bytes.data(), at + 8)});
  return events;
}

RecordingMidiStream::RecordingMidiStream(RecordingMidiBackend& owner, MidiCallback callback,
                                         uintptr_t instance)
    : owner_(owner), callback_(callback), instance_(instance) {}

RecordingMidiStream::~RecordingMidiStream() {
  owner_.Gone(this);
}

// The failure key is the entry up to its first space: "out 36" looks up "out", while "prepare" has
// no space and is used whole. Callers run this before taking the stream's mutex_ and return at
// once on a nonzero code, so an injected failure leaves the stream and header untouched.
uint32_t RecordingMidiStream::Call(const std::string& entry) {
  const std::string name = entry.substr(0, entry.find(' '));
  const uint32_t failure = owner_.TakeFailure(name);
  owner_.Record(failure == MIDI_NOERROR ? entry : entry + " failed");
  return failure;
}

uint32_t RecordingMidiStream::SetTimeDivision(uint32_t division) {
  if (uint32_t failure = Call("division " + std::to_string(division))) return failure;
  std::lock_guard lock(mutex_);
  division_ = division;
  return MIDI_NOERROR;
}

uint32_t RecordingMidiStream::PrepareHeader(MidiHeader* header) {
  if (uint32_t failure = Call("prepare")) return failure;
  header->flags |= MIDI_HEADER_PREPARED;
  return MIDI_NOERROR;
}

uint32_t RecordingMidiStream::UnprepareHeader(MidiHeader* header) {
  if (uint32_t failure = Call("unprepare")) return failure;
  std::lock_guard lock(mutex_);
  // Call has already logged this attempt, so a refusal here shows up as a plain "unprepare"
  // without " failed".
  if (header->flags & MIDI_HEADER_QUEUED) return MIDI_ERR_STILLPLAYING;
  header->flags &= ~MIDI_HEADER_PREPARED;
  return MIDI_NOERROR;
}

uint32_t RecordingMidiStream::Out(MidiHeader* header) {
  if (uint32_t failure = Call("out " + std::to_string(header->bytesRecorded))) return failure;
  if (!(header->flags & MIDI_HEADER_PREPARED)) return MIDI_ERR_UNPREPARED;
  std::lock_guard lock(mutex_);
  // A reused header may still carry DONE from its last round, so that is cleared as QUEUED is set.
  header->flags = (header->flags & ~MIDI_HEADER_DONE) | MIDI_HEADER_QUEUED;
  queue_.push_back(header);
  // Runs under the stream's mutex_, which keeps the backend's list in the same order as queue_ for
  // this stream.
  owner_.Queued(header);
  return MIDI_NOERROR;
}

uint32_t RecordingMidiStream::Restart() {
  if (uint32_t failure = Call("restart")) return failure;
  std::lock_guard lock(mutex_);
  running_ = true;
  return MIDI_NOERROR;
}

uint32_t RecordingMidiStream::Pause() {
  if (uint32_t failure = Call("pause")) return failure;
  std::lock_guard lock(mutex_);
  running_ = false;
  return MIDI_NOERROR;
}

// Call this without holding mutex_: the callback may queue the next buffer through Out, which
// locks the same non-recursive mutex. The flags change before the callback so that it can
// unprepare or requeue the header, and the header is not touched again afterwards.
void RecordingMidiStream::HandBack(std::deque<MidiHeader*> headers) {
  for (MidiHeader* header : headers) {
    header->flags = (header->flags & ~MIDI_HEADER_QUEUED) | MIDI_HEADER_DONE;
    if (callback_) callback_(this, MOM_DONE, instance_, reinterpret_cast<uintptr_t>(header), 0);
  }
}

uint32_t RecordingMidiStream::Stop() {
  if (uint32_t failure = Call("stop")) return failure;
  std::deque<MidiHeader*> back;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    // With hand-back switched off, back stays empty and the headers remain in queue_ with QUEUED
    // still set.
    if (owner_.HandsBack()) back.swap(queue_);
  }
  HandBack(std::move(back));
  return MIDI_NOERROR;
}

// Unlike Stop, this leaves running_ as it was.
uint32_t RecordingMidiStream::Reset() {
  if (uint32_t failure = Call("reset")) return failure;
  std::deque<MidiHeader*> back;
  {
    std::lock_guard lock(mutex_);
    if (owner_.HandsBack()) back.swap(queue_);
  }
  HandBack(std::move(back));
  return MIDI_NOERROR;
}

// A failed close leaves closed_ false, so it can be tried again; after a successful one, further
// calls return early and are not logged.
uint32_t RecordingMidiStream::Close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return MIDI_NOERROR;
  }
  if (uint32_t failure = Call("close")) return failure;
  {
    std::lock_guard lock(mutex_);
    // Headers still waiting are dropped silently: they lose QUEUED, so they can be unprepared, but
    // get neither DONE nor a MOM_DONE callback.
    for (MidiHeader* header : queue_) header->flags &= ~MIDI_HEADER_QUEUED;
    queue_.clear();
    closed_ = true;
  }
  if (callback_) callback_(this, MOM_CLOSE, instance_, 0, 0);
  return MIDI_NOERROR;
}

// Does not look at running_, so a test can play buffers on a paused stream. The head leaves the
// queue before the callbacks run, yet keeps its QUEUED flag until HandBack, so unpreparing it from
// a position callback gives MIDI_ERR_STILLPLAYING.
bool RecordingMidiStream::PlayNext() {
  MidiHeader* head = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    head = queue_.front();
    queue_.pop_front();
  }
  const uint32_t length = std::min(head->bytesRecorded, head->bufferLength);
  for (uint32_t at = 0; at + MIDI_STREAM_EVENT_SIZE <= length; at += MIDI_STREAM_EVENT_SIZE) {
    if (!(GetU32(head->data, at + 8) & MIDI_EVENT_CALLBACK)) continue;
    // The callback receives only the header, so offset is what tells it which event was reached.
    head->offset = at;
    if (callback_) callback_(this, MOM_POSITIONCB, instance_, reinterpret_cast<uintptr_t>(head), 0);
  }
  HandBack({head});
  return true;
}

size_t RecordingMidiStream::GetQueuedCount() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool RecordingMidiStream::IsRunning() {
  std::lock_guard lock(mutex_);
  return running_;
}

uint32_t RecordingMidiStream::GetTimeDivision() {
  std::lock_guard lock(mutex_);
  return division_;
}

uint32_t RecordingMidiBackend::Open(std::unique_ptr<MidiStream>& stream, uint32_t deviceId,
                                    MidiCallback callback, uintptr_t instance) {
  const uint32_t failure = TakeFailure("open");
  // The signed cast makes device 0xFFFFFFFF appear as "open -1".
  Record("open " + std::to_string(static_cast<int32_t>(deviceId)) + (failure ? " failed" : ""));
  if (failure) return failure;
  auto opened = std::make_unique<RecordingMidiStream>(*this, callback, instance);
  {
    std::lock_guard lock(mutex_);
    stream_ = opened.get();
    ++openCount_;
  }
  // MOM_OPEN arrives before the caller's stream pointer is set, so the callback has to use its
  // first argument. GetStream already returns the new stream by then, and the lock is free for
  // such calls.
  if (callback) callback(opened.get(), MOM_OPEN, instance, 0, 0);
  stream = std::move(opened);
  return MIDI_NOERROR;
}

void RecordingMidiBackend::FailNext(const std::string& call, uint32_t code) {
  std::lock_guard lock(mutex_);
  // One code is kept per call name; arming the same name again replaces the earlier code.
  failures_[call] = code;
}

void RecordingMidiBackend::SetHandBack(bool handBack) {
  std::lock_guard lock(mutex_);
  handBack_ = handBack;
}

std::vector<std::string> RecordingMidiBackend::GetLog() {
  std::lock_guard lock(mutex_);
  return log_;
}

void RecordingMidiBackend::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

std::vector<RecordedBuffer> RecordingMidiBackend::GetQueued() {
  std::lock_guard lock(mutex_);
  return queued_;
}

void RecordingMidiBackend::ClearQueued() {
  std::lock_guard lock(mutex_);
  queued_.clear();
}

RecordingMidiStream* RecordingMidiBackend::GetStream() {
  std::lock_guard lock(mutex_);
  return stream_;
}

int RecordingMidiBackend::GetOpenCount() {
  std::lock_guard lock(mutex_);
  return openCount_;
}

uint32_t RecordingMidiBackend::TakeFailure(const std::string& call) {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(call);
  if (found == failures_.end()) return MIDI_NOERROR;
  const uint32_t code = found->second;
  failures_.erase(found);
  return code;
}

void RecordingMidiBackend::Record(const std::string& entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(entry);
}

void RecordingMidiBackend::Queued(const MidiHeader* header) {
  std::lock_guard lock(mutex_);
  const uint32_t length = std::min(header->bytesRecorded, header->bufferLength);
  // The copy keeps what was queued even after the player refills the buffer. The header pointer is
  // stored as it is and keeps nothing alive.
  queued_.push_back({header, std::vector<uint8_t>(header->data, header->data + length)});
}

bool RecordingMidiBackend::HandsBack() {
  std::lock_guard lock(mutex_);
  return handBack_;
}

void RecordingMidiBackend::Gone(RecordingMidiStream* stream) {
  std::lock_guard lock(mutex_);
  // Destroying an older stream must not clear the pointer to a newer one. The count drops here, on
  // destruction, and not in Close.
  if (stream_ == stream) stream_ = nullptr;
  --openCount_;
}

}  // namespace plat
