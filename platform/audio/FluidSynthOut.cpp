/*
 * Drives one FluidSynth instance: packed MIDI messages are decoded into synth calls, and the
 * render methods pull the mixed sound out. Construction goes from settings to synth to SoundFont
 * and may end early; without a synth the other calls do nothing.
 */
#include "platform/audio/FluidSynthOut.h"

#include <fluidsynth.h>
#include <unistd.h>

namespace plat {

namespace {

// Loud enough to sit beside the sampled sounds without clipping full chords.
constexpr double kSynthGain = 0.6;

std::string ChooseSoundFont(const char* path) {
  // A caller's path is taken unchecked; if it cannot be loaded, IsReady turns false.
  if (path) return path;
  if (access(kGeneralMidiSoundFont, R_OK) == 0) return kGeneralMidiSoundFont;
  return kDefaultSoundFont;
}

}  // namespace

FluidSynthOut::FluidSynthOut(const char* soundFontPath, double sampleRate)
    : path_(ChooseSoundFont(soundFontPath)) {
  // Only warnings and errors reach standard error.
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  settings_ = new_fluid_settings();
  if (!settings_) return;
  fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
  fluid_settings_setnum(settings_, "synth.gain", kSynthGain);
  // Messages and rendering arrive on different threads, so the synth must do its own locking.
  fluid_settings_setint(settings_, "synth.threadsafe-api", 1);
  synth_ = new_fluid_synth(settings_);
  if (!synth_) return;
  soundFont_ = fluid_synth_sfload(synth_, path_.c_str(), 1);
  if (soundFont_ == FLUID_FAILED) soundFont_ = -1;
}

FluidSynthOut::~FluidSynthOut() {
  // The synth goes first because it was built on the settings.
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

void FluidSynthOut::ShortMessage(uint32_t message) {
  if (!synth_) return;
  // For example, 0x00643C90 is a note-on for channel 0, key 60, velocity 100.
  const int status = message & 0xFF;
  const int channel = status & 0x0F;
  const int data1 = (message >> 8) & 0x7F;
  const int data2 = (message >> 16) & 0x7F;
  switch (status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth_, channel, data1);
      break;
    case 0x90:
      // A note-on of velocity 0 is a note-off.
      if (data2 == 0)
        fluid_synth_noteoff(synth_, channel, data1);
      else
        fluid_synth_noteon(synth_, channel, data1, data2);
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth_, channel, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth_, channel, data1, data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth_, channel, data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth_, channel, data1);
      break;
    case 0xE0:
      // Two 7-bit halves, low one first, make a 14-bit bend: 0 and 64 give 8192, the centre.
      fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
      break;
    default:
      break;  // no status byte, or a system message
  }
}

void FluidSynthOut::NotesOff() {
  if (!synth_) return;
  // A held sustain pedal would keep notes ringing after their note-off, so it is lifted first on
  // every channel.
  for (int channel = 0; channel < 16; ++channel) fluid_synth_cc(synth_, channel, 64, 0);  // sustain off
  fluid_synth_all_notes_off(synth_, -1);
}

void FluidSynthOut::Render(int16_t* frames, int frameCount) {
  // Both sides write into one buffer, left from index 0 and right from index 1, each in steps of
  // 2.
  if (synth_) fluid_synth_write_s16(synth_, frameCount, frames, 0, 2, frames, 1, 2);
}

void FluidSynthOut::RenderFloat(float* frames, int frameCount) {
  if (synth_) fluid_synth_write_float(synth_, frameCount, frames, 0, 2, frames, 1, 2);
}

int FluidSynthOut::GetActiveVoiceCount() const {
  return synth_ ? fluid_synth_get_active_voice_count(synth_) : 0;
}

}  // namespace plat
