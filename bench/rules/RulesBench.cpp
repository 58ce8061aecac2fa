// The card rules on the client's hot paths: reading a selection on every card
// click, the finders and the whole hint walk on every hint and turn, and the
// temporary rules object built for each of them. Each benchmark times every
// call on its own and reports the median and 99th percentile per call and the
// heap allocations per call (counted by a replaced operator new).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "bench/rules/AllocationCounter.h"
#include "platform/base/Random.h"
#include "rules/MainGameRules.h"
#include "tests/rules/HintSearch.h"

namespace {

using rules_test::FindCombination;
using Hand = std::vector<int32_t>;

// The program's construction values for this game, and those of the generic
// card-table layer (8 chairs, four decks, 64-card hands, no wild cards).
struct MainRules : CMainGameRules {
  MainRules() : CMainGameRules(CardRulesConfig{}) {}
};
struct BaseRules : CCardRules {
  BaseRules()
      : CCardRules(CardRulesConfig{.chairCount = 8,
                                   .tableOptions = 0,
                                   .cardCount = 216,
                                   .deckCount = 4,
                                   .handCapacity = 64,
                                   .unused12 = 0,
                                   .unused13 = 0}) {}
};

int32_t Id(int face, int suit, int deck = 0) {
  return deck * 54 + suit * 13 + face - 1;
}

// 1,000 hands of 27 cards: 250 fixed-seed deals of the two decks to four chairs.
const std::vector<Hand>& Corpus() {
  static const std::vector<Hand> hands = [] {
    std::vector<Hand> out;
    plat::Rng rng(510);
    std::vector<int32_t> deck(108);
    for (int deal = 0; deal < 250; ++deal) {
      for (int32_t i = 0; i < 108; ++i) deck[i] = i;
      for (int i = 107; i > 0; --i) std::swap(deck[i], deck[rng.Below(i + 1)]);
      for (int chair = 0; chair < 4; ++chair)
        out.emplace_back(deck.begin() + chair * 27, deck.begin() + chair * 27 + 27);
    }
    return out;
  }();
  return hands;
}

// Worst cases: a 27-card hand holding all four jokers; eight of one face with
// the four jokers; a 64-card hand of the four-deck generic configuration.
Hand FourJokerHand() {
  Hand hand = {52, 53, 106, 107};
  for (const Hand& h : Corpus()) {
    for (int32_t id : h) {
      if (id % 54 < 52 && hand.size() < 27) hand.push_back(id);
    }
    if (hand.size() == 27) break;
  }
  return hand;
}
Hand EightAndFourJokers() {
  Hand hand = {52, 53, 106, 107};
  for (int suit = 0; suit < 4; ++suit) hand.insert(hand.end(), {Id(7, suit), Id(7, suit, 1)});
  return hand;
}
Hand GenericHand() {
  plat::Rng rng(216);
  std::vector<int32_t> deck(216);
  for (int32_t i = 0; i < 216; ++i) deck[i] = i;
  for (int i = 215; i > 0; --i) std::swap(deck[i], deck[rng.Below(i + 1)]);
  return Hand(deck.begin(), deck.begin() + 64);
}

CardCombination Comb(uint32_t type, uint32_t value, int32_t count, uint32_t mask) {
  CardCombination c = EmptyCombination();
  c.type = type;
  c.value = value;
  c.count = count;
  c.beatMask = mask;
  return c;
}

// One target of every type the client meets on the table.
const std::vector<CardCombination>& Targets() {
  static const std::vector<CardCombination> targets = {
      EmptyCombination(),
      Comb(HT_SINGLE, 2, 1, HT_SINGLE),
      Comb(HT_PAIR, 5, 2, HT_PAIR),
      Comb(HT_STRAIGHT, 2, 5, HT_STRAIGHT),
      Comb(HT_STRAIGHT, 2, 12, HT_STRAIGHT),
      Comb(HT_PAIR_STRAIGHT, 3002, 6, HT_PAIR_STRAIGHT),
      Comb(HT_PAIR_STRAIGHT, 12002, 24, HT_PAIR_STRAIGHT),
      Comb(HT_GROUP_WITH_KICKERS, 30004, 5, HT_GROUP_WITH_KICKERS),
      Comb(HT_GROUP_SEQUENCE, 3020004, 10, HT_GROUP_SEQUENCE),
      Comb(HT_510K, 99, 3, HT_BELOW_BOMB_MASK),
      Comb(HT_BOMB, 6, 4, HT_UP_TO_BOMB_MASK),
      Comb(HT_BOMB, 40006, 8, HT_UP_TO_BOMB_MASK),
  };
  return targets;
}

// The monotonic clock in nanoseconds (the standard clocks' header does not
// build with the program's GBK literal encoding).
double NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Per-call timing and allocation counts over a benchmark's iterations.
class CallStats {
 public:
  CallStats() { ns_.reserve(1 << 20); }
  template <typename F>
  void Time(F&& call) {
    const uint64_t before = HeapAllocations();
    const double t0 = NowNs();
    call();
    const double t1 = NowNs();
    allocs_ += HeapAllocations() - before;
    if (ns_.size() < ns_.capacity()) ns_.push_back(t1 - t0);
  }
  void Report(benchmark::State& state) {
    if (ns_.empty()) return;
    std::sort(ns_.begin(), ns_.end());
    state.counters["median_us"] = ns_[ns_.size() / 2] / 1000;
    state.counters["p99_us"] = ns_[std::min(ns_.size() - 1, ns_.size() * 99 / 100)] / 1000;
    state.counters["allocs_per_call"] = static_cast<double>(allocs_) / static_cast<double>(ns_.size());
  }

 private:
  std::vector<double> ns_;
  uint64_t allocs_ = 0;
};

void BM_BuildMainRules(benchmark::State& state) {
  CallStats stats;
  for (auto _ : state) {
    stats.Time([] {
      MainRules rules;
      benchmark::DoNotOptimize(&rules);
    });
  }
  stats.Report(state);
}
BENCHMARK(BM_BuildMainRules);

void BM_BuildGenericRules(benchmark::State& state) {
  CallStats stats;
  for (auto _ : state) {
    stats.Time([] {
      BaseRules rules;
      benchmark::DoNotOptimize(&rules);
    });
  }
  stats.Report(state);
}
BENCHMARK(BM_BuildGenericRules);

// The selections a player makes: the cards of every hint candidate of each
// corpus hand (real plays of every type).
const std::vector<Hand>& Selections() {
  static const std::vector<Hand> selections = [] {
    std::vector<Hand> out;
    MainRules rules;
    for (const Hand& hand : Corpus()) {
      CardCombination last = EmptyCombination(), next;
      for (int step = 0;
           step < 8 && FindCombination(rules, hand.data(), 27, last, next, HT_THROW_MASK, false); ++step) {
        out.emplace_back(next.cards, next.cards + next.count);
        last = next;
      }
    }
    return out;
  }();
  return selections;
}

// A card click: a temporary rules object reads the selection.
void ClassifyLoop(benchmark::State& state, const std::vector<Hand>& selections, bool wholeHand) {
  CallStats stats;
  size_t i = 0;
  for (auto _ : state) {
    const Hand& s = selections[i++ % selections.size()];
    stats.Time([&] {
      MainRules rules;
      CombinationList list;
      rules.ClassifyCards(0, s.data(), static_cast<int32_t>(s.size()), list, HT_THROW_MASK, wholeHand);
      if (list.count > 0) rules.SelectStrongestEx(list);
      benchmark::DoNotOptimize(list.count);
    });
  }
  stats.Report(state);
}

void BM_ClassifySelection(benchmark::State& state) {
  ClassifyLoop(state, Selections(), false);
}
BENCHMARK(BM_ClassifySelection);

void BM_ClassifyWholeHand27(benchmark::State& state) {
  ClassifyLoop(state, Corpus(), true);
}
BENCHMARK(BM_ClassifyWholeHand27);

void BM_ClassifyEightAndFourJokers(benchmark::State& state) {
  ClassifyLoop(state, {EightAndFourJokers()}, false);
}
BENCHMARK(BM_ClassifyEightAndFourJokers);

enum FinderKind { kSingle, kPair, kGroup, kStraight, kPairStraight, kSequence, k510K, kBomb };

// One finder call over a hand against a target, as the hint search makes it
// (straights, pair straights and bombs at the target's length, else the first).
bool CallFinder(MainRules& rules, FinderKind kind, const Hand& hand, const int32_t* counts, int32_t wild,
                CardCombination& comb) {
  const int32_t n = static_cast<int32_t>(hand.size());
  switch (kind) {
    case kSingle:
      return rules.FindSingle(hand.data(), n, comb);
    case kPair:
      return rules.FindPair(hand.data(), n, counts, 16, wild, comb);
    case kGroup:
      return rules.FindGroupWithKickers(hand.data(), n, counts, 16, wild, comb, 0);
    case kStraight:
      return rules.FindStraight(hand.data(), n, counts, 16, wild, comb,
                                comb.type == HT_STRAIGHT ? comb.count : 5);
    case kPairStraight:
      return rules.FindPairStraight(hand.data(), n, counts, 16, wild, comb,
                                    comb.type == HT_PAIR_STRAIGHT ? comb.count / 2 : 2);
    case kSequence:
      return rules.FindGroupSequence(hand.data(), n, counts, 16, wild, comb, 0);
    case k510K:
      return rules.Find510K(hand.data(), n, counts, 16, wild, comb);
    case kBomb:
      return rules.FindBomb(hand.data(), n, counts, 16, wild, comb, comb.type == HT_BOMB ? comb.count : 4);
  }
  return false;
}

// Each finder against the targets of every type, over the corpus.
void BM_Finder(benchmark::State& state, FinderKind kind, bool fourJokers) {
  const std::vector<Hand> hands = fourJokers ? std::vector<Hand>{FourJokerHand()} : Corpus();
  MainRules rules;
  CallStats stats;
  size_t i = 0;
  for (auto _ : state) {
    const Hand& hand = hands[i % hands.size()];
    const CardCombination& target = Targets()[i / hands.size() % Targets().size()];
    ++i;
    int32_t counts[16] = {}, wild = 0;
    rules.CountFaces(hand.data(), static_cast<int32_t>(hand.size()), counts, 16, &wild);
    CardCombination comb = target;
    stats.Time([&] { benchmark::DoNotOptimize(CallFinder(rules, kind, hand, counts, wild, comb)); });
  }
  stats.Report(state);
}
BENCHMARK_CAPTURE(BM_Finder, Single, kSingle, false);
BENCHMARK_CAPTURE(BM_Finder, Pair, kPair, false);
BENCHMARK_CAPTURE(BM_Finder, GroupWithKickers, kGroup, false);
BENCHMARK_CAPTURE(BM_Finder, Straight, kStraight, false);
BENCHMARK_CAPTURE(BM_Finder, PairStraight, kPairStraight, false);
BENCHMARK_CAPTURE(BM_Finder, GroupSequence, kSequence, false);
BENCHMARK_CAPTURE(BM_Finder, FiveTenKing, k510K, false);
BENCHMARK_CAPTURE(BM_Finder, Bomb, kBomb, false);
BENCHMARK_CAPTURE(BM_Finder, SingleFourJokers, kSingle, true);
BENCHMARK_CAPTURE(BM_Finder, PairFourJokers, kPair, true);
BENCHMARK_CAPTURE(BM_Finder, GroupWithKickersFourJokers, kGroup, true);
BENCHMARK_CAPTURE(BM_Finder, StraightFourJokers, kStraight, true);
BENCHMARK_CAPTURE(BM_Finder, PairStraightFourJokers, kPairStraight, true);
BENCHMARK_CAPTURE(BM_Finder, GroupSequenceFourJokers, kSequence, true);
BENCHMARK_CAPTURE(BM_Finder, FiveTenKingFourJokers, k510K, true);
BENCHMARK_CAPTURE(BM_Finder, BombFourJokers, kBomb, true);

// A hint walk: FindCombination from the table's play, then again from each
// result until nothing beats it, each search on its own temporary rules
// object as the table view does. Timed per whole walk.
constexpr int kMostSearchesPerWalk = 512;

void HintWalk(benchmark::State& state, const std::vector<Hand>& hands) {
  CallStats stats;
  size_t i = 0;
  for (auto _ : state) {
    const Hand& hand = hands[i % hands.size()];
    const CardCombination& start = Targets()[i / hands.size() % Targets().size()];
    ++i;
    int calls = 0;
    stats.Time([&] {
      CardCombination last = start, next;
      while (calls < kMostSearchesPerWalk) {
        MainRules rules;
        ++calls;
        if (!FindCombination(rules, hand.data(), static_cast<int32_t>(hand.size()), last, next, HT_THROW_MASK,
                             false)) {
          break;
        }
        last = next;
      }
      benchmark::DoNotOptimize(last.value);
    });
    state.counters["searches_per_walk"] += calls;
  }
  state.counters["searches_per_walk"] /= static_cast<double>(state.iterations());
  stats.Report(state);
}

void BM_HintWalk27(benchmark::State& state) {
  HintWalk(state, Corpus());
}
BENCHMARK(BM_HintWalk27);

void BM_HintWalkFourJokers(benchmark::State& state) {
  HintWalk(state, {FourJokerHand()});
}
BENCHMARK(BM_HintWalkFourJokers);

// The generic configuration: 216 cards, four decks, 64-card hands.
void BM_GenericAnalyze(benchmark::State& state) {
  const Hand hand = GenericHand();
  plat::Rng rng(64);
  std::vector<Hand> selections;
  for (int i = 0; i < 1000; ++i) {
    Hand s = hand;
    for (int k = 0; k < 64; ++k) std::swap(s[k], s[k + rng.Below(64 - k)]);
    s.resize(1 + rng.Below(12));
    selections.push_back(s);
  }
  selections.push_back(hand);
  CallStats stats;
  size_t i = 0;
  for (auto _ : state) {
    const Hand& s = selections[i++ % selections.size()];
    stats.Time([&] {
      BaseRules rules;
      CardRulesCombinationList list{};
      rules.AnalyzeCards(0, s.data(), static_cast<int32_t>(s.size()), list, HT_BASE_MASK);
      benchmark::DoNotOptimize(list.count);
    });
  }
  stats.Report(state);
}
BENCHMARK(BM_GenericAnalyze);

void BM_GenericFinders64(benchmark::State& state) {
  const Hand hand = GenericHand();
  BaseRules rules;
  int32_t counts[16] = {}, wild = 0;
  rules.CountFaces(hand.data(), 64, counts, 16, &wild);
  CallStats stats;
  int round = 0;
  for (auto _ : state) {
    const int which = round++ % 8;
    stats.Time([&] {
      CardCombination comb = EmptyCombination();
      bool found = false;
      switch (which) {
        case 0:
          found = rules.FindSingle(hand.data(), 64, comb);
          break;
        case 1:
          found = rules.FindPair(hand.data(), 64, counts, 16, wild, comb);
          break;
        case 2:
          found = rules.FindTripleWithPair(hand.data(), 64, counts, 16, wild, comb);
          break;
        case 3:
          found = rules.FindPairStraight(hand.data(), 64, counts, 16, wild, comb, 6);
          break;
        case 4:
          found = rules.FindTriplePairStraight(hand.data(), 64, counts, 16, wild, comb, 3);
          break;
        case 5:
          found = rules.FindBomb(hand.data(), 64, counts, 16, wild, comb, 0);
          break;
        case 6:
          found = rules.FindStraightFlush(hand.data(), 64, counts, 16, wild, comb, 5);
          break;
        default:
          found = rules.FindLongBomb(hand.data(), 64, counts, 16, wild, comb, 0);
          break;
      }
      benchmark::DoNotOptimize(found);
    });
  }
  stats.Report(state);
}
BENCHMARK(BM_GenericFinders64);

}  // namespace

BENCHMARK_MAIN();
