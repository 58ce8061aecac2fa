/*
 * Builds sounds by adding tones, noise bursts and thumps into one float buffer of fixed length,
 * then scales, fades and packs it as a WAV file. The recipe name picks the layers, and the item's
 * length, frequency and notes shape them. Layers add to what the buffer holds, so they may
 * overlap, but the noise source carries its state between calls: reordering the calls that draw
 * from it changes the sound. The tune takes another path: four lists of timed events are filled
 * separately, then joined behind a MIDI header.
 */
#include "tools/skin-gen/Audio.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/image/NameHash.h"
#include "tools/skin-gen/Encode.h"

namespace skin {

namespace {

constexpr double kTau = 2 * M_PI;

// Equal temperament around note 69 at 440 Hz: twelve notes up doubles the pitch, so 81 gives 880
// Hz and 57 gives 220 Hz.
double MidiHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A small deterministic noise source, seeded per sound.
struct Lcg {
  uint32_t state;
  float Next() {
    // The state wraps modulo 2^32, which leaves its lowest bits with very short cycles. Bits 8 to
    // 23 are used instead, mapped to the range from -1 up to but not including 1.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>((state >> 8) & 0xFFFF) / 32768.0f - 1.0f;
  }
};

// Splits a comma-separated list such as "60,64,67" into numbers. The last field has no comma, so
// find's npos is cut to the list's size and the next start lies past the end. An empty list gives
// no notes; a field without a number makes stoi throw.
std::vector<int> Notes(const SkinItem& item) {
  std::vector<int> notes;
  std::string list = item.TextArg("notes");
  for (size_t start = 0; start < list.size();) {
    size_t end = std::min(list.find(',', start), list.size());
    notes.push_back(std::stoi(list.substr(start, end - start)));
    start = end + 1;
  }
  return notes;
}

struct Track {
  std::vector<float> s;
  // The length is fixed here, 4410 samples for 200 ms, and whatever would ring on past it is cut
  // off.
  explicit Track(double ms) : s(static_cast<size_t>(ms * kSoundRate / 1000.0), 0.0f) {}
  size_t Index(double t) const { return static_cast<size_t>(t * kSoundRate); }
  // A tone of decaying sine partials {ratio, level} starting at t0 seconds.
  void Tone(double t0, double hz, double decay, std::initializer_list<std::pair<double, double>> partials,
            double level, double attack = 0.004) {
    for (size_t i = Index(t0); i < s.size(); ++i) {
      double t = static_cast<double>(i) / kSoundRate - t0;
      double env = std::min(1.0, t / attack) * std::exp(-t / decay);
      // The envelope is also tiny while the attack begins (zero at t = 0), so the loop may stop
      // early only once the attack is over.
      if (env < 1e-4 && t > attack) break;
      double v = 0;
      for (auto [ratio, amp] : partials) v += amp * std::sin(kTau * hz * ratio * t);
      s[i] += static_cast<float>(level * env * v);
    }
  }
  // Noise through a one-pole low-pass whose cutoff falls from c0 to c1.
  void Noise(double t0, double length, double decay, double c0, double c1, double level, Lcg& rng) {
    double y = 0;
    size_t end = std::min(s.size(), Index(t0 + length));
    for (size_t i = Index(t0); i < end; ++i) {
      double t = static_cast<double>(i) / kSoundRate - t0;
      double cutoff = c0 + (c1 - c0) * std::min(1.0, t / length);
      // The filter's step for this cutoff: 2000 Hz at 22050 samples a second gives about 0.43, so
      // y moves 43% of the way to each new noise value. A lower cutoff gives a smaller step and a
      // duller sound.
      double a = 1 - std::exp(-kTau * cutoff / kSoundRate);
      y += a * (rng.Next() - y);
      double env = std::min(1.0, t / 0.002) * std::exp(-t / decay);
      s[i] += static_cast<float>(level * env * y);
    }
  }
  // A thump: a sine whose pitch falls from hz to hz/2.
  void Thump(double t0, double hz, double decay, double level) {
    double phase = 0;
    for (size_t i = Index(t0); i < s.size(); ++i) {
      double t = static_cast<double>(i) / kSoundRate - t0;
      double env = std::exp(-t / decay);
      if (env < 1e-4) break;
      // The phase is summed sample by sample because the pitch keeps changing; multiplying the
      // current pitch by t would bend it wrongly. The factor runs from 1 towards 0.5.
      phase += kTau * hz * (0.5 + 0.5 * std::exp(-t / (decay * 0.6))) / kSoundRate;
      s[i] += static_cast<float>(level * env * std::sin(phase));
    }
  }
  // Scales the loudest sample to 0.8, so the levels in the recipes only balance layers against
  // each other and do not set the final loudness. Silence is left alone, as its peak of 0 cannot
  // be divided by. This changes the buffer, so it comes after all mixing.
  std::vector<uint8_t> Wav() {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    if (peak > 0)
      for (float& v : s) v *= 0.8f / peak;
    // A short fade at the end so that no sound stops with a click.
    size_t fade = std::min<size_t>(s.size(), kSoundRate / 200);
    // Runs backwards from the end: the last sample is multiplied by 0, and the gain rises over 110
    // samples, about 5 ms.
    for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / fade;
    return EncodeWav(s, kSoundRate);
  }
};

const std::initializer_list<std::pair<double, double>> kBellish = {{1, 1}, {2, 0.3}, {3, 0.12}};
const std::initializer_list<std::pair<double, double>> kBell = {{1, 1}, {2.76, 0.35}, {5.4, 0.15}};
const std::initializer_list<std::pair<double, double>> kBrass = {{1, 1},    {2, 0.5},  {3, 0.33},
                                                                 {4, 0.22}, {5, 0.15}, {6, 0.1}};

}  // namespace

std::vector<uint8_t> SynthesiseSound(const SkinItem& item) {
  const std::string& r = item.recipe;
  double ms = item.IntArg("ms", 200);
  double f = item.IntArg("f", 1000);
  Track tr(ms);
  // The seed comes from the item's title, so the same item repeats the same noise on each run.
  Lcg rng{MakeResourceKey(item.titleGbk.c_str()).h31 | 1u};
  std::vector<int> notes = Notes(item);
  double sec = ms / 1000.0;
  if (r == "tick") {
    tr.Tone(0, f, sec / 5, {{1, 1}, {2.02, 0.2}}, 0.8, 0.001);
  } else if (r == "click") {
    tr.Tone(0, f, sec / 6, {{1, 1}, {1.5, 0.3}}, 0.6, 0.001);
    tr.Noise(0, sec, sec / 8, 6000, 2000, 0.6, rng);
  } else if (r == "chime" || r == "bell") {
    // The extra 1.5 steps leave the last note room to ring: three notes in 900 ms start at 0, 200
    // and 400 ms, with 500 ms left after the last start. Without notes the result is silence of
    // the full length.
    double step = sec / (notes.size() + 1.5);
    for (size_t i = 0; i < notes.size(); ++i)
      tr.Tone(i * step, MidiHz(notes[i]), r == "bell" ? sec / 3 : sec / 4, r == "bell" ? kBell : kBellish,
              0.6);
  } else if (r == "glide") {
    double f2 = item.IntArg("f2", 1500), phase = 0;
    for (size_t i = 0; i < tr.s.size(); ++i) {
      double t = static_cast<double>(i) / kSoundRate, u = t / sec;
      // The pitch moves from f to f2 along a quarter sine, fast at first and settling at the end,
      // with a vibrato of 12 Hz either way six times a second.
      double hz = f + (f2 - f) * std::sin(u * M_PI / 2) + 12 * std::sin(kTau * 6 * t);
      phase += kTau * hz / kSoundRate;
      double env = std::sin(std::min(1.0, u) * M_PI);
      tr.s[i] += static_cast<float>(0.7 * env * (std::sin(phase) + 0.2 * std::sin(2 * phase)));
    }
  } else if (r == "gong") {
    // The partials at 1 and 1.01 lie so close that they beat: at f = 200 they are 2 Hz apart and
    // swell twice a second.
    tr.Tone(0, f, sec / 2.5, {{1, 1}, {1.5, 0.5}, {2.1, 0.4}, {2.9, 0.25}, {1.01, 0.6}}, 0.7, 0.01);
    tr.Noise(0, 0.05, 0.02, 3000, 800, 0.3, rng);
  } else if (r == "fanfare" || r == "stab") {
    bool stab = r == "stab";
    // A stab leaves half a step after its last note starts plus the step itself, so it ends sooner
    // than a fanfare, whose last note also decays more slowly than the others.
    double step = sec / (notes.size() + (stab ? 0.5 : 1.5));
    for (size_t i = 0; i < notes.size(); ++i) {
      bool last = i + 1 == notes.size();
      tr.Tone(i * step, MidiHz(notes[i]), stab ? step / 3 : last ? sec / 3 : step / 1.5, kBrass, 0.4, 0.015);
    }
  } else if (r == "tap") {
    tr.Noise(0, sec, sec / 6, f * 2, f, 0.8, rng);
    tr.Tone(0, f, sec / 8, {{1, 1}}, 0.3, 0.001);
  } else if (r == "swish") {
    // Three bursts, each half the sound long and starting a quarter apart, so neighbours overlap
    // and the last one ends with the buffer.
    for (int i = 0; i < 3; ++i) tr.Noise(i * sec / 4, sec / 2, sec / 6, 7000, 1500, 0.6, rng);
  } else if (r == "knock") {
    for (int i = 0; i < 2; ++i) {
      tr.Thump(i * sec / 2.2, f, 0.05, 0.9);
      tr.Noise(i * sec / 2.2, 0.03, 0.01, 2500, 600, 0.4, rng);
    }
  } else if (r == "slap") {
    tr.Noise(0, sec, sec / 5, 5000, 1200, 0.9, rng);
    tr.Thump(0, f, sec / 4, 0.5);
  } else if (r == "boom") {
    int power = item.IntArg("power", 1);
    double start = 0;
    if (!notes.empty()) {  // a short fanfare before the blast
      double step = 0.09;
      for (size_t i = 0; i < notes.size(); ++i) tr.Tone(i * step, MidiHz(notes[i]), 0.08, kBrass, 0.3, 0.01);
      // The blast waits for 90 ms per note, 270 ms for three. If ms is no longer than that, the
      // blast falls outside the buffer and adds nothing.
      start = step * notes.size();
    }
    // More power opens the noise and lowers the thump: power 3 starts at a 2400 Hz cutoff and 52
    // Hz, and also gets the long low rumble below.
    tr.Noise(start, sec - start, (sec - start) / 3.5, 1200 + 400 * power, 120, 1.0, rng);
    tr.Thump(start, 70 - 6 * power, (sec - start) / 3, 0.9);
    if (power >= 3) tr.Noise(start + 0.05, sec - start - 0.05, (sec - start) / 2, 300, 60, 0.5, rng);
  } else if (r == "coins") {
    int count = static_cast<int>(sec * 22);
    for (int i = 0; i < count; ++i) {
      // Noise values are remapped from -1..1 to 0..1. Starts stay in the first three quarters so
      // that late coins can still ring; 500 ms gives 11 coins.
      double t0 = (rng.Next() * 0.5 + 0.5) * sec * 0.75;
      double hz = 2500 + (rng.Next() * 0.5 + 0.5) * 2500;
      tr.Tone(t0, hz, 0.05, {{1, 1}, {1.48, 0.4}}, 0.25, 0.001);
    }
  } else if (r == "flick") {
    tr.Noise(0, sec, sec / 4, 8000, 3000, 0.8, rng);
  } else {
    return {};
  }
  return tr.Wav();
}

// Neighbouring numbers differ by 25 Hz: 0 gives 300 Hz and 4 gives 400 Hz. At n = 429 the pitch
// reaches half the sample rate, so numbers must stay below that to remain distinct.
double ProbeSoundHz(int n) {
  return 300.0 + 25.0 * n;
}

std::vector<uint8_t> ProbeSound(int n) {
  std::vector<float> s(static_cast<size_t>(kSoundRate * 0.12));
  double hz = ProbeSoundHz(n);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.5 * std::sin(kTau * hz * i / kSoundRate));
  return EncodeWav(s, kSoundRate);
}

namespace {

// Collects one track's events. Waits add up in pending and are written in front of the next event,
// since MIDI stores times as gaps between events.
struct MidiTrack {
  std::vector<uint8_t> bytes;
  uint32_t pending = 0;  // ticks since the last event
  void Delta() {
    uint32_t v = pending;
    uint8_t buf[5];
    int n = 0;
    // Splits the wait into groups of 7 bits, lowest first, then writes them in reverse. Every byte
    // but the last written has its top bit set: 480 becomes 0x83 0x60. Five bytes hold any 32-bit
    // value.
    buf[n++] = v & 0x7f;
    while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7f));
    while (n) bytes.push_back(buf[--n]);
    pending = 0;
  }
  void Event(std::initializer_list<uint8_t> data) {
    Delta();
    bytes.insert(bytes.end(), data);
  }
  void Wait(uint32_t ticks) { pending += ticks; }
  void End() { Event({0xff, 0x2f, 0x00}); }
};

// MIDI chunk lengths are stored high byte first, unlike the numbers in a WAV file.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> ComposeTune() {
  constexpr uint32_t kQuarter = 480, kEighth = kQuarter / 2, kBar = kQuarter * 4;
  // A pentatonic tune in G: {note, eighths}; note 0 is a rest.
  const std::pair<int, int> melody[] = {
      {67, 2}, {69, 2}, {71, 2}, {74, 2}, {76, 3}, {74, 1}, {71, 4}, {69, 2}, {71, 2}, {67, 2}, {64, 2},
      {62, 6}, {0, 2},  {67, 2}, {71, 2}, {74, 3}, {76, 1}, {79, 4}, {76, 2}, {74, 2}, {71, 2}, {74, 2},
      {69, 2}, {71, 2}, {67, 6}, {0, 2},  {76, 2}, {79, 2}, {76, 2}, {74, 2}, {71, 3}, {69, 1}, {67, 4},
      {69, 2}, {71, 2}, {74, 2}, {76, 2}, {74, 6}, {0, 2},  {79, 3}, {76, 1}, {74, 2}, {71, 2}, {69, 2},
      {67, 2}, {64, 4}, {62, 2}, {64, 2}, {67, 2}, {69, 2}, {67, 8}};
  // One chord a bar, three notes each.
  const int G[3] = {55, 59, 62}, C[3] = {52, 55, 60}, Am[3] = {57, 60, 64}, D[3] = {54, 57, 62},
            Em[3] = {52, 55, 59};
  // One entry per bar. The melody adds up to 128 eighths, also 16 bars, so a change to either must
  // keep the parts equally long.
  const int* chords[16] = {G, Em, C, D, G, Em, Am, G, Em, G, C, D, Em, Am, D, G};

  MidiTrack tempo, lead, harp, pad;
  tempo.Event({0xff, 0x51, 0x03, 0x0A, 0xE6, 0x2E});  // 714286 us a quarter: 84 a minute
  // Time signature 4/4: the denominator is stored as a power of two, here 2.
  tempo.Event({0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
  tempo.Wait(kBar * 16);
  tempo.End();

  lead.Event({0xC0, 73});  // flute
  lead.Event({0xB0, 7, 100});
  lead.Event({0xB0, 91, 50});
  for (auto [note, eighths] : melody) {
    if (note == 0) {
      lead.Wait(eighths * kEighth);
      continue;
    }
    lead.Event({0x90, static_cast<uint8_t>(note), 84});
    // The note is released 20 ticks early and the rest waited afterwards, so two eighths take 460
    // + 20 = 480 ticks. Repeated notes stay separate and the beat does not drift.
    lead.Wait(eighths * kEighth - 20);
    lead.Event({0x80, static_cast<uint8_t>(note), 0});
    lead.Wait(20);
  }
  lead.End();

  harp.Event({0xC1, 24});  // nylon guitar
  harp.Event({0xB1, 7, 80});
  harp.Event({0xB1, 91, 40});
  for (const int* chord : chords) {
    // Eight eighths fill the bar, the first an octave below the chord's lowest note: G plays 43,
    // 59, 62, 59, 55, 59, 62, 59.
    const int pattern[8] = {chord[0] - 12, chord[1], chord[2], chord[1],
                            chord[0],      chord[1], chord[2], chord[1]};
    for (int n : pattern) {
      harp.Event({0x91, static_cast<uint8_t>(n), 58});
      harp.Wait(kEighth - 10);
      harp.Event({0x81, static_cast<uint8_t>(n), 0});
      harp.Wait(10);
    }
  }
  harp.End();

  pad.Event({0xC2, 48});  // strings
  pad.Event({0xB2, 7, 70});
  pad.Event({0xB2, 91, 70});
  for (const int* chord : chords) {
    // No wait lies between these events, so the three notes start together; the same holds for
    // their release.
    for (int i = 0; i < 3; ++i) pad.Event({0x92, static_cast<uint8_t>(chord[i] - 12), 40});
    pad.Wait(kBar - 30);
    for (int i = 0; i < 3; ++i) pad.Event({0x82, static_cast<uint8_t>(chord[i] - 12), 0});
    pad.Wait(30);
  }
  pad.End();

  // Header of length 6, format 1, four tracks, then the ticks per quarter. The track count must
  // match the loop below, and the tempo track goes first, as format 1 expects.
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4};
  out.push_back(static_cast<uint8_t>(kQuarter >> 8));
  out.push_back(static_cast<uint8_t>(kQuarter & 0xff));
  for (MidiTrack* t : {&tempo, &lead, &harp, &pad}) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBE32(out, static_cast<uint32_t>(t->bytes.size()));
    out.insert(out.end(), t->bytes.begin(), t->bytes.end());
  }
  return out;
}

}  // namespace skin
