// A play as it arrives from a peer: the request bytes restored into a play
// record, its cards read as this game reads a selection, and its combination
// used as the target of every finder of the hint search, as the table view
// does with the play on the table. The first byte picks the hand searched.
#include <cstddef>
#include <cstdint>

#include "rules/MainGameRules.h"
#include "tests/rules/HintSearch.h"

namespace {

struct Rules : CMainGameRules {
  Rules() : CMainGameRules(CardRulesConfig{}) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t handSeed = data[0];
  PlayRecord play;
  if (!RestorePlayRecord(data + 1, static_cast<int32_t>(size - 1), &play)) return 0;
  Rules rules;
  const CardCombination& played = play.combination;
  CombinationList list;
  const int32_t count = played.count;
  if (rules.ClassifyCards(play.chair, played.cards, count, list, HT_THROW_MASK, count >= 27)) {
    rules.SelectBeatingEx(played, list);
    rules.SelectStrongestEx(list);
  }
  // A hand of 27 cards: every fourth card of the two decks from the seed on.
  int32_t hand[27];
  for (int i = 0; i < 27; ++i) hand[i] = (handSeed + 4 * i) % 108;
  CardCombination last = played, next;
  for (int step = 0;
       step < 64 && rules_test::FindCombination(rules, hand, 27, last, next, HT_THROW_MASK, false); ++step) {
    if (!rules.CanBeat(last, next)) __builtin_trap();
    last = next;
  }
  return 0;
}
