// The skin's sounds, synthesised: short envelopes of sine partials and
// filtered noise for clicks, chimes, knocks, blasts and coins, written as
// 16-bit PCM WAV; and the background music, a small General MIDI tune.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/skin-gen/Inventory.h"

namespace skin {

inline constexpr int kSoundRate = 22050;

// The WAV file of a sound line of the inventory (its recipe and arguments);
// empty for an unknown recipe.
std::vector<uint8_t> SynthesiseSound(const SkinItem& item);
// The probe skin's sound number n: a pure tone of 300 + 25 n Hz for 120 ms,
// so that a test can tell which sound played by its pitch.
std::vector<uint8_t> ProbeSound(int n);
double ProbeSoundHz(int n);
// The background music as a Standard MIDI file (format 1).
std::vector<uint8_t> ComposeTune();

}  // namespace skin
