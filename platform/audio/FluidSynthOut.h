// A General MIDI synthesiser: FluidSynth with the SoundFont Debian ships
// (timgm6mb-soundfont). Channel messages go in from the MIDI stream's thread;
// sound comes out from the audio thread (or from a caller that renders into a
// buffer of its own). FluidSynth serialises the two.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/MidiStream.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace plat {

inline constexpr const char* kGeneralMidiSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// The system's choice of General MIDI SoundFont, when the one above is missing.
inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

class FluidSynthOut final : public MidiOut, public AudioSource {
 public:
  // Loads the SoundFont (the General MIDI one when null); check IsReady.
  explicit FluidSynthOut(const char* soundFontPath = nullptr, double sampleRate = kAudioRate);
  ~FluidSynthOut() override;
  FluidSynthOut(const FluidSynthOut&) = delete;
  FluidSynthOut& operator=(const FluidSynthOut&) = delete;

  bool IsReady() const { return synth_ && soundFont_ >= 0; }
  const std::string& GetSoundFontPath() const { return path_; }

  void ShortMessage(uint32_t message) override;
  void NotesOff() override;
  // Interleaved stereo frames.
  void Render(int16_t* frames, int frameCount) override;
  void RenderFloat(float* frames, int frameCount);
  // Voices sounding now.
  int GetActiveVoiceCount() const;

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int soundFont_ = -1;
  std::string path_;
};

}  // namespace plat
