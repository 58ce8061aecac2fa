// A MIDI backend whose streams play only when told: Advance(now) plays what is
// due by `now` (virtual microseconds) into a MidiOut and calls the streams'
// callbacks on the caller's thread. Tests and the benchmark drive a player
// through it in virtual time, with a recording output or the synthesiser.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/MidiScheduler.h"
#include "platform/audio/MidiStream.h"

namespace plat {

class SteppedMidiBackend final : public MidiBackend {
 public:
  // `out` must outlive the backend's streams.
  explicit SteppedMidiBackend(MidiOut& out) : out_(out) {}
  ~SteppedMidiBackend() override;

  uint32_t Open(std::unique_ptr<MidiStream>& stream, uint32_t deviceId, MidiCallback callback,
                uintptr_t instance) override;

  // Virtual time, which only moves forward.
  void Advance(uint64_t nowUs);
  uint64_t GetNow() const { return nowUs_; }
  // The next time something is due on any open stream.
  std::optional<uint64_t> NextDue() const;
  int GetOpenCount() const { return static_cast<int>(streams_.size()); }

 private:
  class Stream;
  friend class Stream;

  MidiOut& out_;
  uint64_t nowUs_ = 0;
  std::vector<Stream*> streams_;
};

}  // namespace plat
