// Sound data the audio tests build themselves: a mono 16-bit WAV of a sine
// with its 44-byte header written out field by field, and a recorder of
// channel messages that notes when each one was played.
#pragma once

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/MidiStream.h"

inline void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLe16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// RIFF "WAVE" with a "fmt " chunk (PCM, 1 channel, 44100 Hz, 16 bits) and a
// "data" chunk of `ms` milliseconds of a 440 Hz sine.
inline std::vector<uint8_t> MakeSineWav(int ms, int rate = 44100) {
  const uint32_t samples = static_cast<uint32_t>(int64_t{rate} * ms / 1000);
  std::vector<uint8_t> wav(44 + samples * 2);
  std::memcpy(&wav[0], "RIFF", 4);
  PutLe32(wav, 4, 36 + samples * 2);
  std::memcpy(&wav[8], "WAVEfmt ", 8);
  PutLe32(wav, 16, 16);
  PutLe16(wav, 20, 1);  // PCM
  PutLe16(wav, 22, 1);  // mono
  PutLe32(wav, 24, static_cast<uint32_t>(rate));
  PutLe32(wav, 28, static_cast<uint32_t>(rate * 2));
  PutLe16(wav, 32, 2);
  PutLe16(wav, 34, 16);
  std::memcpy(&wav[36], "data", 4);
  PutLe32(wav, 40, samples * 2);
  for (uint32_t i = 0; i < samples; ++i)
    PutLe16(wav, 44 + 2 * i,
            static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
  return wav;
}

// Writes 12-byte stream events into a buffer the test owns.
struct StreamEventWriter {
  std::vector<uint8_t> bytes;
  void Add(uint32_t delta, uint32_t word, uint32_t streamId = 0) {
    const size_t at = bytes.size();
    bytes.resize(at + 12);
    PutLe32(bytes, at, delta);
    PutLe32(bytes, at + 4, streamId);
    PutLe32(bytes, at + 8, word);
  }
};

// A header over a StreamEventWriter's bytes (which must stay put).
inline plat::MidiHeader HeaderOver(std::vector<uint8_t>& bytes) {
  plat::MidiHeader header;
  header.data = bytes.data();
  header.bufferLength = static_cast<uint32_t>(bytes.size());
  header.bytesRecorded = static_cast<uint32_t>(bytes.size());
  return header;
}

// What a MidiOut was told, with the time it was told: the virtual time the
// test sets, or the steady clock's when `realTime`.
struct PlayedMessage {
  uint64_t atUs = 0;
  uint32_t message = 0;  // kNotesOff for NotesOff
  bool operator==(const PlayedMessage&) const = default;
};
inline constexpr uint32_t kNotesOff = 0xFFFFFFFF;

class RecordingMidiOut final : public plat::MidiOut {
 public:
  explicit RecordingMidiOut(bool realTime = false) : realTime_(realTime) {}
  void ShortMessage(uint32_t message) override { Add(message); }
  void NotesOff() override { Add(kNotesOff); }

  void SetNow(uint64_t us) { now_ = us; }
  static uint64_t SteadyUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
  }
  std::vector<PlayedMessage> Played() {
    std::lock_guard lock(mutex_);
    return played_;
  }
  // The channel messages only, without times.
  std::vector<uint32_t> Messages() {
    std::vector<uint32_t> out;
    for (const PlayedMessage& p : Played())
      if (p.message != kNotesOff) out.push_back(p.message);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    played_.clear();
  }

 private:
  void Add(uint32_t message) {
    std::lock_guard lock(mutex_);
    played_.push_back({realTime_ ? SteadyUs() : now_.load(), message});
  }
  const bool realTime_;
  std::atomic<uint64_t> now_{0};
  std::mutex mutex_;
  std::vector<PlayedMessage> played_;
};
