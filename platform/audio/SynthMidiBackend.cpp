/*
 * Hands out MIDI streams that share one synthesiser and one hold on the audio output. Open loads
 * the synthesiser if needed, and the first open stream acquires the output and installs the
 * synthesiser as its music source. Each stream forwards its calls to a ThreadedMidiStream and
 * reports its close through Released, which undoes that setup when the last one closes.
 */
#include "platform/audio/SynthMidiBackend.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/ThreadedMidiStream.h"

namespace plat {

// A threaded stream that gives its hold on the output back when it closes.
class SynthMidiBackend::Stream final : public MidiStream {
 public:
  Stream(SynthMidiBackend& owner, MidiOut& out, MidiCallback callback, uintptr_t instance)
      : owner_(owner), inner_(out, callback, instance) {}
  ~Stream() override { Close(); }

  uint32_t SetTimeDivision(uint32_t division) override { return inner_.SetTimeDivision(division); }
  uint32_t PrepareHeader(MidiHeader* header) override { return inner_.PrepareHeader(header); }
  uint32_t UnprepareHeader(MidiHeader* header) override { return inner_.UnprepareHeader(header); }
  uint32_t Out(MidiHeader* header) override { return inner_.Out(header); }
  uint32_t Restart() override { return inner_.Restart(); }
  uint32_t Pause() override { return inner_.Pause(); }
  uint32_t Stop() override { return inner_.Stop(); }
  uint32_t Reset() override { return inner_.Reset(); }
  uint32_t Close() override {
    const uint32_t result = inner_.Close();
    // Close runs again from the destructor, and released_ keeps that second run from lowering the
    // stream count twice.
    if (result == MIDI_NOERROR && !released_) {
      released_ = true;
      owner_.Released();
    }
    return result;
  }

 private:
  SynthMidiBackend& owner_;
  ThreadedMidiStream inner_;
  bool released_ = false;
};

// Only the pointer is kept, so the string must stay valid for as long as Open may still load the
// SoundFont.
SynthMidiBackend::SynthMidiBackend(const char* soundFontPath) : soundFontPath_(soundFontPath) {}

SynthMidiBackend::~SynthMidiBackend() {
  std::lock_guard lock(mutex_);
  if (openStreams_ > 0) {
    SetMusicSource(nullptr);
    ReleaseAudioOutput();
  }
}

uint32_t SynthMidiBackend::Open(std::unique_ptr<MidiStream>& stream, uint32_t /*deviceId*/,
                                MidiCallback callback, uintptr_t instance) {
  {
    std::lock_guard lock(mutex_);
    if (!synth_) synth_ = std::make_unique<FluidSynthOut>(soundFontPath_);
    if (!synth_->IsReady()) {
      // A synthesiser that failed to load is discarded, so the next Open tries again.
      synth_.reset();
      return MIDI_ERR_NODEVICE;
    }
    if (openStreams_ == 0) {
      // On failure the count stays 0 and the loaded synthesiser is kept for a later attempt.
      if (!AcquireAudioOutput()) return MIDI_ERR_NODEVICE;
      SetMusicSource(synth_.get());
    }
    ++openStreams_;
  }
  stream = std::make_unique<Stream>(*this, *synth_, callback, instance);
  return MIDI_NOERROR;
}

int SynthMidiBackend::GetOpenStreamCount() {
  std::lock_guard lock(mutex_);
  return openStreams_;
}

// The backend keeps ownership; the result is null until a load has succeeded.
FluidSynthOut* SynthMidiBackend::GetSynth() {
  std::lock_guard lock(mutex_);
  return synth_.get();
}

void SynthMidiBackend::Released() {
  std::lock_guard lock(mutex_);
  // With two streams open, the first close only lowers the count to 1; the second reaches 0 and
  // goes on to detach the source before releasing the output.
  if (--openStreams_ > 0) return;
  SetMusicSource(nullptr);
  ReleaseAudioOutput();
}

}  // namespace plat
