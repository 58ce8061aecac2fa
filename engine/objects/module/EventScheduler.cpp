#include "engine/objects/module/EventScheduler.h"

#include <algorithm>

namespace {

constexpr char kNextGroupMisuse[] = "can't NextGroup without BeginGroup!";
constexpr char kEndGroupMisuse[] = "can't EndGroup without BeginGroup!";

// True while `group` or a group it is nested in waits for an earlier group.
bool WaitsForEarlierGroup(const EventGroup* group) {
  for (; group; group = group->parent)
    if (group->previous) return true;
  return false;
}

bool LiesWithin(const EventGroup* group, const EventGroup* outer) {
  for (; group; group = group->parent)
    if (group == outer) return true;
  return false;
}

void AppendChild(EventGroup* parent, EventGroup* child) {
  EventGroup** link = &parent->firstChild;
  while (*link) link = &(*link)->nextSibling;
  *link = child;
  child->nextSibling = nullptr;
}

// Puts `replacement` (null: nothing) where `child` stands in the parent's
// list of nested groups; nothing when it is not there.
void ReplaceChild(EventGroup* parent, EventGroup* child, EventGroup* replacement) {
  for (EventGroup** link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
    if (*link == child) {
      if (replacement) {
        replacement->nextSibling = child->nextSibling;
        *link = replacement;
      } else {
        *link = child->nextSibling;
      }
      child->nextSibling = nullptr;
      return;
    }
  }
}

}  // namespace

EventScheduler::~EventScheduler() {
  Clear();
}

std::unique_ptr<TimedEvent> EventScheduler::AllocEvent() {
  auto event = std::make_unique<TimedEvent>();
  const EventHandle handle = EventHandle::FromValue(++counter_);
  event->sequence = handle.sequence;
  event->epoch = handle.epoch;
  return event;
}

std::unique_ptr<EventGroup> EventScheduler::AllocGroup() {
  auto group = std::make_unique<EventGroup>();
  const EventHandle handle = EventHandle::FromValue(++counter_);
  group->sequence = handle.sequence;
  group->epoch = handle.epoch;
  group->keys.push_back(handle.ToValue());
  return group;
}

void EventScheduler::AddEvent(std::unique_ptr<TimedEvent> event) {
  if (!event) return;
  if (event->target != 0 && !host_.FindEventTarget(event->target)) return;
  event->group = current_;
  event->blocked = 0;
  event->cancelled = 0;
  event->started = false;
  if (current_) {
    ++current_->pending;
    event->blocked = WaitsForEarlierGroup(current_) ? 1 : 0;
  }
  events_.push_back(std::move(event));
}

void EventScheduler::BeginGroup(std::unique_ptr<EventGroup> group) {
  if (!group) return;
  group->parent = current_;
  group->previous = nullptr;
  group->next = nullptr;
  group->firstChild = nullptr;
  group->nextSibling = nullptr;
  group->pending = 0;
  if (current_) {
    ++current_->pending;
    AppendChild(current_, group.get());
  }
  current_ = group.get();
  Register(std::move(group));
}

void EventScheduler::NextGroup(std::unique_ptr<EventGroup> group) {
  if (!current_) {
    host_.ReportGroupMisuse(kNextGroupMisuse);
    return;
  }
  if (!group) return;
  EventGroup* earlier = current_;
  EventGroup* later = group.get();
  later->next = nullptr;
  later->firstChild = nullptr;
  later->nextSibling = nullptr;
  later->pending = 0;
  if (earlier->pending > 0) {
    // The new group waits for the current one and takes over its share of
    // the parent, so it does not enter the parent's list or count.
    earlier->next = later;
    later->previous = earlier;
    later->parent = earlier->parent;
    current_ = later;
    Register(std::move(group));
    return;
  }
  // The current group is empty: the new one takes its place, with its
  // handle, its parent and what it waits for.
  if (earlier->previous) earlier->previous->next = later;
  later->sequence = earlier->sequence;
  later->epoch = earlier->epoch;
  later->parent = earlier->parent;
  later->previous = earlier->previous;
  if (later->parent) ReplaceChild(later->parent, earlier, later);
  // Whoever holds the empty group's handle finds its successor.
  std::vector<uint64_t> inherited = std::move(earlier->keys);
  earlier->keys.clear();
  Free(earlier);
  current_ = later;
  Register(std::move(group));
  for (uint64_t key : inherited) {
    later->keys.push_back(key);
    byHandle_[key] = later;
  }
}

void EventScheduler::EndGroup() {
  if (!current_) {
    host_.ReportGroupMisuse(kEndGroupMisuse);
    return;
  }
  EventGroup* group = current_;
  EventGroup* parent = group->parent;
  current_ = parent;
  if (group->pending > 0) return;  // it lives on until its work is done
  if (group->previous) {
    // An empty link of a chain: the chain ends before it.
    group->previous->next = nullptr;
    Free(group);
    return;
  }
  if (parent) ReplaceChild(parent, group, nullptr);
  Free(group);
  if (parent) {
    --parent->pending;
    MaybeFinishGroup(parent);
  }
}

void EventScheduler::CancelEvent(uint32_t sequence) {
  for (const auto& event : events_) {
    if (event && event->sequence == sequence) {
      event->cancelled = 1;
      return;
    }
  }
}

void EventScheduler::CancelGroup(uint64_t handle) {
  if (EventGroup* group = Find(handle)) CancelTree(group);
}

void EventScheduler::CancelTree(EventGroup* group) {
  for (EventGroup* child = group->firstChild; child; child = child->nextSibling) CancelTree(child);
  if (group->next) CancelTree(group->next);
  for (const auto& event : events_)
    if (event && event->group == group) event->cancelled = 1;
}

void EventScheduler::CancelObjectEvents(int32_t handle) {
  if (handle == 0) return;
  for (const auto& event : events_)
    if (event && !event->cancelled && event->target == handle) event->cancelled = 1;
}

void EventScheduler::RunEvents(uint32_t now, GameCore* core) {
  if (running_) return;
  running_ = true;
  // By index: handlers run from here may append events, which this pass
  // reaches too.
  for (size_t i = 0; i < events_.size(); ++i) {
    TimedEvent* event = events_[i].get();
    if (!event || event->blocked) continue;
    if (event->cancelled) {
      FinishEvent(i, false);
      continue;
    }
    if (!event->started) {
      event->started = true;
      event->startTime = now;
    } else if (now - event->lastRunTime < event->interval) {
      continue;
    }
    BaseObject* target = nullptr;
    if (event->target != 0 && !(target = host_.FindEventTarget(event->target))) {
      // Its object went while the event was on its way or waiting.
      FinishEvent(i, false);
      continue;
    }
    event->lastRunTime = now;
    const int32_t done = event->tick ? event->tick(target, event->params, core, now - event->startTime) : 1;
    // The tick may have cancelled its own event (by deleting its object).
    if (event->cancelled)
      FinishEvent(i, false);
    else if (done)
      FinishEvent(i, true);
  }
  std::erase(events_, nullptr);
  running_ = false;
}

void EventScheduler::FinishEvent(size_t index, bool normal) {
  std::unique_ptr<TimedEvent> event = std::move(events_[index]);
  const uint32_t clears = clears_;
  if (normal && event->completion.message != 0) {
    const MessageRecord completion = event->completion;
    host_.DeliverCompletion(completion);
  }
  // A Clear from the completion's handler took the groups away.
  if (clears != clears_) return;
  if (EventGroup* group = event->group) {
    --group->pending;
    MaybeFinishGroup(group);
  }
}

void EventScheduler::MaybeFinishGroup(EventGroup* group) {
  // The open group finishes only once it is closed: its caller may still add
  // to it.
  if (group->pending <= 0 && group != current_) FinishGroup(group);
}

void EventScheduler::FinishGroup(EventGroup* group) {
  EventGroup* next = group->next;
  EventGroup* parent = group->parent;
  if (next) Release(next);
  if (parent) ReplaceChild(parent, group, nullptr);
  Free(group);
  // A chained group took over this one's share of the parent.
  if (parent && !next) {
    --parent->pending;
    MaybeFinishGroup(parent);
  }
}

void EventScheduler::Release(EventGroup* group) {
  group->previous = nullptr;
  for (const auto& event : events_)
    if (event && event->blocked && LiesWithin(event->group, group))
      event->blocked = WaitsForEarlierGroup(event->group) ? 1 : 0;
}

void EventScheduler::Clear() {
  ++clears_;
  current_ = nullptr;
  if (running_) {
    // A handler of the running pass cleared: the pass ends every event as
    // cancelled and closes the list afterwards.
    for (const auto& event : events_) {
      if (!event) continue;
      event->cancelled = 1;
      event->blocked = 0;
      event->group = nullptr;
    }
  } else {
    events_.clear();
  }
  byHandle_.clear();
  groups_.clear();
}

size_t EventScheduler::GetEventCount() const {
  return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                           [](const auto& event) { return event && !event->cancelled; }));
}

EventGroup* EventScheduler::Find(uint64_t handle) const {
  auto found = byHandle_.find(handle);
  return found == byHandle_.end() ? nullptr : found->second;
}

const EventGroup* EventScheduler::FindGroup(uint64_t handle) const {
  return Find(handle);
}

void EventScheduler::Register(std::unique_ptr<EventGroup> group) {
  EventGroup* raw = group.get();
  if (raw->keys.empty()) raw->keys.push_back(raw->GetHandle().ToValue());
  for (uint64_t key : raw->keys) byHandle_[key] = raw;
  groups_.emplace(raw, std::move(group));
}

void EventScheduler::Free(EventGroup* group) {
  for (uint64_t key : group->keys) {
    auto found = byHandle_.find(key);
    if (found != byHandle_.end() && found->second == group) byHandle_.erase(found);
  }
  groups_.erase(group);
}
