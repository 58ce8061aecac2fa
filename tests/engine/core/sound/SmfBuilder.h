// Standard MIDI Files written byte by byte from the file format's tables
// (big-endian chunk lengths, variable-length quantities of 7-bit groups), so
// the tests never build their input with the code they test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct SmfTrack {
  std::vector<uint8_t> bytes;

  // A variable-length quantity: the top bit set on every byte but the last.
  SmfTrack& Var(uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
      groups[n++] = value & 0x7F;
      value >>= 7;
    } while (value);
    while (n > 1) bytes.push_back(groups[--n] | 0x80);
    bytes.push_back(groups[0]);
    return *this;
  }
  SmfTrack& Raw(std::initializer_list<uint8_t> raw) {
    bytes.insert(bytes.end(), raw);
    return *this;
  }
  SmfTrack& Event(uint32_t delta, std::initializer_list<uint8_t> raw) { return Var(delta).Raw(raw); }
  SmfTrack& NoteOn(uint32_t delta, int channel, int key, int velocity) {
    return Event(delta, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
  }
  SmfTrack& NoteOff(uint32_t delta, int channel, int key) {
    return Event(delta, {uint8_t(0x80 | channel), uint8_t(key), 0});
  }
  SmfTrack& Controller(uint32_t delta, int channel, int controller, int value) {
    return Event(delta, {uint8_t(0xB0 | channel), uint8_t(controller), uint8_t(value)});
  }
  SmfTrack& Program(uint32_t delta, int channel, int program) {
    return Event(delta, {uint8_t(0xC0 | channel), uint8_t(program)});
  }
  SmfTrack& Tempo(uint32_t delta, uint32_t us) {
    return Event(delta, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }
  SmfTrack& Meta(uint32_t delta, uint8_t type, const std::string& text) {
    Var(delta).Raw({0xFF, type}).Var(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  SmfTrack& SysEx(uint32_t delta, std::initializer_list<uint8_t> body) {
    Var(delta).Raw({0xF0}).Var(static_cast<uint32_t>(body.size()));
    return Raw(body);
  }
  SmfTrack& End(uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }
};

inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
inline void PutBe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

// "MThd", length, format, track count, division, then one "MTrk" chunk per
// track. A header length other than 6 pads the header with zeros.
inline std::vector<uint8_t> MakeSmf(uint16_t format, uint16_t division, const std::vector<SmfTrack>& tracks,
                                    uint32_t headerLength = 6, const char* trackTag = "MTrk") {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
  PutBe32(file, headerLength);
  PutBe16(file, format);
  PutBe16(file, static_cast<uint16_t>(tracks.size()));
  PutBe16(file, division);
  for (uint32_t i = 6; i < headerLength; ++i) file.push_back(0);
  for (const SmfTrack& track : tracks) {
    file.insert(file.end(), trackTag, trackTag + 4);
    PutBe32(file, static_cast<uint32_t>(track.bytes.size()));
    file.insert(file.end(), track.bytes.begin(), track.bytes.end());
  }
  return file;
}
