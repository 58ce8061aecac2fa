// Feeds arbitrary bytes to the MIDI stream player as a Standard MIDI File
// and, when it is accepted, plays it to its end in virtual time (every buffer
// refilled and handed back), then loops it for a while and stops.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/sound/MidiStreamPlayer.h"
#include "platform/audio/SteppedMidiStream.h"
#include "platform/log/DailyLog.h"

namespace {

class NullOut final : public plat::MidiOut {
 public:
  void ShortMessage(uint32_t message) override { sum_ += message; }
  void NotesOff() override {}
  uint32_t sum_ = 0;
};

// Plays until the piece ends or `steps` stream events have passed.
void PlayFor(plat::SteppedMidiBackend& backend, MidiStreamPlayer& player, int steps) {
  for (int i = 0; i < steps && !player.IsSongEndPending(); ++i) {
    const std::optional<uint64_t> due = backend.NextDue();
    if (!due) break;
    backend.Advance(*due);
  }
}

}  // namespace

// The player logs refused files; fuzzing writes no logs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetLogFilesEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NullOut out;
  plat::SteppedMidiBackend backend(out);
  MidiStreamPlayer player(&backend, 0);
  if (!player.Create(std::vector<uint8_t>(data, data + size), size)) return 0;
  player.Play(false);
  PlayFor(backend, player, 20000);
  player.FinishEndedSong();
  player.Play(true);
  PlayFor(backend, player, 2000);
  player.Pause();
  player.Play(false);
  player.Stop(true);
  return 0;
}
