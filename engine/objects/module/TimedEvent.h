// Timed events and their groups: the records the object module's scheduler
// holds, runs, chains and cancels. An effect (a fade, a move, a delay, ...)
// is one TimedEvent whose tick the scheduler calls on the module's clock
// until it reports that it is done; its completion record is then delivered.
// Events can be collected into groups, and a group can be chained after
// another so that its events wait until the earlier group has finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/objects/model/MessageRecord.h"

class BaseObject;
class GameCore;
struct EventGroup;

// The value of the module's 64-bit event counter when an event or group was
// made: sequence is its low word, epoch its high word. Events and groups
// share the counter, so handles are unique and increasing; the first is
// {1, 0}. 0 is no handle.
struct EventHandle {
  uint32_t sequence = 0;
  uint32_t epoch = 0;

  constexpr uint64_t ToValue() const { return uint64_t{epoch} << 32 | sequence; }
  static constexpr EventHandle FromValue(uint64_t value) {
    return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  }
  friend constexpr bool operator==(const EventHandle&, const EventHandle&) = default;
};

// An effect's parameters, private to its tick: one value of any type of up
// to kCapacity bytes, kept inside the event (so an event is one allocation)
// and destroyed with it. A tick reads back the type it stored; another type
// reads as null.
class EventParams {
 public:
  static constexpr size_t kCapacity = 128;
  static constexpr size_t kAlignment = alignof(std::max_align_t);

  EventParams() = default;
  ~EventParams() { Reset(); }
  EventParams(const EventParams&) = delete;
  EventParams& operator=(const EventParams&) = delete;

  template <class T, class... Args>
  T& Emplace(Args&&... args) {
    static_assert(sizeof(T) <= kCapacity, "an effect's parameters fit the event");
    static_assert(alignof(T) <= kAlignment);
    Reset();
    T* value = ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    destroy_ = [](void* p) { static_cast<T*>(p)->~T(); };
    type_ = &kTypeTag<T>;
    return *value;
  }
  template <class T>
  T* Get() {
    return type_ == &kTypeTag<T> ? std::launder(reinterpret_cast<T*>(storage_)) : nullptr;
  }
  template <class T>
  const T* Get() const {
    return type_ == &kTypeTag<T> ? std::launder(reinterpret_cast<const T*>(storage_)) : nullptr;
  }
  bool HasValue() const { return type_ != nullptr; }
  void Reset() {
    if (destroy_) destroy_(storage_);
    destroy_ = nullptr;
    type_ = nullptr;
  }

 private:
  template <class T>
  static inline char kTypeTag = 0;

  alignas(kAlignment) unsigned char storage_[kCapacity];
  void (*destroy_)(void*) = nullptr;
  const void* type_ = nullptr;
};

// One step of an effect: called with the object the event acts on (null
// when it has none), its parameters, the kernel and the milliseconds since
// its first run; non-zero means finished.
using EventTick = int32_t (*)(BaseObject* target, EventParams& params, GameCore* core, uint32_t elapsed);

struct TimedEvent {
  // Its handle, stamped by ObjectModule::AllocEvent.
  uint32_t sequence = 0;
  uint32_t epoch = 0;

  // Filled by whoever makes the effect:
  // the handle of the object it acts on (0 for none). The object is looked
  // up when the event is added and before every run, so an event whose
  // object is gone is dropped instead of acting on freed memory.
  int32_t target = 0;
  uint32_t interval = 0;  // least time between two runs, ms
  EventParams params;
  EventTick tick = nullptr;
  // Delivered when the event finishes normally and its message is not 0.
  MessageRecord completion;

  // Kept by the scheduler:
  EventGroup* group = nullptr;  // the group it counts for; null for none
  int32_t blocked = 0;          // 1 while it waits for an earlier group
  int32_t cancelled = 0;        // 1 once cancelled: removed by the next run, no completion
  bool started = false;         // it ran once; startTime holds the time of that run
  uint32_t startTime = 0;       // module clock at its first run
  uint32_t lastRunTime = 0;     // module clock at its last run

  EventHandle GetHandle() const { return {sequence, epoch}; }
};

// A set of events and nested groups that finishes when all of them have.
struct EventGroup {
  // Its handle. A group that takes the place of an empty one (NextGroup)
  // takes that one's handle too.
  uint32_t sequence = 0;
  uint32_t epoch = 0;

  // Kept by the scheduler:
  EventGroup* parent = nullptr;       // enclosing group; null at the top
  EventGroup* previous = nullptr;     // the group this one waits for
  EventGroup* next = nullptr;         // the group that waits for this one
  EventGroup* firstChild = nullptr;   // nested groups, in the order begun
  EventGroup* nextSibling = nullptr;  // ... continued
  int32_t pending = 0;                // unfinished events and nested groups counted here
  // The handles the group is found by: the one it was made with, and those
  // of the empty groups it took the place of.
  std::vector<uint64_t> keys;

  EventHandle GetHandle() const { return {sequence, epoch}; }
};
