// The program's MIDI output: streams that play on their own thread into one
// FluidSynth synthesiser, which renders as the music beneath the sampled
// sounds of the audio output. The synthesiser and its SoundFont load with the
// first stream and stay for the next; the audio output is held while a
// stream is open.
#pragma once

#include <memory>
#include <mutex>

#include "platform/audio/FluidSynthOut.h"
#include "platform/audio/MidiStream.h"

namespace plat {

class SynthMidiBackend final : public MidiBackend {
 public:
  // The SoundFont to load (the General MIDI one when null).
  explicit SynthMidiBackend(const char* soundFontPath = nullptr);
  ~SynthMidiBackend() override;

  // MIDI_ERR_NODEVICE when the SoundFont cannot be loaded or no audio output
  // can be opened.
  uint32_t Open(std::unique_ptr<MidiStream>& stream, uint32_t deviceId, MidiCallback callback,
                uintptr_t instance) override;
  int GetOpenStreamCount();
  // The synthesiser, once a stream has loaded it.
  FluidSynthOut* GetSynth();

 private:
  class Stream;
  void Released();

  std::mutex mutex_;
  const char* soundFontPath_;
  std::unique_ptr<FluidSynthOut> synth_;
  int openStreams_ = 0;
};

}  // namespace plat
