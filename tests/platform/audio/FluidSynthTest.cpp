// The synthesiser with Debian's General MIDI SoundFont: a short chord played
// through the stream scheduler in virtual time and rendered into a buffer
// must sound while it is held and fall silent after its release; and the
// program's MIDI backend that plays streams into the audio output.
#include "platform/audio/FluidSynthOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/MidiScheduler.h"
#include "platform/audio/SynthMidiBackend.h"
#include "platform/base/Clock.h"
#include "tests/platform/audio/AudioTestData.h"

namespace {

// Root mean square of the interleaved stereo frames [from, to).
double Rms(const std::vector<float>& frames, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from * 2; i < to * 2; ++i) sum += double(frames[i]) * frames[i];
  return std::sqrt(sum / double((to - from) * 2));
}

TEST(FluidSynthTest, AChordRenderedToABufferSoundsWhileHeld) {
  plat::FluidSynthOut synth;
  ASSERT_TRUE(synth.IsReady()) << synth.GetSoundFontPath();
  plat::MidiScheduler scheduler(synth);
  scheduler.SetTimeDivision(480);
  StreamEventWriter piece;
  piece.Add(0, 0x000000C0);  // program 0 (piano) on channel 0
  piece.Add(0, 0x00643C90);  // C, E and G on
  piece.Add(0, 0x00644090);
  piece.Add(0, 0x00644390);
  piece.Add(480, 0x00003C80);  // off after one quarter: 0.5 s
  piece.Add(0, 0x00004080);
  piece.Add(0, 0x00004380);
  plat::MidiHeader header = HeaderOver(piece.bytes);
  scheduler.Queue(&header);

  constexpr int kRate = plat::kAudioRate;
  constexpr int kBlock = kRate / 100;  // 10 ms
  std::vector<float> frames(size_t(kRate) * 3 * 2);
  std::vector<plat::MidiNotice> notices;
  for (int block = 0; block < 300; ++block) {
    const uint64_t nowUs = uint64_t(block) * 10000;
    if (block == 10) scheduler.Restart(nowUs);  // the piece starts at 100 ms
    scheduler.Advance(nowUs, notices);
    synth.RenderFloat(&frames[size_t(block) * kBlock * 2], kBlock);
  }
  const double before = Rms(frames, 0, kRate / 10);
  const double held = Rms(frames, kRate / 10, kRate * 6 / 10);
  const double tail = Rms(frames, kRate * 28 / 10, kRate * 3);
  EXPECT_LT(before, 1e-5);
  EXPECT_GT(held, 0.01) << "the chord is silent";
  EXPECT_LT(tail, held / 20) << "the chord does not end";
  ASSERT_EQ(notices.size(), 1u);  // the buffer came back once played
  EXPECT_EQ(synth.GetActiveVoiceCount(), 0);
}

TEST(FluidSynthTest, NotesOffSilencesHeldNotes) {
  plat::FluidSynthOut synth;
  ASSERT_TRUE(synth.IsReady());
  std::vector<float> frames(4410 * 2);
  synth.ShortMessage(0x00403C90);
  synth.ShortMessage(0x007F4090);
  synth.ShortMessage(0x007F40B0);  // sustain pedal down
  synth.RenderFloat(frames.data(), 4410);
  EXPECT_GT(synth.GetActiveVoiceCount(), 0);
  synth.NotesOff();
  for (int i = 0; i < 300; ++i) synth.RenderFloat(frames.data(), 4410);  // 30 s of release
  EXPECT_EQ(synth.GetActiveVoiceCount(), 0);
  EXPECT_LT(Rms(frames, 0, 4410), 1e-5);
}

TEST(FluidSynthTest, AMissingSoundFontLeavesTheSynthNotReady) {
  plat::FluidSynthOut synth("/nonexistent/none.sf2");
  EXPECT_FALSE(synth.IsReady());
  std::vector<int16_t> frames(64 * 2, 7);
  synth.ShortMessage(0x00643C90);  // harmless
  synth.Render(frames.data(), 64);
}

}  // namespace

namespace {

struct DoneCount {
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  static void Callback(plat::MidiStream*, uint32_t message, uintptr_t instance, uintptr_t, uintptr_t) {
    auto* self = reinterpret_cast<DoneCount*>(instance);
    if (message != plat::MOM_DONE) return;
    std::lock_guard lock(self->mutex);
    ++self->done;
    self->changed.notify_all();
  }
};

// The program's MIDI output: a stream on its own thread into the synthesiser,
// which renders on the audio thread of SDL's dummy driver.
TEST(SynthMidiBackendTest, AStreamPlaysIntoTheAudioOutputWhileItIsOpen) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  plat::SynthMidiBackend backend;
  DoneCount count;
  std::unique_ptr<plat::MidiStream> stream;
  ASSERT_EQ(backend.Open(stream, static_cast<uint32_t>(-1), &DoneCount::Callback,
                         reinterpret_cast<uintptr_t>(&count)),
            plat::MIDI_NOERROR);
  EXPECT_TRUE(plat::IsAudioOutputOpen());
  EXPECT_EQ(backend.GetOpenStreamCount(), 1);
  StreamEventWriter writer;
  writer.Add(0, 0x00643C90);
  writer.Add(10, 0x00644090);
  plat::MidiHeader header = HeaderOver(writer.bytes);
  stream->SetTimeDivision(480);
  stream->PrepareHeader(&header);
  stream->Out(&header);
  stream->Restart();
  {
    std::unique_lock lock(count.mutex);
    ASSERT_TRUE(count.changed.wait_for(lock, std::chrono::seconds(5), [&] { return count.done == 1; }));
  }
  ASSERT_NE(backend.GetSynth(), nullptr);
  EXPECT_GT(backend.GetSynth()->GetActiveVoiceCount(), 0);
  plat::Sleep(50);  // some mixing on the audio thread
  EXPECT_EQ(stream->Close(), plat::MIDI_NOERROR);
  EXPECT_EQ(backend.GetOpenStreamCount(), 0);
  EXPECT_FALSE(plat::IsAudioOutputOpen());
}

TEST(SynthMidiBackendTest, WithoutItsSoundFontNoStreamOpens) {
  plat::SynthMidiBackend backend("/nonexistent/none.sf2");
  std::unique_ptr<plat::MidiStream> stream;
  EXPECT_EQ(backend.Open(stream, static_cast<uint32_t>(-1), nullptr, 0), plat::MIDI_ERR_NODEVICE);
  EXPECT_EQ(stream, nullptr);
  EXPECT_FALSE(plat::IsAudioOutputOpen());
}

}  // namespace
