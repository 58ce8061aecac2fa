/*
 * Keeps the program-wide table of card functions and supplies the defaults it starts with. The
 * defaults for points and for the order of a card read the face through the installed functions,
 * so installing another face function changes their results too.
 */
#include "rules/CardFunctions.h"

#include <atomic>
#include <mutex>

namespace {

std::once_flag installOnce;

template <typename F>
void StoreUnlessNull(std::atomic<F>& slot, F f) {
  // The release store pairs with the acquire loads in the wrappers.
  if (f) slot.store(f, std::memory_order_release);
}

}  // namespace

constinit InstalledCardFunctions gInstalledCardFunctions;

int DefaultCardFaceValue(int id, int /*mode*/) {
  return card_defaults::FaceValue(id);
}

int DefaultCardSuit(int id, int /*mode*/) {
  return card_defaults::Suit(id);
}

int DefaultCardRank(int id, int /*mode*/) {
  return card_defaults::Rank(id);
}

int DefaultCardPoints(int id, int mode) {
  return card_defaults::PointsOfFace(CardFaceValue(id, mode));
}

int DefaultCardOrderOfCard(int id, int level, int mode) {
  return CardOrder(CardFaceValue(id, mode), level, mode);
}

int DefaultCardOrder(int face, int level, int /*mode*/) {
  return card_defaults::Order(face, level);
}

void InstallCardFunctions(const CardFunctions& f) {
  // Threads that arrive during the first call wait for it, so after returning each caller finds
  // the table complete.
  std::call_once(installOnce, [&f] {
    InstalledCardFunctions& installed = gInstalledCardFunctions;
    StoreUnlessNull(installed.faceValue, f.faceValue);
    StoreUnlessNull(installed.suit, f.suit);
    StoreUnlessNull(installed.rank, f.rank);
    StoreUnlessNull(installed.points, f.points);
    StoreUnlessNull(installed.orderOfCard, f.orderOfCard);
    StoreUnlessNull(installed.order, f.order);
  });
}

int CountCardsByFace(const int32_t* ids, int n, int32_t* counts, int mode) {
  int counted = 0;
  // With the default functions, ids 0, 54, -1, 5 add 2 to counts[1] and return 2; the 5 is not
  // reached.
  for (int i = 0; i < n && ids[i] >= 0; ++i) {
    int face = CardFaceValue(ids[i], mode);
    if (face >= 0 && face < FACE_COUNT_SLOTS) ++counts[face];
    ++counted;
  }
  return counted;
}
