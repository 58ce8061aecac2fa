// The MIDI path: parse, merge and stream a 100 KB two-track file with the
// stream player (goal: under 5 ms), beside a plain loop over the same bytes;
// and the synthesiser's speed on the music loop, played through the player
// and rendered into a buffer, as a multiple of real time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/sound/MidiStreamPlayer.h"
#include "platform/audio/FluidSynthOut.h"
#include "platform/audio/SteppedMidiStream.h"
#include "tests/engine/core/sound/SmfBuilder.h"

namespace {

class CountingOut final : public plat::MidiOut {
 public:
  void ShortMessage(uint32_t message) override { sum += message; }
  void NotesOff() override {}
  uint64_t sum = 0;
};

// A melody with tempo changes and a track of chords, running status
// throughout, until the file is about `bytes` long.
std::vector<uint8_t> TwoTrackPiece(size_t bytes) {
  SmfTrack melody, chords;
  melody.Tempo(0, 500000).Program(0, 0, 0);
  chords.Program(0, 1, 48).Controller(0, 1, 7, 100);
  for (int bar = 0; melody.bytes.size() + chords.bytes.size() + 40 < bytes; ++bar) {
    if (bar % 16 == 0) melody.Tempo(0, 400000 + 10000 * (bar % 7));
    for (int step = 0; step < 8; ++step) {
      const uint8_t key = uint8_t(60 + (bar * 5 + step * 3) % 24);
      melody.NoteOn(0, 0, key, 90);
      melody.Var(60).Raw({key, 0});  // running status, velocity 0: off
    }
    const uint8_t root = uint8_t(48 + bar % 12);
    chords.NoteOn(0, 1, root, 70).Var(0).Raw({uint8_t(root + 4), 70}).Var(0).Raw({uint8_t(root + 7), 70});
    chords.Var(480).Raw({root, 0}).Var(0).Raw({uint8_t(root + 4), 0}).Var(0).Raw({uint8_t(root + 7), 0});
  }
  melody.End();
  chords.End();
  return MakeSmf(1, 120, {melody, chords});
}

const std::vector<uint8_t>& Piece() {
  static const std::vector<uint8_t> piece = TwoTrackPiece(100 * 1024);
  return piece;
}

// Create (the whole file checked), then every buffer filled and played at
// once in virtual time.
void BM_ParseAndMerge_Player(benchmark::State& state) {
  const std::vector<uint8_t>& file = Piece();
  CountingOut out;
  for (auto _ : state) {
    plat::SteppedMidiBackend backend(out);
    MidiStreamPlayer player(&backend, 0);
    if (!player.Create(file, file.size())) state.SkipWithError("file refused");
    player.Play(false);
    backend.Advance(uint64_t{1} << 62);
    if (!player.IsSongEndPending()) state.SkipWithError("piece did not end");
  }
  benchmark::DoNotOptimize(out.sum);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// The floor: one pass over the bytes.
void BM_ParseAndMerge_PlainLoop(benchmark::State& state) {
  const std::vector<uint8_t>& file = Piece();
  for (auto _ : state) {
    uint64_t sum = std::accumulate(file.begin(), file.end(), uint64_t{0});
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// The music loop through the player into the synthesiser, 512 frames a
// block: the counter is seconds of music per second of work.
void BM_SynthRealTime(benchmark::State& state) {
  plat::FluidSynthOut synth;
  if (!synth.IsReady()) {
    state.SkipWithError("no SoundFont");
    return;
  }
  const std::vector<uint8_t> file = TwoTrackPiece(8 * 1024);
  plat::SteppedMidiBackend backend(synth);
  MidiStreamPlayer player(&backend, 0);
  player.Create(file, file.size());
  player.Play(true);
  constexpr int kBlock = 512;
  std::vector<float> frames(kBlock * 2);
  uint64_t rendered = 0;
  for (auto _ : state) {
    for (int i = 0; i < 86; ++i) {  // about one second
      backend.Advance(rendered * 1000000 / plat::kAudioRate);
      synth.RenderFloat(frames.data(), kBlock);
      rendered += kBlock;
    }
    benchmark::DoNotOptimize(frames.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(
      double(state.iterations()) * 86 * kBlock / plat::kAudioRate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ParseAndMerge_Player)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndMerge_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthRealTime)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::InitializeWithRepetitions(argc, argv, 5);
  return bench::RunWithMedians([](const bench::MedianReporter& reporter) {
    const double ours = reporter.RealTime("BM_ParseAndMerge_Player");
    const double plain = reporter.RealTime("BM_ParseAndMerge_PlainLoop");
    std::printf(
        "\nMIDI file of %zu bytes: player %.3f ms (goal under 5 ms), plain loop %.4f ms, ratio %.1f\n",
        Piece().size(), ours, plain, bench::Ratio(ours, plain));
    std::printf("synthesiser on the music loop: %.1f x real time\n",
                reporter.Counter("BM_SynthRealTime", "x_realtime"));
  });
}
