// The unit of every play: one combination of cards of one hand type, the
// hand-type bits, the rules that decide whether one combination beats
// another, and the reductions that keep one reading out of a list.
#pragma once

#include <cstddef>
#include <cstdint>

// Hand-type bits. A combination carries exactly one; 0 means nothing to beat.
inline constexpr uint32_t HT_SINGLE = 0x1;
inline constexpr uint32_t HT_PAIR = 0x2;
inline constexpr uint32_t HT_TRIPLE = 0x4;
inline constexpr uint32_t HT_TRIPLE_WITH_PAIR = 0x20;
inline constexpr uint32_t HT_STRAIGHT = 0x40;
inline constexpr uint32_t HT_PAIR_STRAIGHT = 0x100;
inline constexpr uint32_t HT_TRIPLE_STRAIGHT = 0x200;
inline constexpr uint32_t HT_TRIPLE_PAIR_STRAIGHT = 0x400;
inline constexpr uint32_t HT_GROUP_WITH_KICKERS = 0x800;
inline constexpr uint32_t HT_BOMB = 0x1000;
inline constexpr uint32_t HT_STRAIGHT_FLUSH = 0x4000;
inline constexpr uint32_t HT_LONG_BOMB = 0x8000;
inline constexpr uint32_t HT_510K = 0x10000;
inline constexpr uint32_t HT_GROUP_SEQUENCE = 0x20000;
inline constexpr uint32_t HT_FOUR_JOKERS = 0x80000;
inline constexpr uint32_t HT_ANY = 0x10000000;

// The types this game accepts for a play: single, pair, straight, pair
// straight, group with kickers, bomb, 510K, group sequence.
inline constexpr uint32_t HT_THROW_MASK = 0x31943;
// The types the generic card-table layer searches and accepts.
inline constexpr uint32_t HT_BASE_MASK = 0x81767;

// Beat masks. Every type below bombs, 510K and group sequence included:
inline constexpr uint32_t HT_BELOW_BOMB_MASK = 0x30F67;
// The same plus bombs: what this game's bomb beats.
inline constexpr uint32_t HT_UP_TO_BOMB_MASK = 0x31F67;
// The generic types up to and including the bomb.
inline constexpr uint32_t HT_BASE_UP_TO_BOMB_MASK = 0x1767;

inline constexpr int COMBINATION_CARD_SLOTS = 64;

// 272 bytes, 68 little-endian words; travels unchanged inside the table
// records, so its layout is part of the wire format.
struct CardCombination {
  uint32_t type;                          // one HT_ bit, 0 when empty
  uint32_t beatMask;                      // HT_ bits of the types it may beat
  uint32_t value;                         // comparison value, compared unsigned
  int32_t count;                          // number of cards (the length for straights)
  int32_t cards[COMBINATION_CARD_SLOTS];  // the cards first, then -1
};
static_assert(sizeof(CardCombination) == 272);
static_assert(offsetof(CardCombination, type) == 0);
static_assert(offsetof(CardCombination, beatMask) == 4);
static_assert(offsetof(CardCombination, value) == 8);
static_assert(offsetof(CardCombination, count) == 12);
static_assert(offsetof(CardCombination, cards) == 16);

// An empty combination: type, mask, value and count 0, every card slot -1.
CardCombination EmptyCombination();
// Resets `c` to the empty combination.
void ClearCombination(CardCombination& c);

// A fixed list of readings followed by the count of used entries. This game's
// list has 12 entries, the generic card-rules list 5.
template <int32_t N>
struct CombinationListOf {
  static constexpr int32_t kCapacity = N;
  CardCombination entries[N];
  int32_t count;
};
using CombinationList = CombinationListOf<12>;
using CardRulesCombinationList = CombinationListOf<5>;
static_assert(sizeof(CombinationList) == 12 * 272 + 4);
static_assert(offsetof(CombinationList, count) == 12 * 272);
static_assert(sizeof(CardRulesCombinationList) == 5 * 272 + 4);

// What a collector appends to: the entries and count of a list of either size.
class CombinationSlots {
 public:
  template <int32_t N>
  CombinationSlots(CombinationListOf<N>& list)  // NOLINT: lists pass as slots
      : entries_(list.entries), count_(&list.count), capacity_(N) {}

  bool Full() const { return *count_ < 0 || *count_ >= capacity_; }
  int32_t Count() const { return *count_; }
  int32_t Capacity() const { return capacity_; }
  CardCombination& operator[](int32_t i) const { return entries_[i]; }
  // Appends `c` at the next free entry; false (and nothing written) when full.
  bool Append(const CardCombination& c);
  void SetCount(int32_t count) { *count_ = count; }
  // Zeroes every entry and the count.
  void Clear();

 private:
  CardCombination* entries_;
  int32_t* count_;
  int32_t capacity_;
};

// How strictly two combinations of one type are compared.
enum class ShapeRule {
  kNone,    // the card-rules base: same type, higher value
  kPlay,    // this game's CanBeat: straights and pair straights need equal
            // counts, groups equal sizes, group sequences equal size and count
  kSelect,  // this game's reductions: as kPlay, triple straights too
};

// True when `shape` lets `candidate` be compared with `last` of the same type.
bool SameShape(const CardCombination& last, const CardCombination& candidate, ShapeRule shape);

// True when `candidate` may be played on `last`: last's type lies within
// candidate's beat mask (an empty last lies within every mask); another type
// always beats; the same type beats with the same shape and a higher value.
bool BeatsCombination(const CardCombination& last, const CardCombination& candidate, ShapeRule shape);

// Keeps the strongest chain of entries that beats `last`: walking the entries
// in order, an entry whose mask admits the type held so far is taken when its
// type differs or, with the same shape as `last`, its value is higher. When
// one was taken, entry 0 holds its type, mask, value and cards (its count word
// is kept) and the count becomes 1; otherwise nothing changes.
bool SelectBeatingIn(const CardCombination& last, CombinationSlots entries, ShapeRule shape);

// The same walk from entry 0 over the rest without shape checks; always true.
bool SelectStrongestIn(CombinationSlots entries);
