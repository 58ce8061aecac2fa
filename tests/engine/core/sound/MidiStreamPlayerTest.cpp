// The MIDI stream player against a recording stream: which files it refuses,
// the exact stream events and buffers it builds, how the two buffers cycle,
// what happens at the end of a piece, on stop, pause and loop; then in
// virtual time against a recording output, and on the real-time stream.
#include "engine/core/sound/MidiStreamPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/audio/FluidSynthOut.h"
#include "platform/audio/RecordingMidiStream.h"
#include "platform/audio/SteppedMidiStream.h"
#include "platform/audio/ThreadedMidiStream.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/sound/SmfBuilder.h"
#include "tests/platform/audio/AudioTestData.h"

namespace {

using plat::RecordedEvent;

// A tempo event word: 01 in the top byte marks the tempo, and the low 24 bits 0x07A120 are 500000
// microseconds a quarter.
constexpr uint32_t kTempo500000 = 0x0107A120;

// Thirty note-ons 10 ticks apart (0, 10, ... 290) at the default tempo.
std::vector<uint8_t> TenTickNotes(uint16_t division = 480) {
  SmfTrack track;
  // Only the first delta is 0, so note i falls on tick 10 x i and the last one on 290.
  for (int i = 0; i < 30; ++i) track.NoteOn(i == 0 ? 0 : 10, 0, 60, 100);
  track.End();
  return MakeSmf(0, division, {track});
}

// Gives each test a player on a recording backend, where nothing plays until the test calls
// PlayNext. Create already fills and queues up to two buffers; each PlayNext then finishes one,
// and the player refills it from the callback. The backend is declared before the player so that
// it outlives it.
class MidiStreamPlayerTest : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    // The 50 is how many milliseconds Stop waits for the stream to hand its buffers back.
    player_ = std::make_unique<MidiStreamPlayer>(&backend_, 50);
  }
  void TearDown() override {
    // The player goes before the base class takes the program folder down, so whatever closing the
    // stream does still finds its surroundings.
    player_.reset();
    EngineTestHome::TearDown();
  }
  int32_t Create(const std::vector<uint8_t>& file) { return player_->Create(file, file.size()); }
  // Looked up afresh on each call, because stopping or finishing a piece closes the stream and
  // opens another; a reference kept from before would dangle.
  plat::RecordingMidiStream& Stream() {
    plat::RecordingMidiStream* stream = backend_.GetStream();
    EXPECT_NE(stream, nullptr);
    return *stream;
  }
  // The events of every buffer queued so far, buffer by buffer.
  std::vector<std::vector<RecordedEvent>> Buffers() {
    std::vector<std::vector<RecordedEvent>> buffers;
    for (const plat::RecordedBuffer& buffer : backend_.GetQueued()) buffers.push_back(buffer.Events());
    return buffers;
  }
  // Absolute stream ticks of each buffer's first and last channel message,
  // from the deltas summed over every buffer in order.
  std::vector<std::pair<uint64_t, uint64_t>> BufferSpans() {
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    uint64_t time = 0;
    for (const auto& events : Buffers()) {
      std::pair<uint64_t, uint64_t> span{UINT64_MAX, 0};
      for (const RecordedEvent& event : events) {
        time += event.delta;
        // A non-zero top byte marks something other than a plain channel message, such as the
        // tempo. Its delta has been added above already, so the notes after it keep their right
        // time.
        if ((event.word >> 24) != 0) continue;
        span.first = std::min(span.first, time);
        span.second = time;
      }
      spans.push_back(span);
    }
    return spans;
  }
  // Plays buffers until the piece has ended; false when it does not.
  bool PlayToTheEnd(int limit = 100) {
    // The limit keeps a piece that never ends, such as a loop, from hanging the test. A stream
    // with nothing left to play ends the search early.
    for (int i = 0; i < limit && !player_->IsSongEndPending(); ++i)
      if (!Stream().PlayNext()) return false;
    return player_->IsSongEndPending();
  }

  plat::RecordingMidiBackend backend_;
  std::unique_ptr<MidiStreamPlayer> player_;
};

TEST_F(MidiStreamPlayerTest, DamagedFilesAreRefusedWithALogLineAndPlayNothing) {
  SmfTrack good;
  good.NoteOn(0, 0, 60, 100).End();
  // Adds no end event of its own, so a body may stop in the middle of an event and the track's
  // length still matches its bytes.
  auto withBody = [](std::initializer_list<uint8_t> body) {
    SmfTrack track;
    track.Raw(body);
    return MakeSmf(0, 480, {track});
  };
  std::vector<uint8_t> cut = MakeSmf(0, 480, {good});
  // The track header keeps its old length, which now reaches one byte past the file.
  cut.pop_back();
  std::vector<uint8_t> twoTracksOneThere = MakeSmf(1, 480, {good});
  // Byte 11 is the low byte of the header's track count: 4 bytes of tag, 4 of length and 2 of
  // format come before the two-byte count.
  twoTracksOneThere[11] = 2;
  std::vector<uint8_t> notMThd = MakeSmf(0, 480, {good});
  notMThd[3] = 'x';
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* logged;
  };
  // Many of the bodies turn on variable-length numbers, where a set top bit means that another
  // byte follows. 0x81 or 0x85 at the end is therefore cut short, 8F FF FF 7F is a length of
  // 33554431, far beyond the track, and a number of five bytes is over the format's limit of four.
  // The expected texts are parts of the log line, so the more general ones match several faults.
  const std::vector<Case> cases = {
      {"nothing", {}, "no header chunk of 6 bytes"},
      {"no MThd tag", notMThd, "no header chunk of 6 bytes"},
      {"a header length of 7", MakeSmf(0, 480, {good}, 7), "no header chunk of 6 bytes"},
      {"a track tag other than MTrk", MakeSmf(0, 480, {good}, 6, "MTrx"), "track 0 does not start with MTrk"},
      {"a track longer than the file", cut, "track 0 runs past the end of the file"},
      {"fewer tracks than the header says", twoTracksOneThere, "track 1 missing"},
      {"a time division of 0", MakeSmf(0, 0, {good}), "time division 0"},
      {"a first delta cut short", withBody({0x81}), "has no first delta time"},
      {"a data byte before any status", withBody({0x00, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00}),
       "Reference to missing running status."},
      {"a SysEx length cut short", withBody({0x00, 0xF0, 0x85}), "SysEx event truncated (length)"},
      {"a SysEx body cut short", withBody({0x00, 0xF0, 0x05, 0x7E, 0x7F}), "SysEx event truncated"},
      {"a meta event without its type", withBody({0x00, 0xFF}), "Meta event truncated"},
      {"a meta length cut short", withBody({0x00, 0xFF, 0x01, 0x81}), "Meta event truncated (length)"},
      {"a meta length beyond the track", withBody({0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}),
       "Meta event truncated"},
      {"a channel message cut short", withBody({0x00, 0x90, 0x3C}), "MIDI track 0 is damaged"},
      {"a system message in a track", withBody({0x00, 0xF4, 0x00, 0xFF, 0x2F, 0x00}),
       "MIDI track 0 is damaged"},
      {"a track that ends without its end event", withBody({0x00, 0x90, 0x3C, 0x64}),
       "MIDI track 0 is damaged"},
      {"a delta of five bytes",
       withBody({0x00, 0x90, 0x3C, 0x64, 0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00}),
       "MIDI track 0 is damaged"},
      {"a first delta of five bytes", withBody({0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00}),
       "has no first delta time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player for each case, and the log is deleted first, so that a line from an earlier
    // case cannot satisfy this one.
    MidiStreamPlayer player(&backend_, 50);
    std::filesystem::remove(home_ + "Game20240131.log");
    EXPECT_EQ(player.Create(c.file, c.file.size()), 0);
    EXPECT_NE(DailyLog().find(c.logged), std::string::npos) << DailyLog();
    EXPECT_TRUE(backend_.GetLog().empty());  // no stream was opened
    // A refused file leaves the player without a piece, so Play fails too and does not open a
    // stream.
    EXPECT_EQ(player.Play(false), 0);
    EXPECT_FALSE(player.IsPlaying());
  }
}

TEST_F(MidiStreamPlayerTest, StreamEventsHaveTheTwelveByteLayout) {
  SmfTrack track;
  track.Tempo(0, 500000)
      .NoteOn(0, 0, 0x3C, 0x64)
      .Raw({0x00, 0x40, 0x64})  // running status: another note-on
      .Meta(240, 0x01, "text")
      .SysEx(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .NoteOff(240, 0, 0x3C)
      .Controller(0, 3, 7, 127)
      .Program(0, 3, 5)
      .Raw({0x00, 0x06})  // running status with one data byte
      .End();
  // The slice is 480 x 60000 / 500000 = 57.6, cut to 57 ticks. The note-off at tick 480 passes it,
  // one more event is taken, and the two program changes are left for the second buffer.
  ASSERT_EQ(Create(MakeSmf(0, 480, {track})), 1);
  const std::vector<plat::RecordedBuffer> queued = backend_.GetQueued();
  ASSERT_EQ(queued.size(), 2u);
  // Delta, stream id 0, event word, little-endian. The text and SysEx events
  // are dropped and their 240 ticks go to the note-off; the buffer closes one
  // event after its 57-tick slice is over.
  const std::vector<uint8_t> first = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xA1, 0x07, 0x01,  // tempo 500000
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x00,  // 90 3C 64
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0x40, 0x64, 0x00,  // 90 40 64
      0xE0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3C, 0x00, 0x00,  // +480: 80 3C 00
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB3, 0x07, 0x7F, 0x40,  // B3 07 7F, reported
  };
  // Program changes have a single data byte, so the third byte is zero. The running status C3 is
  // written out again, since every stream event has to stand on its own.
  const std::vector<uint8_t> second = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x05, 0x00, 0x00,  // C3 05
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x06, 0x00, 0x00,  // C3 06
  };
  EXPECT_EQ(queued[0].bytes, first);
  EXPECT_EQ(queued[1].bytes, second);
  EXPECT_EQ(player_->GetFormat(), 0);
  EXPECT_EQ(player_->GetTrackCount(), 1);
  EXPECT_EQ(player_->GetTimeSlice(), 57u);
  EXPECT_EQ(Stream().GetTimeDivision(), 480u);
}

TEST_F(MidiStreamPlayerTest, TracksMergeByTimeWithTheLowerTrackFirstOnATie) {
  SmfTrack zero, one;
  // Deltas count within their own track: this note-off falls on tick 96, and so does the one of
  // the second track, at 48 + 48. That is the tie the test is about.
  zero.Tempo(0, 600000).NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End();
  one.NoteOn(0, 1, 64, 90).NoteOn(48, 1, 67, 90).NoteOff(48, 1, 64).End(10);
  ASSERT_EQ(Create(MakeSmf(1, 96, {zero, one})), 1);
  // 96 x 60000 / 600000: a slice of 9 ticks.
  const std::vector<std::vector<RecordedEvent>> expected = {
      {{0, 0, 0x01000000 | 600000},
       {0, 0, 0x00643C90},
       {0, 0, 0x005A4091},
       {48, 0, 0x005A4391},
       {48, 0, 0x00003C80}},
      {{0, 0, 0x00004081}},
  };
  // The first buffer passes its 9 ticks with the note at 48 and takes one event more, which splits
  // the tie: the lower track's note-off closes it, and the other opens the next buffer with delta
  // 0.
  EXPECT_EQ(Buffers(), expected);
  EXPECT_EQ(player_->GetFormat(), 1);
  EXPECT_EQ(player_->GetTimeSlice(), 9u);
}

TEST_F(MidiStreamPlayerTest, BuffersCloseOneEventAfterTheirTimeSlice) {
  ASSERT_EQ(Create(TenTickNotes()), 1);
  // No tempo event: 500000 microseconds a quarter, a slice of 57 ticks.
  EXPECT_EQ(player_->GetTempo(), 500000u);
  EXPECT_EQ(player_->GetTimeSlice(), 57u);
  ASSERT_EQ(player_->Play(false), 1);
  ASSERT_TRUE(PlayToTheEnd());
  const std::vector<std::pair<uint64_t, uint64_t>> spans = {
      {0, 70}, {80, 140}, {150, 210}, {220, 280}, {290, 290}};
  // Notes at 0 to 60 pass the 57 ticks and 70 is the extra one. The next slice counts from there:
  // 130 is 60 ticks after 70, and 140 is the extra. The last buffer holds what is left, the note
  // at 290.
  EXPECT_EQ(BufferSpans(), spans);
  // The first refill after Play starts with the tempo, re-sent.
  const std::vector<std::vector<RecordedEvent>> buffers = Buffers();
  ASSERT_GE(buffers.size(), 3u);
  // Buffers 0 and 1 were filled by Create, so index 2 is the first refill. The tempo comes with
  // delta 0 and the note keeps its 10 ticks, so sending it again shifts nothing.
  EXPECT_EQ(buffers[2][0], (RecordedEvent{0, 0, kTempo500000}));
  EXPECT_EQ(buffers[2][1], (RecordedEvent{10, 0, 0x00643C90}));
}

TEST_F(MidiStreamPlayerTest, ABufferHoldsAtMost85Events) {
  SmfTrack chord;
  chord.NoteOn(0, 0, 0, 100);
  // Running status again: delta 0, key and velocity with no status byte. All 100 notes share tick
  // 0, so the time slice is never passed and only the event limit can close the buffer.
  for (int key = 1; key < 100; ++key) chord.Raw({0x00, uint8_t(key), 100});
  chord.End();
  ASSERT_EQ(Create(MakeSmf(0, 480, {chord})), 1);
  const std::vector<std::vector<RecordedEvent>> buffers = Buffers();
  ASSERT_EQ(buffers.size(), 2u);
  // 85 events of 12 bytes make 1020 bytes; the remaining 15 notes, keys 85 to 99, go to the second
  // buffer.
  EXPECT_EQ(buffers[0].size(), 85u);
  EXPECT_EQ(buffers[1].size(), 15u);
  EXPECT_EQ(buffers[1][0], (RecordedEvent{0, 0, 0x00645590}));  // key 85
}

TEST_F(MidiStreamPlayerTest, ATempoChangeChangesTheSlice) {
  SmfTrack track;
  track.NoteOn(0, 0, 60, 100).Tempo(10, 250000).NoteOn(10, 0, 62, 100).End();
  ASSERT_EQ(Create(MakeSmf(0, 480, {track})), 1);
  // 480 x 60000 / 250000.
  EXPECT_EQ(player_->GetTempo(), 250000u);
  // Create reads ahead while it fills the buffers, so tempo and slice show the change before
  // anything has played. 115.2 is cut to 115, and all 20 ticks fit into one buffer.
  EXPECT_EQ(player_->GetTimeSlice(), 115u);
  const std::vector<std::vector<RecordedEvent>> expected = {
      {{0, 0, 0x00643C90}, {10, 0, 0x01000000 | 250000}, {10, 0, 0x00643E90}}};
  EXPECT_EQ(Buffers(), expected);
}

TEST_F(MidiStreamPlayerTest, TheEndOfAPieceIsCarriedOutOnTheEngineThreadAndItPlaysAgain) {
  struct CountingPlayer : MidiStreamPlayer {
    using MidiStreamPlayer::MidiStreamPlayer;
    // Runs inside the stream's callback, as soon as the end is noticed and before FinishEndedSong.
    void OnSongEnd() override { ++ends; }
    int ends = 0;
  };
  auto counting = std::make_unique<CountingPlayer>(&backend_, 50);
  CountingPlayer* player = counting.get();
  // The fixture takes ownership, so that PlayToTheEnd and TearDown work on this player; the plain
  // pointer gives access to the count.
  player_ = std::move(counting);
  const std::vector<uint8_t> file = TenTickNotes();
  ASSERT_EQ(Create(file), 1);
  const std::vector<plat::RecordedBuffer> opening = backend_.GetQueued();
  ASSERT_EQ(player->Play(false), 1);
  EXPECT_TRUE(player->IsPlaying());
  ASSERT_TRUE(PlayToTheEnd());
  // The stream's thread only marks the end: the stream stays open for now.
  EXPECT_EQ(player->ends, 1);
  // Playing is over at once, but a stream cannot well be closed from inside its own callback. The
  // close waits for FinishEndedSong on the engine's side.
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetState(), MIDI_STATE_STOPPED);
  EXPECT_TRUE(player->HasStream());
  backend_.ClearLog();
  backend_.ClearQueued();
  // True only for the call that does the work; it clears the pending mark, so a second call finds
  // nothing to finish.
  EXPECT_TRUE(player->FinishEndedSong());
  EXPECT_FALSE(player->FinishEndedSong());
  // No stop or reset here, unlike after Stop, because the stream has already given both buffers
  // back. The new buffers hold 8 and 7 notes of 12 bytes, hence 96 and 84.
  const std::vector<std::string> reopened = {"unprepare", "unprepare", "close",  "open -1", "division 480",
                                             "prepare",   "prepare",   "out 96", "out 84"};
  EXPECT_EQ(backend_.GetLog(), reopened);
  EXPECT_EQ(player->GetState(), MIDI_STATE_NORMAL);
  // Rewound: the reopened stream holds the beginning again.
  const std::vector<plat::RecordedBuffer> again = backend_.GetQueued();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].bytes, opening[0].bytes);
  EXPECT_EQ(again[1].bytes, opening[1].bytes);
  ASSERT_EQ(player->Play(false), 1);
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(player->ends, 2);
}

TEST_F(MidiStreamPlayerTest, APieceThatFitsOneBufferStillEnds) {
  SmfTrack track;
  track.NoteOn(0, 0, 60, 100).NoteOff(10, 0, 60).End();
  ASSERT_EQ(Create(MakeSmf(0, 480, {track})), 1);
  // The end has to be noticed with one buffer out instead of two; a player that waited for both to
  // return would never finish this piece.
  EXPECT_EQ(backend_.GetQueued().size(), 1u);  // nothing for the second buffer
  ASSERT_EQ(player_->Play(false), 1);
  ASSERT_TRUE(Stream().PlayNext());
  EXPECT_TRUE(player_->IsSongEndPending());
  EXPECT_FALSE(player_->IsPlaying());
}

TEST_F(MidiStreamPlayerTest, ALoopGoesOnFromTheBeginningWithoutAGap) {
  ASSERT_EQ(Create(TenTickNotes()), 1);
  ASSERT_EQ(player_->Play(true), 1);
  // One pass fills about five buffers, so twelve, with the two still queued behind them, reach
  // well into the third pass.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(Stream().PlayNext());
  EXPECT_FALSE(player_->IsSongEndPending());
  EXPECT_TRUE(player_->IsPlaying());
  // Every note 10 ticks after the one before, across the loop, where the
  // tempo of the beginning is sent again.
  std::vector<RecordedEvent> all;
  for (const auto& events : Buffers()) all.insert(all.end(), events.begin(), events.end());
  size_t notes = 0, tempos = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].word == kTempo500000) {
      ++tempos;
      ASSERT_EQ(all[i].delta, 0u);
      continue;
    }
    ASSERT_EQ(all[i].word, 0x00643C90u);
    // The first note of each pass follows the last of the one before at once.
    const bool firstOfPass = notes % 30 == 0;
    // The piece ends on its last note, so nothing separates note 29 from note 30, the first of the
    // next pass, and its delta is 0.
    EXPECT_EQ(all[i].delta, firstOfPass ? 0u : 10u) << i;
    ++notes;
  }
  // More than 60 notes means that a third pass has begun, so the loop was crossed at least twice.
  EXPECT_GT(notes, 60u);
  EXPECT_GE(tempos, 2u);
}

TEST_F(MidiStreamPlayerTest, ALoopOfAPieceThatTakesNoTimeEnds) {
  SmfTrack track;
  // Both events are on tick 0, and the 480 ticks before the end event do not count. Repeating such
  // a piece would fill buffers for ever without time moving on, so the player ends it although a
  // loop was asked for.
  track.Controller(0, 0, 7, 100).NoteOn(0, 0, 60, 100).End(480);
  ASSERT_EQ(Create(MakeSmf(0, 480, {track})), 1);
  ASSERT_EQ(player_->Play(true), 1);
  EXPECT_TRUE(PlayToTheEnd(10));
}

TEST_F(MidiStreamPlayerTest, StopHandsTheBuffersBackAndReopensReadyToPlay) {
  ASSERT_EQ(Create(TenTickNotes()), 1);
  ASSERT_EQ(player_->Play(false), 1);
  ASSERT_TRUE(Stream().PlayNext());
  backend_.ClearLog();
  ASSERT_EQ(player_->Stop(true), 1);
  // The order matters: reset hands the queued buffers back, only then can they be unprepared, and
  // the stream closes last. With true, Stop goes on to open a new stream and queues the beginning,
  // 96 and 84 bytes as after Create.
  const std::vector<std::string> expected = {"stop",    "reset",   "unprepare",    "unprepare",
                                             "close",   "open -1", "division 480", "prepare",
                                             "prepare", "out 96",  "out 84"};
  EXPECT_EQ(backend_.GetLog(), expected);
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_EQ(player_->GetState(), MIDI_STATE_NORMAL);
  EXPECT_EQ(Stream().GetQueuedCount(), 2u);
  // A player ready to play stops its stream again before closing it.
  backend_.ClearLog();
  // With false the stream is closed and not opened again, so the list ends with close.
  EXPECT_EQ(player_->Stop(false), 1);
  EXPECT_EQ(backend_.GetLog(),
            (std::vector<std::string>{"stop", "reset", "unprepare", "unprepare", "close"}));
  EXPECT_FALSE(player_->HasStream());
}

TEST_F(MidiStreamPlayerTest, AStreamThatKeepsItsBuffersCountsAsStoppedAfterTheWait) {
  ASSERT_EQ(Create(TenTickNotes()), 1);
  ASSERT_EQ(player_->Play(false), 1);
  // From here a reset no longer returns the buffers, so Stop can only run into its time limit.
  backend_.SetHandBack(false);
  const uint64_t start = RecordingMidiOut::SteadyUs();
  ASSERT_EQ(player_->Stop(true), 1);
  const uint64_t waited = RecordingMidiOut::SteadyUs() - start;
  // At least the full 50 ms given to the player. The upper bound is wide so that a busy machine
  // does not fail the test, yet an endless wait would.
  EXPECT_GE(waited, 50000u);
  EXPECT_LT(waited, 1500000u);
  EXPECT_EQ(player_->GetState(), MIDI_STATE_NORMAL);
  EXPECT_TRUE(player_->HasStream());
}

TEST_F(MidiStreamPlayerTest, PlayWhilePlayingStartsAgainAndPlayWhilePausedResumes) {
  ASSERT_EQ(Create(TenTickNotes()), 1);
  ASSERT_EQ(player_->Play(false), 1);
  backend_.ClearLog();
  player_->Pause();
  // The second Pause changes nothing, which is why the log below holds a single pause.
  player_->Pause();
  EXPECT_TRUE(player_->IsPaused());
  // On a paused piece Play only restarts the stream: no stop, no new buffers, and the music goes
  // on from where it was.
  EXPECT_EQ(player_->Play(false), 1);
  EXPECT_FALSE(player_->IsPaused());
  EXPECT_EQ(backend_.GetLog(), (std::vector<std::string>{"pause", "restart"}));
  player_->Resume();  // not paused: nothing
  EXPECT_EQ(backend_.GetLog().size(), 2u);
  backend_.ClearLog();
  ASSERT_EQ(player_->Play(false), 1);
  const std::vector<std::string> log = backend_.GetLog();
  ASSERT_FALSE(log.empty());
  // Only the ends of the log are checked: the running piece is stopped first, and the restart
  // comes last, when the stream is filled again from the beginning.
  EXPECT_EQ(log.front(), "stop");
  EXPECT_EQ(log.back(), "restart");
  EXPECT_TRUE(player_->IsPlaying());
}

TEST_F(MidiStreamPlayerTest, VolumeControllersAreReportedAsTheyArePlayed) {
  std::vector<std::pair<plat::WPARAM, plat::LPARAM>> reports;
  plat::HWND window =
      plat::CreateWindowWithProc([&](plat::HWND, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
        // Only volume reports are kept. The player posts them, so they arrive when the message
        // loop below runs and not during PlayNext.
        if (msg == WM_MIDI_CHANNEL_VOLUME) reports.emplace_back(w, l);
        return plat::LRESULT{0};
      });
  ASSERT_NE(window, nullptr);
  SmfTrack track;
  track.Controller(0, 3, 7, 127).Controller(0, 9, 7, 64).Controller(0, 2, 10, 0).End();
  const std::vector<uint8_t> file = MakeSmf(0, 480, {track});
  ASSERT_EQ(player_->Create(file, file.size(), window), 1);
  // Parsed, not yet played: nothing reported.
  EXPECT_EQ(player_->GetChannelVolume(3), 100);
  ASSERT_EQ(player_->Play(false), 1);
  ASSERT_TRUE(Stream().PlayNext());
  EXPECT_EQ(player_->GetChannelVolume(3), 100);
  EXPECT_EQ(player_->GetChannelVolume(9), 50);  // 64 x 100 / 127
  plat::MSG msg;
  while (plat::PeekMessage(&msg, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
  const auto self = reinterpret_cast<plat::WPARAM>(player_.get());
  // The first parameter is the player's address, the second has the volume in the high word and
  // the channel in the low one. Controller 10 on channel 2 is not a volume and reports nothing.
  const std::vector<std::pair<plat::WPARAM, plat::LPARAM>> expected = {{self, (100 << 16) | 3},
                                                                       {self, (50 << 16) | 9}};
  EXPECT_EQ(reports, expected);
  plat::DestroyWindow(window);
}

TEST_F(MidiStreamPlayerTest, FailedStreamCallsAreLoggedByCode) {
  struct Case {
    const char* call;
    bool created;
    bool plays;
  } cases[] = {{"open", false, false},
               {"division", false, false},
               {"prepare", false, false},
               {"out", true, true},
               {"restart", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::filesystem::remove(home_ + "Game20240131.log");
    MidiStreamPlayer player(&backend_, 50);
    // Set before Create, and it fails only the next call of that name; for restart it therefore
    // waits until Play.
    backend_.FailNext(c.call, plat::MIDI_ERR_NODEVICE);
    const std::vector<uint8_t> file = TenTickNotes();
    EXPECT_EQ(player.Create(file, file.size()), c.created ? 1 : 0);
    if (c.created) {
      EXPECT_EQ(player.Play(false), c.plays ? 1 : 0);
    }
    EXPECT_NE(DailyLog().find("MIDI stream call failed with code 2"), std::string::npos);
  }
}

TEST_F(MidiStreamPlayerTest, ABufferThatCannotBeQueuedAgainStaysOut) {
  ASSERT_EQ(Create(TenTickNotes()), 1);
  ASSERT_EQ(player_->Play(false), 1);
  backend_.FailNext("out", plat::MIDI_ERR_FAILED);
  ASSERT_TRUE(Stream().PlayNext());
  // The failed buffer no longer counts as out. Were it still counted, the end of the piece would
  // wait for a buffer that never comes back.
  EXPECT_EQ(player_->GetBuffersOut(), 1);
  EXPECT_EQ(Stream().GetQueuedCount(), 1u);
  // The music goes on with the other buffer, and still ends.
  EXPECT_TRUE(PlayToTheEnd());
}

TEST_F(MidiStreamPlayerTest, ASecondFileIsRefused) {
  ASSERT_EQ(Create(TenTickNotes()), 1);
  EXPECT_EQ(Create(TenTickNotes()), 0);
  // The refusal leaves the first piece in place, so it can still be rewound; a player that never
  // had one returns 0.
  EXPECT_EQ(player_->Rewind(), 1);
  MidiStreamPlayer empty(&backend_, 50);
  EXPECT_EQ(empty.Rewind(), 0);
}

// ---- Virtual time: the stepped stream into a recording output ----------------

TEST(MidiStreamPlayerTimingTest, EveryMessagePlaysAtItsOwnMicrosecond) {
  // The order of these three matters: the backend refers to the output and the player to the
  // backend, and destruction runs the other way round.
  RecordingMidiOut out;
  plat::SteppedMidiBackend backend(out);
  MidiStreamPlayer player(&backend, 50);
  // Two tracks of a note every 30 and every 45 ticks, with a tempo change
  // half way: many buffers.
  SmfTrack zero, one;
  zero.Tempo(0, 400000);
  for (int i = 0; i < 60; ++i) zero.NoteOn(i == 0 ? 0 : 30, 0, 60, 100);
  // Placed on tick 59 x 30 = 1770, the same as the last note of the first half. Only the notes
  // after it play at half speed.
  zero.Tempo(0, 800000);
  for (int i = 0; i < 60; ++i) zero.NoteOn(30, 0, 62, 100);
  zero.End();
  for (int i = 0; i < 80; ++i) one.NoteOn(i == 0 ? 0 : 45, 1, 64, 100);
  one.End();
  const std::vector<uint8_t> file = MakeSmf(1, 120, {zero, one});
  ASSERT_EQ(player.Create(file, file.size()), 1);
  ASSERT_EQ(player.Play(false), 1);
  for (int guard = 0; guard < 100000 && !player.IsSongEndPending(); ++guard) {
    const std::optional<uint64_t> due = backend.NextDue();
    ASSERT_TRUE(due);
    // The output stamps messages with this clock, so it has to be set before Advance sends them.
    // Stepping from one due time to the next gives each message its own time without any waiting.
    out.SetNow(*due);
    backend.Advance(*due);
  }
  ASSERT_TRUE(player.IsSongEndPending());
  // Expected times from the file alone: the tempo changes at tick 1770, with
  // the last note of the first half; ticks before it last 400000 / 120
  // microseconds, later ones 800000 / 120.
  auto usAt = [](uint64_t tick) {
    // Tick 1770 is 5900000 microseconds; tick 1800 lies 30 ticks at the slower tempo later, 200000
    // more, so 6100000.
    return tick <= 1770 ? tick * 400000 / 120 : 1770 * 400000 / 120 + (tick - 1770) * 800000 / 120;
  };
  std::vector<PlayedMessage> expected;
  for (int i = 0; i < 60; ++i) expected.push_back({usAt(30 * i), 0x00643C90});
  for (int i = 0; i < 60; ++i) expected.push_back({usAt(1770 + 30 * (i + 1)), 0x00643E90});
  for (int i = 0; i < 80; ++i) expected.push_back({usAt(45 * i), 0x00644091});
  // Both tracks have notes on ticks 0, 90, 180 and so on. The stable sort keeps those of the first
  // track ahead, as they were pushed first, which matches the player's rule for ties.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const PlayedMessage& a, const PlayedMessage& b) { return a.atUs < b.atUs; });
  std::vector<PlayedMessage> played;
  for (const PlayedMessage& p : out.Played())
    if (p.message != kNotesOff) played.push_back(p);
  ASSERT_EQ(played.size(), expected.size());
  for (size_t i = 0; i < played.size(); ++i) {
    // Rounding of the stream's microseconds may differ by one from the
    // closed formula; the order is exact.
    EXPECT_NEAR(double(played[i].atUs), double(expected[i].atUs), 1.0) << i;
    EXPECT_EQ(played[i].message, expected[i].message) << i;
  }
  EXPECT_TRUE(player.FinishEndedSong());
  // Finishing closes the old stream before it opens the new one, so just one is open and none has
  // leaked.
  EXPECT_EQ(backend.GetOpenCount(), 1);
}

// The longest delta a file can hold at the slowest tempo, looped for longer
// than 2^64 microseconds times the time division: every pass still takes its
// time, and the note of each pass plays exactly when the file says.
TEST(MidiStreamPlayerTimingTest, ALoopOfTheLongestDeltasKeepsItsTimeForThousandsOfPasses) {
  RecordingMidiOut out;
  plat::SteppedMidiBackend backend(out);
  MidiStreamPlayer player(&backend, 50);
  // The largest number that four bytes of seven bits can hold; the tempo below is the largest for
  // its three bytes.
  constexpr uint32_t kLongestDelta = 0x0FFFFFFF;
  constexpr uint32_t kSlowestTempo = 0xFFFFFF;
  constexpr uint16_t kDivision = 480;
  SmfTrack track;
  track.Tempo(0, kSlowestTempo).NoteOn(kLongestDelta, 0, 60, 100).End();
  const std::vector<uint8_t> file = MakeSmf(0, kDivision, {track});
  ASSERT_EQ(player.Create(file, file.size()), 1);
  ASSERT_EQ(player.Play(true), 1);
  // Ticks times tempo grow by almost 2^52 a pass, so the sum goes over 64 bits just after pass
  // 4096. 4200 passes go beyond that point, where a wrapped sum would give wrong times.
  constexpr size_t kPasses = 4200;
  std::vector<uint64_t> notes;
  for (int guard = 0; guard < 100000 && notes.size() < kPasses; ++guard) {
    const std::optional<uint64_t> due = backend.NextDue();
    ASSERT_TRUE(due);
    out.SetNow(*due);
    backend.Advance(*due);
    // Only note-ons count; the notes released at the start are not music.
    for (const PlayedMessage& played : out.Played())
      if (played.message != kNotesOff) notes.push_back(played.atUs);
    // The output is emptied after each step, or the notes already taken would be counted again.
    out.Clear();
  }
  ASSERT_GE(notes.size(), kPasses);
  for (size_t pass = 0; pass < kPasses; ++pass) {
    // 128 bits, because this product passes 2^64 itself in the last passes. Only the quotient fits
    // 64 bits again, about 3.9 x 10^16 microseconds at the end. The comparison is exact, with no
    // allowance for rounding that adds up.
    const unsigned __int128 ticks = static_cast<unsigned __int128>(pass + 1) * kLongestDelta;
    ASSERT_EQ(notes[pass], static_cast<uint64_t>(ticks * kSlowestTempo / kDivision)) << "pass " << pass;
  }
  EXPECT_FALSE(player.IsSongEndPending());
}

// A file played by the player through the synthesiser, rendered into a
// buffer in virtual time: sound while the notes are held, then silence.
TEST(MidiStreamPlayerTimingTest, APieceRenderedThroughTheSynthesiserIsNotSilent) {
  plat::FluidSynthOut synth;
  ASSERT_TRUE(synth.IsReady());
  plat::SteppedMidiBackend backend(synth);
  MidiStreamPlayer player(&backend, 50);
  SmfTrack track;
  track.Program(0, 0, 0).Controller(0, 0, 7, 127);
  // Notes start every 480 ticks and are held for 240. The last is released at 3 x 480 + 240 = 1680
  // ticks, which is 1.75 s.
  for (int i = 0; i < 4; ++i) track.NoteOn(i == 0 ? 0 : 240, 0, 60 + 4 * i, 110).NoteOff(240, 0, 60 + 4 * i);
  track.End();
  const std::vector<uint8_t> file = MakeSmf(0, 480, {track});
  ASSERT_EQ(player.Create(file, file.size()), 1);
  ASSERT_EQ(player.Play(false), 1);
  constexpr int kBlock = plat::kAudioRate / 100;  // 10 ms
  // 500 blocks of 10 ms make 5 s; the factor 2 is for the left and right sample of each frame.
  std::vector<float> frames(size_t(kBlock) * 2 * 500);
  for (int block = 0; block < 500; ++block) {
    // Messages due by the start of the block are handed over before it is rendered, so a note may
    // sound up to 10 ms late, which does not matter for the loudness measured here.
    backend.Advance(uint64_t(block) * 10000);
    synth.RenderFloat(&frames[size_t(block) * kBlock * 2], kBlock);
  }
  // Root mean square over a span given in seconds. The position is cut to a whole frame before it
  // is doubled, so a span begins on a left sample.
  auto rms = [&](double fromS, double toS) {
    double sum = 0;
    const size_t from = size_t(fromS * plat::kAudioRate) * 2, to = size_t(toS * plat::kAudioRate) * 2;
    for (size_t i = from; i < to; ++i) sum += double(frames[i]) * frames[i];
    return std::sqrt(sum / double(to - from));
  };
  // Four eighth notes, one after the other: 1.75 s of music at 0.5 s a
  // quarter, then the release dies away.
  EXPECT_GT(rms(0.0, 1.75), 0.01);
  // Measured against the music itself, so the check does not depend on how loud the synthesiser is
  // set. 4.8 s leaves about 3 s for the release to die away.
  EXPECT_LT(rms(4.8, 5.0), rms(0.0, 1.75) / 20);
  EXPECT_TRUE(player.IsSongEndPending());
  EXPECT_EQ(player.GetChannelVolume(0), 100);
}

// ---- Real time: the threaded stream ------------------------------------------

// Streams on their own thread into a recording output.
class ThreadedRecordingBackend final : public plat::MidiBackend {
 public:
  uint32_t Open(std::unique_ptr<plat::MidiStream>& stream, uint32_t, plat::MidiCallback callback,
                uintptr_t instance) override {
    // All streams share the one output, so messages from a reopened stream join those of the
    // earlier one. The backend has to outlive its players, because each stream's thread writes
    // into it.
    stream = std::make_unique<plat::ThreadedMidiStream>(out, callback, instance);
    return plat::MIDI_NOERROR;
  }
  RecordingMidiOut out{true};
};

// 200 notes 10 ticks apart at 5000 microseconds a quarter: 21 ms of music.
std::vector<uint8_t> QuickPiece() {
  SmfTrack track;
  track.Tempo(0, 5000);
  // At this tempo a slice is 480 x 60000 / 5000 = 5760 ticks, longer than the whole piece of 1990.
  // Buffers therefore close on their 85 events, and the stream has to be refilled while it plays.
  for (int i = 0; i < 200; ++i) track.NoteOn(i == 0 ? 0 : 10, 0, i % 100, 100);
  track.End();
  return MakeSmf(0, 480, {track});
}

bool WaitForSongEnd(MidiStreamPlayer& player) {
  // Waits 2500 x 2 ms, so about 5 s at least, before giving up: ample for 21 ms of music, yet a
  // player that never ends fails the test and does not hang it.
  for (int i = 0; i < 2500 && !player.IsSongEndPending(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return player.IsSongEndPending();
}

TEST(MidiStreamPlayerThreadTest, APiecePlaysThroughOnTheStreamThreadAndAgain) {
  ThreadedRecordingBackend backend;
  MidiStreamPlayer player(&backend);
  const std::vector<uint8_t> file = QuickPiece();
  ASSERT_EQ(player.Create(file, file.size()), 1);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    backend.out.Clear();
    ASSERT_EQ(player.Play(false), 1);
    ASSERT_TRUE(WaitForSongEnd(player));
    // Rewinds the piece and opens a new stream, which the next pass needs for its Play.
    ASSERT_TRUE(player.FinishEndedSong());
    const std::vector<uint32_t> messages = backend.out.Messages();
    ASSERT_EQ(messages.size(), 200u);
    // The key sits in the second byte and rises by one from note to note, starting again after 99.
    // A note that is lost, doubled or out of order at a change of buffers shows up at its index.
    for (size_t i = 0; i < messages.size(); ++i)
      EXPECT_EQ(messages[i], 0x00640090u | (uint32_t(i % 100) << 8));
  }
}

TEST(MidiStreamPlayerThreadTest, StopAndPauseFromTheEngineThreadWhileTheStreamRefills) {
  ThreadedRecordingBackend backend;
  const std::vector<uint8_t> file = QuickPiece();
  for (int round = 0; round < 20; ++round) {
    // Each round destroys its player at the end, after Stop has left a new stream open in the even
    // rounds and none in the odd ones, so the destructor meets both.
    MidiStreamPlayer player(&backend);
    ASSERT_EQ(player.Create(file, file.size()), 1);
    ASSERT_EQ(player.Play(true), 1);
    // Sleeps 0 to 3000 microseconds, so that Pause and Stop meet the stream's thread at different
    // points of its work. The piece loops and cannot end by itself before Stop.
    std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 7)));
    if (round % 3 == 0) {
      player.Pause();
      player.Resume();
    }
    // The cycles of 7, 3 and 2 do not line up within 20 rounds, so no round repeats the
    // combination of delay, pause and kind of stop of another.
    ASSERT_EQ(player.Stop(round % 2 == 0), 1);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetState(), MIDI_STATE_NORMAL);
  }
}

}  // namespace
