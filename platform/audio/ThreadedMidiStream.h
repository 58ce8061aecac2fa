// A MIDI stream that plays in real time on a thread of its own: the thread
// sleeps until the next event is due, plays it into a MidiOut and calls the
// stream's callback for buffers played and flagged events, with no lock of the
// stream held, so the callback may queue the next buffer. The timing itself
// is MidiScheduler's.
//
// The thread paces music against the steady clock, as a sound card plays in
// real time whatever clock the rest of the program is given.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/MidiScheduler.h"
#include "platform/audio/MidiStream.h"

namespace plat {

class ThreadedMidiStream final : public MidiStream {
 public:
  // `out` must outlive the stream. Reports MOM_OPEN before it returns.
  ThreadedMidiStream(MidiOut& out, MidiCallback callback, uintptr_t instance);
  ~ThreadedMidiStream() override;

  uint32_t SetTimeDivision(uint32_t division) override;
  uint32_t PrepareHeader(MidiHeader* header) override;
  uint32_t UnprepareHeader(MidiHeader* header) override;
  uint32_t Out(MidiHeader* header) override;
  uint32_t Restart() override;
  uint32_t Pause() override;
  uint32_t Stop() override;
  uint32_t Reset() override;
  uint32_t Close() override;

 private:
  static uint64_t NowUs();
  void Run();
  void Deliver(const MidiNotice& notice);

  MidiOut& out_;
  MidiCallback callback_;
  uintptr_t instance_;
  std::mutex mutex_;
  std::condition_variable wake_;
  MidiScheduler scheduler_;
  // Buffers handed back by Stop and Reset, reported by the thread.
  std::vector<MidiNotice> returned_;
  bool closing_ = false;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace plat
