// The configurable card-rules engine on top of the table model: the card
// functions and card count, per-chair face counts, hand analysis, a bidding
// phase and a generic set of combination finders (singles, pairs, triples,
// triple with pair, straights, pair, triple and triple-pair straights, bombs,
// long bombs, straight flushes, the four jokers and any selection).
//
// Finders share one contract. They take the source cards (ids, n; -1 slots
// allowed), the source's face counts with the wild cards counted apart
// (CountFaces), the face array length (16, not read) and the wild count, and a
// combination that holds the target on entry (type 0: nothing to beat). On
// success it holds the lowest combination of the finder's type that beats the
// target; on failure it is left as it was. A finder never changes the ids it
// is given. A collector reads a selection as one type and appends at most one
// reading to a list; the climbing collectors re-run their finder on its own
// result until no higher reading exists, so the reading appended is the
// highest the selection allows.
//
// Rules objects are cheap to build: the client builds one on the stack for
// every check and search.
#pragma once

#include <cstdint>

#include "rules/CardCombination.h"
#include "rules/CardFunctions.h"
#include "rules/GameTable.h"
#include "rules/TableRecords.h"

// Table option flags read by the card rules.
inline constexpr uint32_t kTableWildJokers = 0x1;
inline constexpr uint32_t kTableBidSettlesAfterRound = 0x100000;
inline constexpr uint32_t kTableBidDescending = 0x200000;

// Status bits of the card rules' phases.
inline constexpr uint32_t kStatusBidPhase = 0x10;

inline constexpr int kMaxBids = 32;

// One bid as the rules keep it (28 bytes).
struct BidEntry {
  int32_t chair;
  int32_t pass;  // non-zero: the chair passed
  int32_t value;
  int32_t reserved[4];
};
static_assert(sizeof(BidEntry) == 28);

// A bid as a chair sends it: the chair at 12, the pass flag at 16, the value at 20.
struct BidRequest {
  int32_t head[3];
  int32_t chair;
  int32_t pass;
  int32_t value;
};
static_assert(sizeof(BidRequest) == 24);

// The 27 construction values of a rules object, in the order the rules take
// them. The defaults are the values every rules object of this program is
// built with: -1, -1, 1, 4, 1, 0, 3, 108, 2, 32, 0, 16, 13, 0, null, 30, 4, 2,
// 400, 0, 100 and the six default card functions.
struct CardRulesConfig {
  // 1-7: the table model's.
  int32_t roomId = -1;  // keys the server settings and the table records
  int32_t tableNumber = -1;
  int32_t levelScale = 1;
  int32_t chairCount = 4;
  uint32_t tableOptions = kTableWildJokers;
  int32_t extraOption = 0;
  int32_t ignored7 = 3;
  // 8-10: the cards.
  int32_t cardCount = 108;  // valid ids are 0 ... cardCount - 1
  int32_t deckCount = 2;    // bombs of up to 4 x decks cards
  int32_t handCapacity = 32;
  // 11-18: read by no rule.
  int32_t unused11 = 0;
  int32_t unused12 = 16;
  int32_t unused13 = 13;
  int32_t unused14 = 0;
  const void* unusedTable15 = nullptr;
  int32_t unused16 = 30;
  int32_t unused17 = 4;
  int32_t unused18 = 2;
  // 19-21: the bidding phase.
  int32_t highestBid = 400;
  int32_t lowestBid = 0;
  int32_t defaultBid = 100;  // the current bid after every reset
  // 22-27: the card functions.
  CardValueFunction faceValue = DefaultCardFaceValue;
  CardValueFunction suit = DefaultCardSuit;
  CardValueFunction rank = DefaultCardRank;
  CardValueFunction points = DefaultCardPoints;
  CardOrderFunction orderOfCard = DefaultCardOrderOfCard;
  CardOrderFunction order = DefaultCardOrder;
};

class CCardRules : public CGameTable {
 public:
  // Values 1-7 go to the table model; 11-18 have no effect on any rule and
  // are not kept. The six card functions are installed program-wide.
  explicit CCardRules(const CardRulesConfig& config);
  ~CCardRules() override;

  // ---- Table model slots replaced here ----
  void Reset(int32_t full) override;
  int32_t GetTableSummarySize() const override;
  int32_t GetTableInfoSize() const override;
  void* FillTableInfo(void* out, int32_t size, int32_t viewer, int32_t openOnly) override;
  int32_t GetGameStartSize() const override;
  int32_t FillGameStart(void* out, int32_t size, int32_t chair, int32_t noHand) override;
  int32_t GetGameResultSize() const override;
  int32_t ChooseStartChair() override;
  int32_t GetFirstChair(const int32_t* words = nullptr, int32_t b = 0) override;
  uint32_t BeginPlay() override;
  uint32_t EndPlay() override;

  // ---- Card-rules slots, in slot order ----
  virtual bool IsInputEvent(int32_t id) const;
  virtual void FillTableHeader(void* out, int32_t size);
  virtual int32_t DealCard(int32_t chair);
  virtual bool GiveCard(int32_t chair, int32_t toChair, int32_t id);
  virtual void AddPointCard(int32_t id);
  virtual int32_t CollectRoundPoints(int32_t chair);
  virtual bool SetCardState(int32_t id, int32_t owner, int32_t status);
  virtual void MarkChairThrowsOld(int32_t chair);
  virtual void MarkAllThrowsOld();
  virtual int32_t GetHighestCard(int32_t chair) const;
  virtual CardState* FindCardState(int32_t id);
  virtual int32_t GetHandCards(int32_t chair, int32_t* out) const;
  virtual bool IsHandOwner(int32_t chair, const int32_t* ids, int32_t n);
  virtual bool CheckPass(PassRecord* pass);
  virtual bool CheckPlay(PlayRecord* play);
  virtual int32_t ApplyPlay(PlayRecord* play);
  virtual int32_t AddThinkTime(int32_t chair);
  virtual void AddBombBonus(const PlayRecord* play);
  virtual void AddDealBonus(int32_t chair);
  virtual void SetPlayStatus(int32_t unused);
  virtual int32_t AfterPlay(PlayRecord* play);
  virtual int32_t AfterPass(PassRecord* pass);
  virtual void SetLevel(int32_t face);
  // The level face: the face that orders 20. The base promotes none (0).
  virtual int32_t GetLevel() const;
  // Ids with 0 <= id < card count among the first n.
  virtual int32_t CountValidCards(const int32_t* ids, int32_t n) const;
  // Cards the chair holds: the sum of its face counts.
  virtual int32_t CountHandCards(int32_t chair) const;
  virtual int32_t GetPartnerChair(int32_t chair) const;
  // One bid; 1 when taken, 0 when refused (chair outside the table or the
  // 32 bid records used up). *doneOut becomes 1 when bidding has ended.
  virtual int32_t HandleBid(const BidRequest* bid, int32_t* doneOut);
  virtual int32_t StartPlayPhase();
  virtual int32_t OnPlayPhase();
  // Adds the valid ids to counts by face (callers zero counts), wild cards
  // apart in *wildOut when jokers are wild; a selection made only of wild
  // cards is counted by face with no wild card. Returns the valid ids.
  virtual int32_t CountFaces(const int32_t* ids, int32_t n, int32_t* counts, int32_t len,
                             int32_t* wildOut) const;
  virtual bool IsWildCard(int32_t id) const;
  virtual bool IsWildFace(int32_t face) const;
  virtual int32_t CountWildFaceCards(const int32_t* counts, int32_t n, int32_t exceptFace) const;
  // Face searches over faces 0 .. count-1 that have cards; -1 for none.
  virtual int32_t FindHighestFace(const int32_t* counts, int32_t count, int32_t size, int32_t wild) const;
  virtual int32_t FindFaceBeating(const int32_t* counts, int32_t count, int32_t size, int32_t wild,
                                  uint32_t target) const;
  virtual bool FindTwoFacesBeating(const int32_t* counts, int32_t count, int32_t size1, int32_t size2,
                                   int32_t wild, uint32_t target, int32_t* face1Out, int32_t* face2Out) const;
  virtual int32_t TakeFace(int32_t* counts, int32_t count, int32_t size, int32_t* wildInOut);
  // The caller zeroes the list. True when some reading of the types in the
  // mask was appended.
  virtual bool AnalyzeCards(int32_t chair, const int32_t* ids, int32_t n, CardRulesCombinationList& list,
                            uint32_t typeMask);
  virtual bool CanBeat(const CardCombination& last, const CardCombination& candidate) const;
  virtual bool SelectStrongest(CardRulesCombinationList& list);
  virtual bool SelectBeating(const CardCombination& last, CardRulesCombinationList& list);
  virtual int32_t FindLowestFaceAbove(const int32_t* counts, int32_t count, uint32_t target) const;
  // Appends up to n cards of the face (and suit, unless -1) from src to dst's
  // first -1 slot: real cards in source order first, then wild cards; each
  // taken source slot becomes -1. When all n were found the appended cards
  // are sorted (here by raw id). Returns the number taken.
  virtual int32_t TakeCards(int32_t* dst, int32_t dstLen, int32_t* src, int32_t srcCount, int32_t face,
                            int32_t n, int32_t suit);
  virtual bool CollectSingles(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindSingle(const int32_t* ids, int32_t n, CardCombination& comb);
  virtual bool CollectPairs(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindPair(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                        CardCombination& comb);
  virtual bool CollectTriples(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindTriple(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                          CardCombination& comb);
  virtual bool CollectBombs(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  // size 0: the smallest size that has a bomb, from 4 to 4 x decks.
  virtual bool FindBomb(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                        CardCombination& comb, int32_t size);
  virtual bool CollectLongBombs(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindLongBomb(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                            CardCombination& comb, int32_t size);
  virtual bool CollectTriplesWithPair(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindTripleWithPair(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len,
                                  int32_t wild, CardCombination& comb);
  virtual bool CollectStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                            CardCombination& comb, int32_t length);
  virtual bool CollectPairStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindPairStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len,
                                int32_t wild, CardCombination& comb, int32_t pairs);
  virtual bool CollectTripleStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindTripleStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len,
                                  int32_t wild, CardCombination& comb, int32_t triples);
  virtual bool CollectTriplePairStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindTriplePairStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len,
                                      int32_t wild, CardCombination& comb, int32_t groups);
  virtual bool CollectStraightFlushes(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindStraightFlush(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len,
                                 int32_t wild, CardCombination& comb, int32_t length);
  virtual bool CollectFourJokers(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool FindFourJokers(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                              CardCombination& comb);
  virtual bool CollectAny(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);

  int32_t GetCurrentBid() const { return currentBid_; }
  int32_t GetBidCount() const { return bidCount_; }
  const BidEntry& GetBid(int32_t i) const { return bids_[i]; }
  // The chair's count of one face; 0 outside the table.
  int32_t GetFaceCount(int32_t chair, int32_t face) const;

 protected:
  // A finder's own copy of its source: climbing re-runs a finder on the same
  // selection, so the caller's ids stay untouched.
  struct SourceCards {
    SourceCards(const int32_t* src, int32_t count);
    int32_t ids[COMBINATION_CARD_SLOTS];
    int32_t n;
  };

  bool JokersAreWild() const { return (tableOptions_ & kTableWildJokers) != 0; }
  bool IsValidId(int32_t id) const { return id >= 0 && id < cardCount_; }
  int32_t Order(int32_t face) const { return CardOrder(face, GetLevel()); }
  // The order of faces at the level read once, for a search that orders many
  // faces (the level does not change while it runs).
  struct FaceOrder {
    int32_t level;
    int32_t operator()(int32_t face) const { return CardOrder(face, level); }
  };
  FaceOrder OrderAtLevel() const { return FaceOrder{GetLevel()}; }
  // Counts the selection's faces into zeroed counts; returns the valid ids.
  int32_t CountSelection(const int32_t* ids, int32_t n, int32_t* counts, int32_t* wild);
  // Takes exactly n cards of the face from the source into the result; false
  // when the source cannot give them (the counts a caller passed did not
  // match its ids).
  bool TakeExactly(CardCombination& result, SourceCards& source, int32_t face, int32_t n, int32_t suit = -1);
  // TakeCards with the moved cards sorted by raw id or, with sortByOrder, by
  // order and suit.
  int32_t MoveCards(int32_t* dst, int32_t dstLen, int32_t* src, int32_t srcCount, int32_t face, int32_t n,
                    int32_t suit, bool sortByOrder);
  // Ascending by raw id, or by order x 10 + suit at the current level.
  void SortCards(int32_t* cards, int32_t n, bool byOrder);
  // Fills in type, mask, value and count and copies the result into comb.
  static bool Found(CardCombination& comb, CardCombination& result, uint32_t type, uint32_t mask,
                    uint32_t value, int32_t count);

  enum class Climb { kOnce, kClimb };
  // Runs `find` on a copy of `target` and, when climbing, again on each of
  // its results while they rise (a bounded number of times), then appends the
  // last result. False when the list is full or nothing was found.
  template <typename Find>
  bool AppendReading(CombinationSlots list, const CardCombination& target, Climb climb, const Find& find);
  template <typename Find>
  bool AppendReading(CombinationSlots list, Climb climb, const Find& find) {
    CardCombination start{};
    return AppendReading(list, start, climb, find);
  }

  int32_t cardCount_;
  int32_t deckCount_;
  int32_t handCapacity_;
  int32_t highestBid_;
  int32_t lowestBid_;
  int32_t defaultBid_;
  int32_t bidCount_ = 0;
  BidEntry bids_[kMaxBids] = {};
  int32_t currentBid_;
  int32_t faceCounts_[kMaxChairs][FACE_COUNT_SLOTS] = {};

 private:
  bool FindSizedBomb(const int32_t* ids, int32_t n, const int32_t* counts, int32_t wild,
                     CardCombination& comb, int32_t size, int32_t minSize, int32_t maxSize, uint32_t type,
                     uint32_t mask);
  bool FindRunOfSets(const int32_t* ids, int32_t n, const int32_t* counts, int32_t wild,
                     CardCombination& comb, int32_t faces, int32_t perFace, uint32_t type);
  bool FindFaceSet(const int32_t* ids, int32_t n, const int32_t* counts, int32_t wild, CardCombination& comb,
                   int32_t size, uint32_t type);
};

inline constexpr int kMaxClimbSteps = 64;

template <typename Find>
bool CCardRules::AppendReading(CombinationSlots list, const CardCombination& target, Climb climb,
                               const Find& find) {
  if (list.Full()) return false;
  CardCombination reading = target;
  if (!find(reading)) return false;
  if (climb == Climb::kClimb) {
    for (int step = 0; step < kMaxClimbSteps; ++step) {
      CardCombination next = reading;
      // A finder that gave a reading no higher than its target ends the climb.
      if (!find(next) || next.type != reading.type || next.value <= reading.value) break;
      reading = next;
    }
  }
  return list.Append(reading);
}
