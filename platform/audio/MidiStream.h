// MIDI streams as the program's music player expects them of the system: a
// stream opened on an output device plays buffers of 12-byte stream events
// queued to it, in order, at the tempo and time division it is given; it
// hands each buffer back through the stream's callback once played (MOM_DONE)
// and reports events flagged with MIDI_EVENT_CALLBACK as they are played
// (MOM_POSITIONCB). A stream opens paused: queued buffers wait for Restart.
//
// Backends: the synthesiser mixed into the program's audio output (the
// default, SynthMidiStream.h) and a recording fake for tests
// (RecordingMidiStream.h). A backend is chosen for the whole program, like the
// clock.
#pragma once

#include <cstdint>
#include <memory>

namespace plat {

// Results of the stream calls.
inline constexpr uint32_t MIDI_NOERROR = 0;
inline constexpr uint32_t MIDI_ERR_FAILED = 1;
inline constexpr uint32_t MIDI_ERR_NODEVICE = 2;       // no output could be opened
inline constexpr uint32_t MIDI_ERR_INVALPARAM = 11;    // a null header, a time division of 0
inline constexpr uint32_t MIDI_ERR_UNPREPARED = 64;    // queued before PrepareHeader
inline constexpr uint32_t MIDI_ERR_STILLPLAYING = 65;  // unprepared while queued
inline constexpr uint32_t MIDI_ERR_WRONGTHREAD = 66;   // closed from the stream's own callback

// Callback messages.
inline constexpr uint32_t MOM_OPEN = 0x3C7;        // no parameters
inline constexpr uint32_t MOM_CLOSE = 0x3C8;       // no parameters
inline constexpr uint32_t MOM_DONE = 0x3C9;        // p1: the MidiHeader handed back
inline constexpr uint32_t MOM_POSITIONCB = 0x3CA;  // p1: the MidiHeader; its offset: the event

// A stream event is three little-endian words: delta time in ticks since the
// previous event of the stream, stream id (0), event word. The top byte of the
// event word holds the type and flags, the low 24 bits the parameter.
inline constexpr uint32_t MIDI_STREAM_EVENT_SIZE = 12;
inline constexpr uint32_t MIDI_EVENT_SHORT = 0x00000000;  // status | data1 << 8 | data2 << 16
inline constexpr uint32_t MIDI_EVENT_TEMPO = 0x01000000;  // microseconds per quarter note
inline constexpr uint32_t MIDI_EVENT_NOP = 0x02000000;
inline constexpr uint32_t MIDI_EVENT_CALLBACK = 0x40000000;  // report when played
// The parameter is the byte length of data that follows the three words,
// padded to a multiple of 4; skipped by the synthesiser.
inline constexpr uint32_t MIDI_EVENT_LONG = 0x80000000;
inline constexpr uint32_t MIDI_EVENT_TYPE_MASK = 0x3F000000;
inline constexpr uint32_t MIDI_EVENT_PARAM_MASK = 0x00FFFFFF;

// The tempo of a stream until a tempo event changes it.
inline constexpr uint32_t MIDI_DEFAULT_TEMPO = 500000;

// MidiHeader::flags.
inline constexpr uint32_t MIDI_HEADER_PREPARED = 0x2;
inline constexpr uint32_t MIDI_HEADER_QUEUED = 0x10;
inline constexpr uint32_t MIDI_HEADER_DONE = 0x1;

// A buffer of stream events. The caller owns the header and its data; both
// must stay put from Out until the stream hands the buffer back (or is
// closed).
struct MidiHeader {
  uint8_t* data = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesRecorded = 0;  // the events: bytesRecorded <= bufferLength
  uintptr_t user = 0;
  uint32_t flags = 0;
  uint32_t offset = 0;  // during MOM_POSITIONCB: the reported event's byte offset
};

class MidiStream;

// Called on the stream's own thread (or, for MOM_OPEN and MOM_CLOSE, on the
// thread that opens or closes it). Stop, Reset and Close may hand buffers back
// before they return; Out, Restart and Pause never call it.
using MidiCallback = void (*)(MidiStream* stream, uint32_t message, uintptr_t instance, uintptr_t p1,
                              uintptr_t p2);

class MidiStream {
 public:
  virtual ~MidiStream() = default;
  // Ticks per quarter note, or an SMPTE division (top bit set: minus the frames
  // per second, 24, 25, 29 for 29.97 or 30, in the high byte, ticks per frame
  // in the low byte).
  virtual uint32_t SetTimeDivision(uint32_t division) = 0;
  virtual uint32_t PrepareHeader(MidiHeader* header) = 0;
  virtual uint32_t UnprepareHeader(MidiHeader* header) = 0;
  // Queues a prepared buffer behind those already queued.
  virtual uint32_t Out(MidiHeader* header) = 0;
  // Starts or continues playing.
  virtual uint32_t Restart() = 0;
  // Holds the position; sounding notes are released.
  virtual uint32_t Pause() = 0;
  // Ends playing: the position returns to 0, notes are released, and every
  // queued buffer is handed back.
  virtual uint32_t Stop() = 0;
  // Releases every note and hands back every queued buffer.
  virtual uint32_t Reset() = 0;
  // Closes the stream; buffers still queued are dropped without a callback.
  // Not allowed from the stream's callback.
  virtual uint32_t Close() = 0;
};

class MidiBackend {
 public:
  virtual ~MidiBackend() = default;
  // Opens a stream on the output device (-1: the default one). MOM_OPEN is
  // reported before it returns.
  virtual uint32_t Open(std::unique_ptr<MidiStream>& stream, uint32_t deviceId, MidiCallback callback,
                        uintptr_t instance) = 0;
};

// The backend of the program: the one installed, else the synthesiser.
MidiBackend& GetMidiBackend();
// Installs a backend for the whole program; nullptr restores the synthesiser.
void SetMidiBackend(MidiBackend* backend);

class ScopedMidiBackend {
 public:
  explicit ScopedMidiBackend(MidiBackend* backend);
  ~ScopedMidiBackend();
  ScopedMidiBackend(const ScopedMidiBackend&) = delete;
  ScopedMidiBackend& operator=(const ScopedMidiBackend&) = delete;

 private:
  MidiBackend* previous_;
};

// Where a stream's channel messages go: a synthesiser, or a recorder in tests.
// Called from the stream's thread.
class MidiOut {
 public:
  virtual ~MidiOut() = default;
  // A channel message: status | data1 << 8 | data2 << 16.
  virtual void ShortMessage(uint32_t message) = 0;
  // Releases every sounding note on every channel.
  virtual void NotesOff() = 0;
};

}  // namespace plat
