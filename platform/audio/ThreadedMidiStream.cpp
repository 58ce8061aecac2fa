/*
 * Plays queued MIDI buffers in real time by running the scheduler on a worker thread. The public
 * calls change the scheduler and the flags under mutex_ and wake the worker, which asks the
 * scheduler what is due, reports it through the callback with the lock released, and sleeps until
 * the next due time. Buffers handed back by Stop and Reset go through returned_, so the worker
 * reports them too; MOM_OPEN and MOM_CLOSE come from the thread that constructs or closes the
 * stream. A header has to be prepared before it is queued.
 */
#include "platform/audio/ThreadedMidiStream.h"

#include <algorithm>

// <chrono> itself cannot be compiled for the GBK code page; the clocks come with <condition_variable>.

namespace plat {

ThreadedMidiStream::ThreadedMidiStream(MidiOut& out, MidiCallback callback, uintptr_t instance)
    : out_(out), callback_(callback), instance_(instance), scheduler_(out) {
  // Started in the body, once the members are built, because Run uses the mutex, the scheduler and
  // the flags at once.
  thread_ = std::thread([this] { Run(); });
  if (callback_) callback_(this, MOM_OPEN, instance_, 0, 0);
}

ThreadedMidiStream::~ThreadedMidiStream() {
  Close();
}

uint64_t ThreadedMidiStream::NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t ThreadedMidiStream::SetTimeDivision(uint32_t division) {
  std::lock_guard lock(mutex_);
  return scheduler_.SetTimeDivision(division);
}

uint32_t ThreadedMidiStream::PrepareHeader(MidiHeader* header) {
  if (!header || !header->data) return MIDI_ERR_INVALPARAM;
  std::lock_guard lock(mutex_);
  header->flags |= MIDI_HEADER_PREPARED;
  return MIDI_NOERROR;
}

uint32_t ThreadedMidiStream::UnprepareHeader(MidiHeader* header) {
  if (!header) return MIDI_ERR_INVALPARAM;
  std::lock_guard lock(mutex_);
  if (header->flags & MIDI_HEADER_QUEUED) return MIDI_ERR_STILLPLAYING;
  header->flags &= ~MIDI_HEADER_PREPARED;
  return MIDI_NOERROR;
}

// Checks run under the lock because the worker shares the header flags. A header still marked
// queued is refused, so the same buffer can't enter the queue twice.
uint32_t ThreadedMidiStream::Out(MidiHeader* header) {
  if (!header) return MIDI_ERR_INVALPARAM;
  std::lock_guard lock(mutex_);
  if (closing_) return MIDI_ERR_FAILED;
  if (!(header->flags & MIDI_HEADER_PREPARED)) return MIDI_ERR_UNPREPARED;
  if (header->flags & MIDI_HEADER_QUEUED) return MIDI_ERR_STILLPLAYING;
  scheduler_.Queue(header);
  wake_.notify_one();
  return MIDI_NOERROR;
}

uint32_t ThreadedMidiStream::Restart() {
  std::lock_guard lock(mutex_);
  // The time is read after taking the lock, so the scheduler sees times in the order the calls get
  // in.
  scheduler_.Restart(NowUs());
  wake_.notify_one();
  return MIDI_NOERROR;
}

uint32_t ThreadedMidiStream::Pause() {
  std::lock_guard lock(mutex_);
  scheduler_.Pause(NowUs());
  wake_.notify_one();
  return MIDI_NOERROR;
}

uint32_t ThreadedMidiStream::Stop() {
  std::lock_guard lock(mutex_);
  // The callback isn't called here: a Stop made from inside the callback would otherwise re-enter
  // it.
  scheduler_.Stop(returned_);
  wake_.notify_one();
  return MIDI_NOERROR;
}

uint32_t ThreadedMidiStream::Reset() {
  std::lock_guard lock(mutex_);
  scheduler_.Reset(returned_);
  wake_.notify_one();
  return MIDI_NOERROR;
}

uint32_t ThreadedMidiStream::Close() {
  // The callback runs on the worker, and a thread can't join itself.
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) return MIDI_ERR_WRONGTHREAD;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return MIDI_NOERROR;
    closing_ = true;
    wake_.notify_one();
  }
  // Joined without the lock, since Run needs it to see closing_ and leave its loop.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mutex_);
    scheduler_.Drop();
    returned_.clear();
    closed_ = true;
  }
  out_.NotesOff();
  if (callback_) callback_(this, MOM_CLOSE, instance_, 0, 0);
  return MIDI_NOERROR;
}

void ThreadedMidiStream::Deliver(const MidiNotice& notice) {
  if (notice.message == MOM_POSITIONCB) notice.header->offset = notice.offset;
  if (callback_) callback_(this, notice.message, instance_, reinterpret_cast<uintptr_t>(notice.header), 0);
}

void ThreadedMidiStream::Run() {
  std::vector<MidiNotice> notices;
  std::unique_lock lock(mutex_);
  while (!closing_) {
    // The vector is empty at this point, so the swap also empties returned_.
    notices.swap(returned_);
    scheduler_.Advance(NowUs(), notices);
    if (!notices.empty()) {
      // The callback may queue buffers or stop the stream: no lock is held.
      lock.unlock();
      for (const MidiNotice& notice : notices) Deliver(notice);
      notices.clear();
      lock.lock();
      // While the lock was open the stream may have been closed or changed, so the loop condition
      // and the due time are looked at afresh.
      continue;
    }
    const std::optional<uint64_t> due = scheduler_.NextDue(NowUs());
    if (!due) {
      wake_.wait(lock);
    } else {
      // At most an hour a wait: a longer one may not fit the clock's
      // nanoseconds, and a wait that cannot be expressed returns at once,
      // which would spin this thread with the lock held. Waking early only
      // looks again.
      constexpr uint64_t kLongestWaitUs = 3'600'000'000;
      const uint64_t now = NowUs();
      // The comparison keeps the unsigned difference from wrapping when the due time has just
      // passed. Due at 5,000,000 and now 4,998,500 waits 1,500 microseconds; now 5,000,200 doesn't
      // wait, and the next round plays the event.
      if (*due > now) wake_.wait_for(lock, std::chrono::microseconds(std::min(*due - now, kLongestWaitUs)));
    }
  }
}

}  // namespace plat
