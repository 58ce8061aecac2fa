// The real-time MIDI stream: its thread plays events when due, hands buffers
// back through the callback with no lock held, and refuses to be closed from
// its own callback. Times are real but short; bounds are generous.
#include "platform/audio/ThreadedMidiStream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/base/Bytes.h"
#include "platform/base/Clock.h"
#include "tests/platform/audio/AudioTestData.h"

namespace {

using plat::MidiHeader;
using plat::ThreadedMidiStream;

// Channel messages are packed from the low byte up: status 0x90 (note on, channel 0), key 0x3C
// (60), velocity 0x64 (100). The note-off has status 0x80, the same key and velocity 0.
constexpr uint32_t kNoteOn = 0x00643C90;
constexpr uint32_t kNoteOff = 0x00003C80;

// What the callback saw, and a way to wait for it.
struct CallbackLog {
  // Guards what the callback records, since the stream's thread writes it while the test's thread
  // reads it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> messages;
  std::vector<MidiHeader*> done;
  std::vector<uint32_t> reportedWords;
  std::vector<uint32_t> closeResults;
  // Queued from inside the callback when the first buffer comes back.
  MidiHeader* queueOnFirstDone = nullptr;
  // Like queueOnFirstDone, this is set before the stream is constructed, so that the first
  // callback already sees it.
  bool closeFromCallback = false;

  // Works in two steps: under the lock it records the message and decides what to do, then with
  // the lock released it calls back into the stream. The instance value carries the address of the
  // log, which must therefore outlive the stream.
  static void Callback(plat::MidiStream* stream, uint32_t message, uintptr_t instance, uintptr_t p1,
                       uintptr_t) {
    auto* log = reinterpret_cast<CallbackLog*>(instance);
    auto* header = reinterpret_cast<MidiHeader*>(p1);
    MidiHeader* next = nullptr;
    bool close = false;
    {
      // The scope ends before Out and Close are called. If either led to another callback on this
      // thread, locking this non-recursive mutex again would deadlock.
      std::lock_guard lock(log->mutex);
      log->messages.push_back(message);
      // A stream event starts with its delta time and stream id, four bytes each, so the event
      // word is 8 bytes after the offset the stream reports.
      if (message == plat::MOM_POSITIONCB)
        log->reportedWords.push_back(plat::GetU32(header->data, header->offset + 8));
      if (message == plat::MOM_DONE) {
        log->done.push_back(header);
        // The swap leaves null behind, so the extra buffer is queued once only.
        if (log->done.size() == 1) std::swap(next, log->queueOnFirstDone);
        close = log->closeFromCallback;
      }
    }
    if (next) {
      EXPECT_EQ(stream->Out(next), plat::MIDI_NOERROR);
    }
    if (close) {
      const uint32_t result = stream->Close();
      std::lock_guard lock(log->mutex);
      log->closeResults.push_back(result);
    }
    log->changed.notify_all();
  }
  bool WaitForDone(size_t count, int ms = 5000) {
    std::unique_lock lock(mutex);
    // The predicate is checked under the lock, before waiting and after each wake-up, so a buffer
    // that came back earlier still counts. The count covers the log's whole life, and false means
    // the time ran out.
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done.size() >= count; });
  }
};

TEST(ThreadedMidiStreamTest, PlaysInRealTimeAndTakesTheNextBufferFromItsCallback) {
  RecordingMidiOut out(true);
  CallbackLog log;
  // 96 ticks a quarter at 0.5 s: 4 ticks are 20.8 ms.
  StreamEventWriter first, second;
  first.Add(0, kNoteOn);
  first.Add(4, kNoteOff);
  second.Add(4, kNoteOn);
  second.Add(4, kNoteOff);
  MidiHeader a = HeaderOver(first.bytes), b = HeaderOver(second.bytes);
  log.queueOnFirstDone = &b;
  {
    // The inner scope destroys the stream before the log is checked. Closing it there is what
    // makes MOM_CLOSE the last message.
    ThreadedMidiStream stream(out, &CallbackLog::Callback, reinterpret_cast<uintptr_t>(&log));
    ASSERT_EQ(stream.SetTimeDivision(96), plat::MIDI_NOERROR);
    ASSERT_EQ(stream.PrepareHeader(&a), plat::MIDI_NOERROR);
    // The callback queues b with Out, which refuses unprepared buffers, so b has to be prepared
    // before playing starts.
    ASSERT_EQ(stream.PrepareHeader(&b), plat::MIDI_NOERROR);
    ASSERT_EQ(stream.Out(&a), plat::MIDI_NOERROR);
    // Opened paused: nothing plays before Restart.
    plat::Sleep(30);
    EXPECT_TRUE(out.Played().empty());
    // Taken before Restart, so a measured time can only come out longer than the stream's own,
    // never shorter.
    const uint64_t start = RecordingMidiOut::SteadyUs();
    ASSERT_EQ(stream.Restart(), plat::MIDI_NOERROR);
    ASSERT_TRUE(log.WaitForDone(2));
    // Allowed now because the stream has given the buffer back; while it is queued the answer is
    // MIDI_ERR_STILLPLAYING.
    EXPECT_EQ(stream.UnprepareHeader(&a), plat::MIDI_NOERROR);
    const std::vector<PlayedMessage> played = out.Played();
    ASSERT_EQ(played.size(), 4u);
    const uint32_t expected[] = {kNoteOn, kNoteOff, kNoteOn, kNoteOff};
    // The events fall on ticks 0, 4, 8 and 12, that is i * 20833 us. The second buffer's first
    // delta counts from the end of the first buffer, so its note-on is due at 8 ticks, or 41.7 ms.
    // The added 1000 us are slack for the early bound.
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(played[i].message, expected[i]);
      // Never early; late by scheduling only.
      EXPECT_GE(played[i].atUs - start + 1000, i * 20833) << i;
      EXPECT_LT(played[i].atUs - start, i * 20833 + 500000) << i;
    }
  }
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.messages.front(), plat::MOM_OPEN);
  EXPECT_EQ(log.messages.back(), plat::MOM_CLOSE);
  EXPECT_EQ(log.done, (std::vector<MidiHeader*>{&a, &b}));
}

TEST(ThreadedMidiStreamTest, AFlaggedEventIsReportedWithItsOffset) {
  RecordingMidiOut out(true);
  CallbackLog log;
  StreamEventWriter writer;
  writer.Add(0, kNoteOn);
  writer.Add(1, 0x405007B0);  // controller 7 = 80 on channel 0, reported
  MidiHeader header = HeaderOver(writer.bytes);
  ThreadedMidiStream stream(out, &CallbackLog::Callback, reinterpret_cast<uintptr_t>(&log));
  stream.SetTimeDivision(480);
  stream.PrepareHeader(&header);
  stream.Out(&header);
  stream.Restart();
  ASSERT_TRUE(log.WaitForDone(1));
  // Declared after the stream, so it is released before the stream's destructor runs. The
  // MOM_CLOSE callback then needs this mutex.
  std::lock_guard lock(log.mutex);
  // The callback finds the word in the buffer with its flag still in the top byte, 0x40, while the
  // output receives it with that byte cleared.
  EXPECT_EQ(log.reportedWords, std::vector<uint32_t>{0x405007B0});
  EXPECT_EQ(out.Messages(), (std::vector<uint32_t>{kNoteOn, 0x005007B0}));
}

TEST(ThreadedMidiStreamTest, StopHandsQueuedBuffersBackUnplayed) {
  RecordingMidiOut out(true);
  CallbackLog log;
  StreamEventWriter first, second;
  first.Add(0, kNoteOn);
  first.Add(96 * 100, kNoteOff);  // 50 s away
  second.Add(0, kNoteOn);
  MidiHeader a = HeaderOver(first.bytes), b = HeaderOver(second.bytes);
  ThreadedMidiStream stream(out, &CallbackLog::Callback, reinterpret_cast<uintptr_t>(&log));
  stream.SetTimeDivision(96);
  stream.PrepareHeader(&a);
  stream.PrepareHeader(&b);
  stream.Out(&a);
  stream.Out(&b);
  // Queued twice is refused while it is in the stream.
  EXPECT_EQ(stream.Out(&a), plat::MIDI_ERR_STILLPLAYING);
  // Unpreparing is refused for the same reason: the stream still holds the buffer, even though
  // playing has not begun.
  EXPECT_EQ(stream.UnprepareHeader(&a), plat::MIDI_ERR_STILLPLAYING);
  stream.Restart();
  // Long enough for the note-on at tick 0, while the note-off stays far off. Stop then meets one
  // buffer half played and one untouched.
  plat::Sleep(20);
  ASSERT_EQ(stream.Stop(), plat::MIDI_NOERROR);
  // Two seconds are far less than the 50 s to the note-off, so the buffers can only have come back
  // through Stop.
  ASSERT_TRUE(log.WaitForDone(2, 2000));
  EXPECT_EQ(out.Messages(), std::vector<uint32_t>{kNoteOn});
  // Played() ends with kNotesOff, sent on stopping so that the note does not hang; the comparison
  // above shows that Messages() does not list it.
  EXPECT_EQ(out.Played().back().message, kNotesOff);
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.done, (std::vector<MidiHeader*>{&a, &b}));
}

TEST(ThreadedMidiStreamTest, AnUnpreparedBufferIsRefused) {
  RecordingMidiOut out(true);
  // A stream may be opened without a callback.
  ThreadedMidiStream stream(out, nullptr, 0);
  StreamEventWriter writer;
  writer.Add(0, kNoteOn);
  MidiHeader header = HeaderOver(writer.bytes);
  EXPECT_EQ(stream.Out(&header), plat::MIDI_ERR_UNPREPARED);
  EXPECT_EQ(stream.Out(nullptr), plat::MIDI_ERR_INVALPARAM);
  EXPECT_EQ(stream.SetTimeDivision(0), plat::MIDI_ERR_INVALPARAM);
}

TEST(ThreadedMidiStreamTest, ClosingFromItsOwnCallbackIsRefused) {
  RecordingMidiOut out(true);
  CallbackLog log;
  log.closeFromCallback = true;
  StreamEventWriter writer;
  writer.Add(0, kNoteOn);
  MidiHeader header = HeaderOver(writer.bytes);
  ThreadedMidiStream stream(out, &CallbackLog::Callback, reinterpret_cast<uintptr_t>(&log));
  stream.SetTimeDivision(96);
  stream.PrepareHeader(&header);
  stream.Out(&header);
  stream.Restart();
  ASSERT_TRUE(log.WaitForDone(1));
  {
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.closeResults, std::vector<uint32_t>{plat::MIDI_ERR_WRONGTHREAD});
  }
  // The refused attempt left the stream open, so the same call succeeds from the test's thread.
  // After that Out fails even for a buffer that was accepted before.
  EXPECT_EQ(stream.Close(), plat::MIDI_NOERROR);
  EXPECT_EQ(stream.Out(&header), plat::MIDI_ERR_FAILED);
}

TEST(ThreadedMidiStreamTest, APausedStreamWaitsAndThenGoesOn) {
  RecordingMidiOut out(true);
  CallbackLog log;
  StreamEventWriter writer;
  writer.Add(0, kNoteOn);
  writer.Add(96, kNoteOff);  // half a second later
  MidiHeader header = HeaderOver(writer.bytes);
  ThreadedMidiStream stream(out, &CallbackLog::Callback, reinterpret_cast<uintptr_t>(&log));
  stream.SetTimeDivision(96);
  stream.PrepareHeader(&header);
  stream.Out(&header);
  const uint64_t start = RecordingMidiOut::SteadyUs();
  stream.Restart();
  while (out.Played().empty()) plat::Sleep(1);
  stream.Pause();
  // Taken once Pause has returned, so the 200 ms sleep lies wholly inside the pause.
  const uint64_t pausedAt = RecordingMidiOut::SteadyUs();
  plat::Sleep(200);
  EXPECT_EQ(out.Messages(), std::vector<uint32_t>{kNoteOn});
  stream.Restart();
  ASSERT_TRUE(log.WaitForDone(1));
  const std::vector<PlayedMessage> played = out.Played();
  ASSERT_EQ(played.back().message, kNoteOff);
  // The pause is not counted as music: the note-off comes half a second of
  // playing after the start, plus the pause.
  EXPECT_GE(played.back().atUs, pausedAt + 200000);
  // If the pause counted as playing time, the note-off would come about 500 ms after the start,
  // 200 ms short of this bound.
  EXPECT_GE(played.back().atUs, start + 500000 + 200000);
}

// An event centuries away: the stream's thread sleeps until something
// changes instead of spinning on a wait too long to express.
TEST(ThreadedMidiStreamTest, AnEventFarAwayIsWaitedForAsleep) {
  RecordingMidiOut out(true);
  CallbackLog log;
  // At one tick a quarter and 16.78 s a quarter, the deltas are about 143 and 2283 years. In
  // nanoseconds the first is 4.5e18, which still fits a signed 64-bit number; the second is
  // 7.2e19, which does not.
  for (const uint32_t delta : {0x0FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(delta);
    StreamEventWriter writer;
    // 0xFFFFFF microseconds a quarter is the slowest tempo that the 24 bits can hold.
    writer.Add(0, plat::MIDI_EVENT_TEMPO | 0xFFFFFF);
    writer.Add(delta, kNoteOn);
    MidiHeader header = HeaderOver(writer.bytes);
    ThreadedMidiStream stream(out, &CallbackLog::Callback, reinterpret_cast<uintptr_t>(&log));
    ASSERT_EQ(stream.SetTimeDivision(1), plat::MIDI_NOERROR);
    stream.PrepareHeader(&header);
    stream.Out(&header);
    timespec before{}, after{};
    // This clock adds up the CPU time of all the process's threads, so it includes the stream's
    // thread, while the sleeping test thread adds next to nothing.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    stream.Restart();
    plat::Sleep(300);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    // The nanosecond part may be negative and the seconds make up for it: from 1.9 s to 2.1 s is
    // 1000 - 800 = 200 ms.
    const double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
    // A spinning thread would use the whole 300 ms.
    EXPECT_LT(cpuMs, 100.0);
    EXPECT_TRUE(out.Messages().empty());
    // Stop has to wake the thread out of its near-endless wait, or the test would hang here.
    EXPECT_EQ(stream.Stop(), plat::MIDI_NOERROR);
  }
}

}  // namespace
