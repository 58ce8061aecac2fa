// Card ids and the program-wide card functions through which every rule reads
// a card: face value, suit, rank, points and order.
//
// A card id is 0..107 over two decks of 54; id % 54 is the card within its
// deck: 0-51 the suited cards (suit = id % 54 / 13, rank index id % 54 % 13),
// 52 the small and 53 the big joker. Ids x and x + 54 are twins. -1 is "no
// card" and fills every empty slot.
#pragma once

#include <atomic>
#include <cstdint>

// Face values (1-15); 1 is the "2", 13 the "A".
inline constexpr int FACE_TWO = 1;
inline constexpr int FACE_FIVE = 4;
inline constexpr int FACE_TEN = 9;
inline constexpr int FACE_KING = 12;
inline constexpr int FACE_ACE = 13;
inline constexpr int FACE_SMALL_JOKER = 14;
inline constexpr int FACE_BIG_JOKER = 15;
// Every array of face counts has one entry per face value 0-15.
inline constexpr int FACE_COUNT_SLOTS = 16;

// Suits: 0 diamonds, 1 clubs, 2 hearts, 3 spades; both jokers are suit 5.
inline constexpr int SUIT_JOKER = 5;

inline constexpr int NO_CARD = -1;
// The level argument that promotes no face: plain face order.
inline constexpr int NO_LEVEL = -1;

// Orders that are fixed whatever the level.
inline constexpr int ORDER_LEVEL_FACE = 20;
inline constexpr int ORDER_SMALL_JOKER = 21;
inline constexpr int ORDER_BIG_JOKER = 22;

using CardValueFunction = int (*)(int id, int mode);
using CardOrderFunction = int (*)(int idOrFace, int level, int mode);

// The six functions a rules constructor installs, in this order.
struct CardFunctions {
  CardValueFunction faceValue;
  CardValueFunction suit;
  CardValueFunction rank;
  CardValueFunction points;
  CardOrderFunction orderOfCard;  // stored, never called (CardOrderOfCard composes 1 and 6)
  CardOrderFunction order;
};

int DefaultCardFaceValue(int id, int mode);
int DefaultCardSuit(int id, int mode);
int DefaultCardRank(int id, int mode);
int DefaultCardPoints(int id, int mode);
int DefaultCardOrderOfCard(int id, int level, int mode);
int DefaultCardOrder(int face, int level, int mode);

inline constexpr CardFunctions kDefaultCardFunctions = {
    DefaultCardFaceValue, DefaultCardSuit,        DefaultCardRank,
    DefaultCardPoints,    DefaultCardOrderOfCard, DefaultCardOrder,
};

// Installs the functions program-wide. Only the first call takes effect:
// every rules object of the program installs the same six, and rules objects
// are built on several threads, so later calls leave the table as it is. A
// null entry keeps the default. Before any call the defaults are in place.
void InstallCardFunctions(const CardFunctions& functions);

// The default functions' arithmetic, for the wrappers' inline path.
namespace card_defaults {
inline constexpr int kCardsPerDeck = 54;
inline constexpr int kSmallJokerIndex = 52;
inline constexpr int kCardsPerSuit = 13;
constexpr int ComputedFaceValue(int id) {
  const int r = id % kCardsPerDeck;
  if (r >= kSmallJokerIndex) return r == kSmallJokerIndex ? FACE_SMALL_JOKER : FACE_BIG_JOKER;
  return r % kCardsPerSuit + 1;
}
constexpr int ComputedSuit(int id) {
  const int r = id % kCardsPerDeck;
  return r >= kSmallJokerIndex ? SUIT_JOKER : r / kCardsPerSuit;
}
// The face value and suit of every id of up to four decks, looked up rather
// than divided out: rules read them for nearly every card they touch.
inline constexpr int kTabledIds = 4 * kCardsPerDeck;
struct FaceAndSuit {
  int8_t face;
  int8_t suit;
};
inline constexpr auto kFaceAndSuitOfId = [] {
  struct Table {
    FaceAndSuit of[kTabledIds];
  } table{};
  for (int id = 0; id < kTabledIds; ++id) {
    table.of[id] = {static_cast<int8_t>(ComputedFaceValue(id)), static_cast<int8_t>(ComputedSuit(id))};
  }
  return table;
}();
constexpr int FaceValue(int id) {
  return static_cast<unsigned>(id) < static_cast<unsigned>(kTabledIds) ? kFaceAndSuitOfId.of[id].face
                                                                       : ComputedFaceValue(id);
}
constexpr int Suit(int id) {
  return static_cast<unsigned>(id) < static_cast<unsigned>(kTabledIds) ? kFaceAndSuitOfId.of[id].suit
                                                                       : ComputedSuit(id);
}
constexpr int Rank(int id) {
  return id % kCardsPerDeck % kCardsPerSuit + 1;
}
constexpr int PointsOfFace(int face) {
  return face == FACE_FIVE ? 5 : face == FACE_TEN || face == FACE_KING ? 10 : 0;
}
constexpr int Order(int face, int level) {
  if (face == FACE_SMALL_JOKER) return ORDER_SMALL_JOKER;
  if (face == FACE_BIG_JOKER) return ORDER_BIG_JOKER;
  if (face == level) return ORDER_LEVEL_FACE;
  return face;
}
}  // namespace card_defaults

// The installed table. Each entry is atomic so that a thread reading a card
// while another thread builds the first rules object sees either the default
// or the installed function, never a torn pointer; the defaults are in place
// from constant initialisation on.
struct InstalledCardFunctions {
  std::atomic<CardValueFunction> faceValue{DefaultCardFaceValue};
  std::atomic<CardValueFunction> suit{DefaultCardSuit};
  std::atomic<CardValueFunction> rank{DefaultCardRank};
  std::atomic<CardValueFunction> points{DefaultCardPoints};
  std::atomic<CardOrderFunction> orderOfCard{DefaultCardOrderOfCard};
  std::atomic<CardOrderFunction> order{DefaultCardOrder};
};
extern InstalledCardFunctions gInstalledCardFunctions;

// Wrappers over the installed functions; `mode` is handed through untouched.
// Every rule reads cards through them, so an installed default is computed
// in line instead of called.
inline int CardFaceValue(int id, int mode = 0) {
  const CardValueFunction f = gInstalledCardFunctions.faceValue.load(std::memory_order_acquire);
  return f == &DefaultCardFaceValue ? card_defaults::FaceValue(id) : f(id, mode);
}
inline int CardSuit(int id, int mode = 0) {
  const CardValueFunction f = gInstalledCardFunctions.suit.load(std::memory_order_acquire);
  return f == &DefaultCardSuit ? card_defaults::Suit(id) : f(id, mode);
}
inline int CardRank(int id, int mode = 0) {
  const CardValueFunction f = gInstalledCardFunctions.rank.load(std::memory_order_acquire);
  return f == &DefaultCardRank ? card_defaults::Rank(id) : f(id, mode);
}
inline int CardPoints(int id, int mode = 0) {
  const CardValueFunction f = gInstalledCardFunctions.points.load(std::memory_order_acquire);
  return f == &DefaultCardPoints ? card_defaults::PointsOfFace(CardFaceValue(id, mode)) : f(id, mode);
}
inline int CardOrder(int face, int level, int mode = 0) {
  const CardOrderFunction f = gInstalledCardFunctions.order.load(std::memory_order_acquire);
  return f == &DefaultCardOrder ? card_defaults::Order(face, level) : f(face, level, mode);
}
// CardOrder of the card's face value.
inline int CardOrderOfCard(int id, int level, int mode = 0) {
  return CardOrder(CardFaceValue(id, mode), level, mode);
}

// Adds one to counts[face] for each id from the first, stopping at the first
// negative id or after n; returns the number counted. Faces outside 0-15 (a
// variant's card functions could produce them) are counted but not stored.
int CountCardsByFace(const int32_t* ids, int n, int32_t* counts, int mode);
