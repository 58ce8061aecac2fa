#include "rules/CardFunctions.h"

#include <atomic>
#include <mutex>

namespace {

constexpr int kCardsPerDeck = 54;
constexpr int kSmallJokerIndex = 52;
constexpr int kBigJokerIndex = 53;
constexpr int kCardsPerSuit = 13;

// The installed table. Each entry is atomic so that a thread reading a card
// while another thread builds the first rules object sees either the default
// or the installed function, never a torn pointer; the defaults are in place
// from constant initialisation on.
struct InstalledFunctions {
  std::atomic<CardValueFunction> faceValue{DefaultCardFaceValue};
  std::atomic<CardValueFunction> suit{DefaultCardSuit};
  std::atomic<CardValueFunction> rank{DefaultCardRank};
  std::atomic<CardValueFunction> points{DefaultCardPoints};
  std::atomic<CardOrderFunction> orderOfCard{DefaultCardOrderOfCard};
  std::atomic<CardOrderFunction> order{DefaultCardOrder};
};

constinit InstalledFunctions installed;
std::once_flag installOnce;

template <typename F>
void StoreUnlessNull(std::atomic<F>& slot, F f) {
  if (f) slot.store(f, std::memory_order_release);
}

}  // namespace

int DefaultCardFaceValue(int id, int /*mode*/) {
  int r = id % kCardsPerDeck;
  if (r == kSmallJokerIndex) return FACE_SMALL_JOKER;
  if (r == kBigJokerIndex) return FACE_BIG_JOKER;
  return r % kCardsPerSuit + 1;
}

int DefaultCardSuit(int id, int /*mode*/) {
  int r = id % kCardsPerDeck;
  return r >= kSmallJokerIndex ? SUIT_JOKER : r / kCardsPerSuit;
}

int DefaultCardRank(int id, int /*mode*/) {
  return id % kCardsPerDeck % kCardsPerSuit + 1;
}

int DefaultCardPoints(int id, int mode) {
  switch (CardFaceValue(id, mode)) {
    case FACE_FIVE:
      return 5;
    case FACE_TEN:
    case FACE_KING:
      return 10;
    default:
      return 0;
  }
}

int DefaultCardOrderOfCard(int id, int level, int mode) {
  return CardOrder(CardFaceValue(id, mode), level, mode);
}

int DefaultCardOrder(int face, int level, int /*mode*/) {
  if (face == FACE_SMALL_JOKER) return ORDER_SMALL_JOKER;
  if (face == FACE_BIG_JOKER) return ORDER_BIG_JOKER;
  if (face == level) return ORDER_LEVEL_FACE;
  return face;
}

void InstallCardFunctions(const CardFunctions& f) {
  std::call_once(installOnce, [&f] {
    StoreUnlessNull(installed.faceValue, f.faceValue);
    StoreUnlessNull(installed.suit, f.suit);
    StoreUnlessNull(installed.rank, f.rank);
    StoreUnlessNull(installed.points, f.points);
    StoreUnlessNull(installed.orderOfCard, f.orderOfCard);
    StoreUnlessNull(installed.order, f.order);
  });
}

int CardFaceValue(int id, int mode) {
  return installed.faceValue.load(std::memory_order_acquire)(id, mode);
}
int CardSuit(int id, int mode) {
  return installed.suit.load(std::memory_order_acquire)(id, mode);
}
int CardRank(int id, int mode) {
  return installed.rank.load(std::memory_order_acquire)(id, mode);
}
int CardPoints(int id, int mode) {
  return installed.points.load(std::memory_order_acquire)(id, mode);
}
int CardOrder(int face, int level, int mode) {
  return installed.order.load(std::memory_order_acquire)(face, level, mode);
}
int CardOrderOfCard(int id, int level, int mode) {
  return CardOrder(CardFaceValue(id, mode), level, mode);
}

int CountCardsByFace(const int32_t* ids, int n, int32_t* counts, int mode) {
  int counted = 0;
  for (int i = 0; i < n && ids[i] >= 0; ++i) {
    int face = CardFaceValue(ids[i], mode);
    if (face >= 0 && face < FACE_COUNT_SLOTS) ++counts[face];
    ++counted;
  }
  return counted;
}
