/*
 * Keeps the program-wide backend choice in one atomic pointer, where null stands for the
 * synthesiser.
 */
#include "platform/audio/MidiStream.h"

#include <atomic>

#include "platform/audio/SynthMidiBackend.h"

namespace plat {

namespace {

std::atomic<MidiBackend*> gInstalled{nullptr};

MidiBackend& SynthBackend() {
  // Built on the first lookup that finds no installed backend.
  static SynthMidiBackend backend;
  return backend;
}

}  // namespace

MidiBackend& GetMidiBackend() {
  MidiBackend* installed = gInstalled.load();
  return installed ? *installed : SynthBackend();
}

void SetMidiBackend(MidiBackend* backend) {
  gInstalled.store(backend);
}

ScopedMidiBackend::ScopedMidiBackend(MidiBackend* backend) : previous_(gInstalled.exchange(backend)) {}

ScopedMidiBackend::~ScopedMidiBackend() {
  // Nested scopes must end in reverse order for this to restore the right one.
  gInstalled.store(previous_);
}

}  // namespace plat
