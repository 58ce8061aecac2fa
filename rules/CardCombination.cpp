/*
 * Decides whether one combination beats another and cuts a list of readings down to one. A
 * comparison looks at the candidate's beat mask first, then at the type, and only between equal
 * types at shape and value. Both reductions walk a list in entry order with one running state,
 * which starts from a given combination or from entry 0. The list arrives as slots that point into
 * the caller's storage, so the result is written there.
 */
#include "rules/CardCombination.h"

#include <algorithm>
#include <cstring>

#include "rules/CardFunctions.h"

namespace {

constexpr uint32_t kGroupSizeUnit = 10000;
constexpr uint32_t kSequenceSizeUnit = 1000000;

uint32_t GroupSizeOf(uint32_t value) {
  return value / kGroupSizeUnit;
}
uint32_t SequenceSizeOf(uint32_t value) {
  return value / kSequenceSizeUnit;
}
uint32_t SequenceGroupsOf(uint32_t value) {
  // The value of a group sequence packs size, group count and a remainder. For 4030012 the size is
  // 4030012 / 1000000 = 4, and the groups are 30012 / 10000 = 3.
  return value % kSequenceSizeUnit / kGroupSizeUnit;
}

bool Contains(uint32_t mask, uint32_t type) {
  return (type & mask) == type;
}

// The walk shared by both reductions: it holds the type and value to beat;
// each admitted entry that is taken becomes the new state.
struct Walk {
  uint32_t type;
  uint32_t value;
  uint32_t mask;
  const CardCombination* taken = nullptr;

  void Take(const CardCombination& p) {
    type = p.type;
    value = p.value;
    mask = p.beatMask;
    taken = &p;
  }
  // Writes the state into entry 0 (keeping its count word) and leaves one entry.
  void WriteBack(CombinationSlots entries) const {
    CardCombination& first = entries[0];
    // The taken entry may be entry 0 itself, so source and destination can be the same array;
    // memcpy does not allow that overlap.
    std::memmove(first.cards, taken->cards, sizeof first.cards);
    first.type = type;
    first.beatMask = mask;
    first.value = value;
    entries.SetCount(1);
  }
};

int32_t UsedEntries(const CombinationSlots& entries) {
  // A count below 0 or above the capacity is pulled into range, so the walks stay inside the
  // entries.
  return std::clamp(entries.Count(), 0, entries.Capacity());
}

}  // namespace

CardCombination EmptyCombination() {
  CardCombination c;
  ClearCombination(c);
  return c;
}

void ClearCombination(CardCombination& c) {
  c.type = 0;
  c.beatMask = 0;
  c.value = 0;
  c.count = 0;
  std::fill_n(c.cards, COMBINATION_CARD_SLOTS, NO_CARD);
}

bool CombinationSlots::Append(const CardCombination& c) {
  if (Full()) return false;
  // The caller may have built the reading directly in the next free entry; then there is nothing
  // to copy, and only the count moves.
  if (&entries_[*count_] != &c) std::memcpy(&entries_[*count_], &c, sizeof c);
  ++*count_;
  return true;
}

void CombinationSlots::Clear() {
  // Card slots become 0 here, which is a card id, not NO_CARD as after ClearCombination. Only the
  // count tells that an entry is unused.
  std::memset(entries_, 0, sizeof(CardCombination) * static_cast<size_t>(capacity_));
  *count_ = 0;
}

bool SameShape(const CardCombination& last, const CardCombination& candidate, ShapeRule shape) {
  if (shape == ShapeRule::kNone) return true;
  // Only the candidate's type is looked at, so callers must have found both types equal first.
  switch (candidate.type) {
    case HT_STRAIGHT:
    case HT_PAIR_STRAIGHT:
      return candidate.count == last.count;
    case HT_TRIPLE_STRAIGHT:
      return shape != ShapeRule::kSelect || candidate.count == last.count;
    case HT_GROUP_WITH_KICKERS:
      return GroupSizeOf(candidate.value) == GroupSizeOf(last.value);
    case HT_GROUP_SEQUENCE:
      return SequenceSizeOf(candidate.value) == SequenceSizeOf(last.value) &&
             SequenceGroupsOf(candidate.value) == SequenceGroupsOf(last.value);
    default:
      return true;
  }
}

bool BeatsCombination(const CardCombination& last, const CardCombination& candidate, ShapeRule shape) {
  if (!Contains(candidate.beatMask, last.type)) return false;
  if (candidate.type != last.type) return true;
  return SameShape(last, candidate, shape) && candidate.value > last.value;
}

bool SelectBeatingIn(const CardCombination& last, CombinationSlots entries, ShapeRule shape) {
  const int32_t used = UsedEntries(entries);
  if (used == 0) return false;
  // The mask is only a starting value: no test reads it, and Take replaces it before WriteBack
  // runs.
  Walk walk{last.type, last.value, entries[0].beatMask};
  for (int32_t i = 0; i < used; ++i) {
    const CardCombination& p = entries[i];
    if (!Contains(p.beatMask, walk.type)) continue;
    // The shape is always that of the given last combination, never the state's.
    if (p.type != walk.type || (p.value > walk.value && SameShape(last, p, shape))) walk.Take(p);
  }
  if (!walk.taken) return false;
  walk.WriteBack(entries);
  return true;
}

bool SelectStrongestIn(CombinationSlots entries) {
  const int32_t used = UsedEntries(entries);
  if (used <= 1) return true;
  const CardCombination& first = entries[0];
  Walk walk{first.type, first.value, first.beatMask};
  for (int32_t i = 1; i < used; ++i) {
    const CardCombination& p = entries[i];
    if (!Contains(p.beatMask, walk.type)) continue;
    // Here the state moves on with each taken entry, so the order of entries matters: a later
    // entry has to admit the type taken last, not that of entry 0.
    if (p.type != walk.type || p.value > walk.value) walk.Take(p);
  }
  if (walk.taken) walk.WriteBack(entries);
  return true;
}
