// The object module's timed-event scheduler: holds the events in the order
// they were added, runs the due ones once per module update, keeps the
// groups (nested, and chained so that a group's events wait for the group
// before it) and cancels events, groups and the events of an object.
//
// Events and groups have one owner at every moment: whoever holds the
// unique_ptr AllocEvent or AllocGroup returned, then the message that
// carries it, then the scheduler from AddEvent or BeginGroup on. An event
// names its object by handle; a group is found by its handle, so a cancel
// that arrives after the group has finished finds nothing. Times are the
// module's 32-bit millisecond clock and are compared by unsigned difference,
// so they run on across its wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/objects/module/TimedEvent.h"

// What the scheduler needs of the module it runs in.
class EventSchedulerHost {
 public:
  // The live object with that handle, or null.
  virtual BaseObject* FindEventTarget(int32_t handle) = 0;
  // Delivers an event's completion record at once.
  virtual void DeliverCompletion(const MessageRecord& record) = 0;
  // Reports a misuse of the group calls (the text names it).
  virtual void ReportGroupMisuse(const char* text) = 0;

 protected:
  ~EventSchedulerHost() = default;
};

class EventScheduler {
 public:
  explicit EventScheduler(EventSchedulerHost& host) : host_(host) {}
  ~EventScheduler();
  EventScheduler(const EventScheduler&) = delete;
  EventScheduler& operator=(const EventScheduler&) = delete;

  // A cleared event or group with the next handle; events and groups share
  // the counter.
  std::unique_ptr<TimedEvent> AllocEvent();
  std::unique_ptr<EventGroup> AllocGroup();

  // Appends the event and enters it into the current group; it is blocked
  // while that group, or one it is nested in, waits for an earlier group.
  // An event whose object is gone already is dropped: it never runs and
  // delivers nothing.
  void AddEvent(std::unique_ptr<TimedEvent> event);
  // Opens a group nested in the current one.
  void BeginGroup(std::unique_ptr<EventGroup> group);
  // Opens a group that runs after the current one; when the current one is
  // empty the new group takes its place (and its handle).
  void NextGroup(std::unique_ptr<EventGroup> group);
  // Closes the current group.
  void EndGroup();
  // Cancels the first event with that sequence number.
  void CancelEvent(uint32_t sequence);
  // Cancels the group with that handle (EventHandle::ToValue), its nested
  // groups and the groups chained after it; nothing when none has it.
  void CancelGroup(uint64_t handle);
  // Cancels every event acting on the object with that handle.
  void CancelObjectEvents(int32_t handle);
  // Runs every due event once: a cancelled one is removed without its
  // completion, a blocked one waits, a new one runs at once with elapsed 0,
  // the others when `interval` ms have passed since their last run. Events
  // added meanwhile are reached in the same pass.
  void RunEvents(uint32_t now, GameCore* core);
  // Drops every event and group; no completion is delivered.
  void Clear();

  // Events in the list that are not cancelled (blocked ones count).
  size_t GetEventCount() const;
  size_t GetGroupCount() const { return groups_.size(); }
  // The live group that handle finds, or null.
  const EventGroup* FindGroup(uint64_t handle) const;
  const EventGroup* GetCurrentGroup() const { return current_; }

 private:
  EventGroup* Find(uint64_t handle) const;
  void Register(std::unique_ptr<EventGroup> group);
  void Free(EventGroup* group);
  void FinishEvent(size_t index, bool normal);
  void MaybeFinishGroup(EventGroup* group);
  void FinishGroup(EventGroup* group);
  void Release(EventGroup* group);
  void CancelTree(EventGroup* group);

  EventSchedulerHost& host_;
  uint64_t counter_ = 0;
  // Finished events leave a null slot behind during a pass; the pass
  // closes the gaps at its end.
  std::vector<std::unique_ptr<TimedEvent>> events_;
  std::unordered_map<const EventGroup*, std::unique_ptr<EventGroup>> groups_;
  std::unordered_map<uint64_t, EventGroup*> byHandle_;
  EventGroup* current_ = nullptr;
  bool running_ = false;
  // Counts the Clear calls, so that a pass notices one made by a handler it ran.
  uint32_t clears_ = 0;
};
