// Shared helpers of the card-rules tests: rules objects built as the program
// builds them, cards written as text, and a window on the protected state.
#pragma once

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/CardRules.h"
#include "rules/MainGameRules.h"

namespace rules_test {

// This game's rules with the program's construction values; the state the
// deal and the play would set is reachable for the tests.
class TestMainRules : public CMainGameRules {
 public:
  explicit TestMainRules(uint32_t tableOptions = kTableWildJokers)
      : CMainGameRules(CardRulesConfig{.tableOptions = tableOptions}) {}
  using CCardRules::faceCounts_;
  using CGameTable::chairFlags_;
  using CGameTable::currentChair_;
  using CGameTable::roundNumber_;
  using CGameTable::startChair_;
  using CGameTable::status_;
  using CGameTable::tableOptions_;
  using CGameTable::turnGrantTime_;
  using CMainGameRules::openHand_;
  using CMainGameRules::scoreHistory_;
  using CMainGameRules::scoreTotals_;
  using CMainGameRules::seatOrder_;
  using CMainGameRules::turnWait_;
};

// The generic rules as the card-table layer builds them: 8 chairs, no wild
// cards, four decks (216 cards), 64-card hands.
class TestBaseRules : public CCardRules {
 public:
  explicit TestBaseRules(uint32_t tableOptions = 0, int32_t cards = 216, int32_t decks = 4,
                         int32_t chairs = 8)
      : CCardRules(CardRulesConfig{.chairCount = chairs,
                                   .tableOptions = tableOptions,
                                   .cardCount = cards,
                                   .deckCount = decks,
                                   .handCapacity = 64,
                                   .unused12 = 0,
                                   .unused13 = 0}) {}
  using CCardRules::faceCounts_;
  using CGameTable::currentChair_;
  using CGameTable::roundNumber_;
  using CGameTable::startChair_;
  using CGameTable::status_;
};

inline int32_t CardId(int face, int suit, int deck = 0) {
  return deck * 54 + suit * 13 + face - 1;
}
inline constexpr int32_t kSmallJoker = 52, kBigJoker = 53, kSmallJoker2 = 106, kBigJoker2 = 107;

// "3d 10h Ks 2c# SJ BJ#": face 2-10, J, Q, K, A and suit d, c, h, s; SJ and BJ
// are the jokers; '#' takes the card from the second deck, "-" is an empty slot.
inline std::vector<int32_t> Cards(const std::string& text) {
  std::vector<int32_t> ids;
  std::istringstream in(text);
  std::string t;
  while (in >> t) {
    if (t == "-") {
      ids.push_back(-1);
      continue;
    }
    int deck = 0;
    while (!t.empty() && t.back() == '#') {
      ++deck;
      t.pop_back();
    }
    if (t == "SJ" || t == "BJ") {
      ids.push_back(deck * 54 + (t == "SJ" ? 52 : 53));
      continue;
    }
    const std::string face = t.substr(0, t.size() - 1);
    const char suitChar = t.back();
    const std::string faces[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
    int f = 0;
    for (int i = 0; i < 13; ++i) {
      if (faces[i] == face) f = i + 1;
    }
    const int suit = static_cast<int>(std::string("dchs").find(suitChar));
    if (f == 0 || suit < 0) throw std::invalid_argument("bad card " + t);
    ids.push_back(CardId(f, suit, deck));
  }
  return ids;
}

inline CardCombination Target(uint32_t type = 0, uint32_t value = 0, int32_t count = 0, uint32_t mask = 0) {
  CardCombination c = EmptyCombination();
  c.type = type;
  c.value = value;
  c.count = count;
  c.beatMask = mask;
  return c;
}

inline std::vector<int32_t> CardsOf(const CardCombination& c) {
  std::vector<int32_t> ids;
  for (int32_t id : c.cards) {
    if (id >= 0) ids.push_back(id);
  }
  return ids;
}

}  // namespace rules_test
