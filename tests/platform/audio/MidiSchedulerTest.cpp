// The timing core of the MIDI streams, in virtual time: when events play,
// what tempo and time division do to that, and what comes back when.
#include "platform/audio/MidiScheduler.h"

#include <gtest/gtest.h>

#include "tests/platform/audio/AudioTestData.h"

namespace {

using plat::MidiHeader;
using plat::MidiNotice;
using plat::MidiScheduler;

// The status byte is the lowest one, so the word laid out in little-endian order gives the MIDI
// bytes in sending order.
constexpr uint32_t kNoteOn = 0x00643C90;   // 90 3C 64
constexpr uint32_t kNoteOff = 0x00003C80;  // 80 3C 00

// Builds a tempo event from the microseconds a quarter note lasts. The value shares the word with
// the event kind, so it has to stay within 0xFFFFFF.
uint32_t Tempo(uint32_t us) {
  return plat::MIDI_EVENT_TEMPO | us;
}

// Steps from event to event as NextDue tells, so every message is recorded
// at the very microsecond it became due.
std::vector<MidiNotice> PlayUntil(MidiScheduler& scheduler, RecordingMidiOut& out, uint64_t& now,
                                  uint64_t end) {
  std::vector<MidiNotice> notices;
  // The bound ends the loop if NextDue keeps naming a time that Advance does not use up.
  for (int guard = 0; guard < 100000; ++guard) {
    const std::optional<uint64_t> due = scheduler.NextDue(now);
    // An event due exactly at the end still plays.
    if (!due || *due > end) break;
    now = *due;
    out.SetNow(now);
    scheduler.Advance(now, notices);
  }
  // The caller's clock moves on to the end even when the last event came earlier, so a following
  // call continues from there.
  now = std::max(now, end);
  return notices;
}

// One buffer of events and the times expected of it, counted from the restart. Tempo and
// no-operation events send no message and so have no entry in expectedUs.
struct TimingCase {
  const char* name;
  uint32_t division;
  std::vector<std::pair<uint32_t, uint32_t>> events;  // delta, word
  std::vector<uint64_t> expectedUs;                   // when each short message plays
};

TEST(MidiSchedulerTest, EventsPlayWhenTheirTicksHaveElapsed) {
  // At 96 ticks a quarter a tick lasts 5208.33 us, so the third is due at 15625; adding up rounded
  // ticks would give 15624. In the tempo case 96 ticks take 500000 us, the next 96 take 250000 and
  // the last 48, at 1000000 a quarter, take 500000. An SMPTE division holds the negative frame
  // rate in its high byte and the ticks a frame in its low one: 0xE728 is -25 and 40, 0xE364 is
  // -29 and 100, which makes 2997 ticks a second.
  const std::vector<TimingCase> cases = {
      {"default tempo: 480 ticks a quarter of 0.5 s",
       480,
       {{0, kNoteOn}, {480, kNoteOff}, {240, kNoteOn}},
       {0, 500000, 750000}},
      {"ticks that do not divide evenly keep no rounding drift",
       96,
       {{1, kNoteOn}, {1, kNoteOn}, {1, kNoteOn}, {93, kNoteOn}},
       {5208, 10416, 15625, 500000}},
      {"a tempo event changes the length of the ticks after it",
       96,
       {{0, kNoteOn}, {96, Tempo(250000)}, {96, kNoteOff}, {0, Tempo(1000000)}, {48, kNoteOn}},
       {0, 750000, 1250000}},
      {"a tempo of 0 is ignored", 96, {{0, Tempo(0)}, {96, kNoteOn}}, {500000}},
      {"SMPTE 25 frames of 40 ticks: 1000 ticks a second",
       0xE728,
       {{1000, kNoteOn}, {500, kNoteOff}},
       {1000000, 1500000}},
      {"SMPTE -29 stands for 29.97 frames a second", 0xE364, {{2997, kNoteOn}}, {1000000}},
      {"no-operation events take time but play nothing",
       480,
       {{240, plat::MIDI_EVENT_NOP}, {240, kNoteOn}},
       {500000}},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMidiOut out;
    MidiScheduler scheduler(out);
    ASSERT_EQ(scheduler.SetTimeDivision(c.division), plat::MIDI_NOERROR);
    StreamEventWriter writer;
    for (auto [delta, word] : c.events) writer.Add(delta, word);
    MidiHeader header = HeaderOver(writer.bytes);
    scheduler.Queue(&header);
    uint64_t now = 1'000'000'000;  // the caller's clock need not start at 0
    scheduler.Restart(now);
    const uint64_t start = now;
    // Ten seconds reach well past the last expected event, so a surplus message would show up in
    // the list.
    PlayUntil(scheduler, out, now, start + 10'000'000);
    std::vector<uint64_t> played;
    for (const PlayedMessage& p : out.Played()) played.push_back(p.atUs - start);
    EXPECT_EQ(played, c.expectedUs);
  }
}

TEST(MidiSchedulerTest, NothingPlaysAMicrosecondEarly) {
  RecordingMidiOut out;
  MidiScheduler scheduler(out);
  scheduler.SetTimeDivision(480);
  StreamEventWriter writer;
  writer.Add(480, kNoteOn);
  MidiHeader header = HeaderOver(writer.bytes);
  scheduler.Queue(&header);
  std::vector<MidiNotice> notices;
  scheduler.Advance(0, notices);  // not started: nothing
  scheduler.Restart(100);
  // Time counts from the restart at 100, and 480 ticks at the default tempo last 500000 us.
  EXPECT_EQ(scheduler.NextDue(100), std::optional<uint64_t>(500100));
  scheduler.Advance(500099, notices);
  EXPECT_TRUE(out.Played().empty());
  scheduler.Advance(500100, notices);
  EXPECT_EQ(out.Messages(), std::vector<uint32_t>{kNoteOn});
}

TEST(MidiSchedulerTest, DeltasRunOnAcrossBuffersAndPlayedBuffersComeBackInOrder) {
  RecordingMidiOut out;
  MidiScheduler scheduler(out);
  scheduler.SetTimeDivision(480);
  StreamEventWriter first, second;
  first.Add(0, kNoteOn);
  first.Add(240, 0x407F07B3 /* controller 7 = 127 on channel 3, reported */);
  second.Add(240, kNoteOff);
  MidiHeader a = HeaderOver(first.bytes), b = HeaderOver(second.bytes);
  scheduler.Queue(&a);
  scheduler.Queue(&b);
  EXPECT_EQ(a.flags & plat::MIDI_HEADER_QUEUED, plat::MIDI_HEADER_QUEUED);
  uint64_t now = 0;
  scheduler.Restart(now);
  // Stops between the controller at 250000 and the note-off at 500000, so the second buffer is
  // still queued.
  std::vector<MidiNotice> notices = PlayUntil(scheduler, out, now, 400000);
  // The report comes with the controller; the first buffer is back as soon
  // as its last event has played.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].message, plat::MOM_POSITIONCB);
  EXPECT_EQ(notices[0].header, &a);
  // The offset is that of the reported event within its buffer: the second 12-byte event starts at
  // 12.
  EXPECT_EQ(notices[0].offset, 12u);
  EXPECT_EQ(notices[1].message, plat::MOM_DONE);
  EXPECT_EQ(notices[1].header, &a);
  // On return the done flag takes the place of the queued flag.
  EXPECT_EQ(a.flags & (plat::MIDI_HEADER_QUEUED | plat::MIDI_HEADER_DONE), plat::MIDI_HEADER_DONE);
  notices = PlayUntil(scheduler, out, now, 1000000);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].header, &b);
  // The 0x40 in the top byte only asks for the report and is removed from the message played. The
  // second buffer's 240 ticks follow the first buffer's 240, which puts the note-off at 500000.
  const std::vector<PlayedMessage> expected = {{0, kNoteOn}, {250000, 0x007F07B3}, {500000, kNoteOff}};
  EXPECT_EQ(out.Played(), expected);
}

// Long pieces: the longest deltas at the slowest tempo. Music positions are
// exact whatever they add up to, and past the end of representable time
// nothing is due any more, rather than everything at once.
TEST(MidiSchedulerTest, LongestDeltasAtTheSlowestTempoKeepTheirTiming) {
  struct LongCase {
    const char* name;
    uint32_t division;
    size_t expectedPlayed;
  };
  constexpr uint32_t kLongestDelta = 0xFFFFFFFF;
  constexpr uint32_t kSlowestTempo = 0xFFFFFF;
  constexpr size_t kNotes = 300;
  // 2^56 microseconds a note at one tick a quarter: 256 notes fit below 2^64.
  const std::vector<LongCase> cases = {
      {"32767 ticks a quarter: every note plays", 0x7FFF, kNotes},
      {"one tick a quarter: the notes past 2^64 microseconds never come", 1, 256},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMidiOut out;
    MidiScheduler scheduler(out);
    ASSERT_EQ(scheduler.SetTimeDivision(c.division), plat::MIDI_NOERROR);
    StreamEventWriter writer;
    writer.Add(0, Tempo(kSlowestTempo));
    for (size_t i = 0; i < kNotes; ++i) writer.Add(kLongestDelta, kNoteOn);
    MidiHeader header = HeaderOver(writer.bytes);
    scheduler.Queue(&header);
    uint64_t now = 0;
    scheduler.Restart(now);
    // With kNever as the end, the loop runs until NextDue has nothing more to offer, and now is
    // left at kNever.
    PlayUntil(scheduler, out, now, MidiScheduler::kNever);
    EXPECT_FALSE(scheduler.NextDue(now).has_value());
    const std::vector<PlayedMessage>& played = out.Played();
    ASSERT_EQ(played.size(), c.expectedPlayed);
    for (size_t i = 0; i < played.size(); ++i) {
      // The product of 300 notes passes 2^64, so it is formed in 128 bits. Dividing last rounds
      // each time down once, from the exact position.
      const unsigned __int128 ticks = static_cast<unsigned __int128>(i + 1) * kLongestDelta;
      const auto expected = static_cast<uint64_t>(ticks * kSlowestTempo / c.division);
      ASSERT_EQ(played[i].atUs, expected) << "note " << i;
    }
  }
}

TEST(MidiSchedulerTest, PauseHoldsThePositionAndReleasesNotes) {
  RecordingMidiOut out;
  MidiScheduler scheduler(out);
  scheduler.SetTimeDivision(480);
  StreamEventWriter writer;
  writer.Add(0, kNoteOn);
  writer.Add(480, kNoteOff);
  MidiHeader header = HeaderOver(writer.bytes);
  scheduler.Queue(&header);
  uint64_t now = 0;
  scheduler.Restart(0);
  PlayUntil(scheduler, out, now, 200000);
  // The recorder stamps messages with the time it was last given, which is still 0 from the first
  // note. Without this line the notes-off from Pause would be recorded at 0.
  out.SetNow(200000);
  scheduler.Pause(200000);
  EXPECT_EQ(scheduler.NextDue(300000), std::nullopt);
  // The position stays at 200000 even when asked for a second later.
  EXPECT_EQ(scheduler.GetPositionUs(1200000), 200000u);
  scheduler.Restart(1200000);
  now = 1200000;
  PlayUntil(scheduler, out, now, 5000000);
  // The pause came 300000 us before the note-off was due, so it plays that long after the restart
  // at 1200000.
  const std::vector<PlayedMessage> expected = {{0, kNoteOn}, {200000, kNotesOff}, {1500000, kNoteOff}};
  EXPECT_EQ(out.Played(), expected);
}

TEST(MidiSchedulerTest, StopAndResetHandEveryQueuedBufferBack) {
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop" : "reset");
    RecordingMidiOut out;
    MidiScheduler scheduler(out);
    scheduler.SetTimeDivision(480);
    StreamEventWriter first, second;
    first.Add(0, kNoteOn);
    first.Add(480, kNoteOff);
    second.Add(480, kNoteOn);
    MidiHeader a = HeaderOver(first.bytes), b = HeaderOver(second.bytes);
    scheduler.Queue(&a);
    scheduler.Queue(&b);
    uint64_t now = 0;
    scheduler.Restart(0);
    PlayUntil(scheduler, out, now, 100000);
    std::vector<MidiNotice> notices;
    if (stop)
      scheduler.Stop(notices);
    else
      scheduler.Reset(notices);
    // Both buffers come back in queue order, the half-played one and the one not yet begun.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].header, &a);
    EXPECT_EQ(notices[1].header, &b);
    EXPECT_EQ(scheduler.GetQueuedCount(), 0u);
    EXPECT_EQ(out.Played().back().message, kNotesOff);
    EXPECT_EQ(scheduler.IsRunning(), !stop);
    // A stop starts the next buffer from position 0; a reset goes on from
    // the last event played.
    StreamEventWriter third;
    third.Add(480, kNoteOff);
    MidiHeader c = HeaderOver(third.bytes);
    scheduler.Queue(&c);
    scheduler.Restart(200000);
    // The new event lies 480 ticks, or 500000 us, ahead. After a stop that counts from the restart
    // at 200000, giving 700000. After a reset it counts from the note played at 0, and restarting
    // the stream that is still running does not shift it.
    EXPECT_EQ(scheduler.NextDue(200000), std::optional<uint64_t>(stop ? 700000 : 500000));
  }
}

TEST(MidiSchedulerTest, MalformedBuffersEndWhereTheirWholeEventsEnd) {
  struct Case {
    const char* name;
    std::vector<uint8_t> extra;  // appended after one whole note-on
    uint32_t bytesRecorded;      // 0: all of it
    uint32_t bufferLength;       // 0: all of it
    std::vector<uint32_t> played;
  };
  StreamEventWriter longEvent;
  // The low bits of the word give the length of the data. The padding keeps the next event on a
  // 4-byte boundary, so it starts 20 bytes after this one.
  longEvent.Add(0, plat::MIDI_EVENT_LONG | 5);  // 5 bytes padded to 8 follow
  std::vector<uint8_t> withLong = longEvent.bytes;
  withLong.insert(withLong.end(), {1, 2, 3, 4, 5, 0, 0, 0});
  StreamEventWriter after;
  after.Add(0, kNoteOff);
  std::vector<uint8_t> longThenNote = withLong;
  longThenNote.insert(longThenNote.end(), after.bytes.begin(), after.bytes.end());
  // Announces 5 bytes of data but has only 2.
  std::vector<uint8_t> cutLong = longEvent.bytes;
  cutLong.insert(cutLong.end(), {1, 2});
  // In the last two cases the bytes hold two whole events, 24 in all. Whichever of the two lengths
  // is 12 sets the limit, so the note-off is not played.
  const std::vector<Case> cases = {
      {"a long event is skipped", longThenNote, 0, 0, {kNoteOn, kNoteOff}},
      {"a long event cut short ends the buffer", cutLong, 0, 0, {kNoteOn}},
      {"a partial event at the end is not played", {1, 2, 3, 4, 5}, 0, 0, {kNoteOn}},
      {"recorded bytes beyond the buffer length are not read", after.bytes, 24, 12, {kNoteOn}},
      {"recorded bytes decide, not the buffer", after.bytes, 12, 0, {kNoteOn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamEventWriter writer;
    writer.Add(0, kNoteOn);
    writer.bytes.insert(writer.bytes.end(), c.extra.begin(), c.extra.end());
    MidiHeader header = HeaderOver(writer.bytes);
    if (c.bytesRecorded) header.bytesRecorded = c.bytesRecorded;
    if (c.bufferLength) header.bufferLength = c.bufferLength;
    RecordingMidiOut out;
    MidiScheduler scheduler(out);
    scheduler.SetTimeDivision(480);
    scheduler.Queue(&header);
    scheduler.Restart(0);
    std::vector<MidiNotice> notices;
    scheduler.Advance(0, notices);
    EXPECT_EQ(out.Messages(), c.played);
    // However the buffer ends, it is handed back exactly once.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, plat::MOM_DONE);
  }
}

TEST(MidiSchedulerTest, AnEmptyBufferComesBackAsSoonAsTheStreamRuns) {
  RecordingMidiOut out;
  MidiScheduler scheduler(out);
  MidiHeader empty;
  empty.data = nullptr;
  scheduler.Queue(&empty);
  std::vector<MidiNotice> notices;
  scheduler.Advance(0, notices);
  EXPECT_TRUE(notices.empty());  // a paused stream hands nothing back
  scheduler.Restart(0);
  // The buffer has been due since 0, yet the answer is the time asked about, not one already past.
  EXPECT_EQ(scheduler.NextDue(7), std::optional<uint64_t>(7));
  scheduler.Advance(7, notices);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].header, &empty);
}

TEST(MidiSchedulerTest, TimeDivisionsThatMeanNothingAreRefused) {
  RecordingMidiOut out;
  MidiScheduler scheduler(out);
  // In turn: no ticks at all, a value beyond 16 bits, frame rate -128 without ticks, 25 frames
  // without ticks, and frame rate -128 with 255 ticks.
  for (uint32_t division : {0u, 0x10000u, 0x8000u, 0xE700u, 0x80FFu})
    EXPECT_EQ(scheduler.SetTimeDivision(division), plat::MIDI_ERR_INVALPARAM) << division;
  EXPECT_EQ(scheduler.SetTimeDivision(960), plat::MIDI_NOERROR);
  EXPECT_EQ(scheduler.GetTimeDivision(), 960u);
}

}  // namespace
