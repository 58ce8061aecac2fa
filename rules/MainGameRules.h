// This game's rules on top of the card-rules engine: the kept table state of
// a deal and its records, this game's recognisers (singles, pairs, straights,
// pair straights, bombs, 510K, groups with kickers and group sequences, the
// jokers being wild cards), the stricter comparison, the deal, the play checks
// and the scoring.
//
// Every rules object of the program is built with the same values, the
// defaults of CardRulesConfig.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rules/CardRules.h"

inline constexpr int32_t kDefaultTurnWaitSeconds = 30;

class CMainGameRules : public CCardRules {
 public:
  explicit CMainGameRules(const CardRulesConfig& config = CardRulesConfig{});
  ~CMainGameRules() override;

  // ---- Table model slots replaced here ----
  void Reset(int32_t full) override;
  int32_t ResetGame() override;
  int32_t StartDeal() override;
  // The kept TableInfo, created on first use.
  void* GetTableInfo() override;
  int32_t GetTableSummarySize() const override;
  int32_t FillTableSummary(void* out, int32_t size, int32_t viewer, int32_t openOnly) override;
  int32_t GetTableInfoSize() const override;
  // The kept record as `viewer` may see it; null when out is null or smaller
  // than a TableInfo.
  void* FillTableInfo(void* out, int32_t size, int32_t viewer, int32_t openOnly) override;
  int32_t GetGameStartSize() const override;
  // The header for `chair`; returns the cards copied into its hand area, or
  // noHand when noHand is non-zero (the area then stays zero); -1 when out is
  // null or smaller than a GameStartInfo.
  int32_t FillGameStart(void* out, int32_t size, int32_t chair, int32_t noHand) override;
  int32_t GetGameResultSize() const override;
  int32_t FillGameResult(GameResultRecord* result, int32_t size, int32_t chair) override;
  int32_t SetGroups() override;
  // The turn ring of the seat order: one step back around it.
  int32_t GetNextChair(int32_t chair) const override;
  int32_t GetPrevChair(int32_t chair) const override;
  int32_t GetFirstChair(const int32_t* words = nullptr, int32_t b = 0) override;
  int32_t ComputeScores(GameResultRecord* result, int32_t size, int32_t chair, int32_t* changes) override;
  int32_t FillResultBaseScore(GameResultRecord* result, int32_t size, int32_t chair) override;
  int32_t ApplyResult(GameResultRecord* result, int32_t size) override;
  int32_t ApplyBaseScore(GameResultRecord* result, int32_t size, int32_t* scoreChanges,
                         int32_t* silverChanges) override;

  // ---- Card-rules slots replaced here ----
  void FillTableHeader(void* out, int32_t size) override;
  int32_t DealCard(int32_t chair) override;
  bool GiveCard(int32_t chair, int32_t toChair, int32_t id) override;
  void AddPointCard(int32_t id) override;
  int32_t CollectRoundPoints(int32_t chair) override;
  bool SetCardState(int32_t id, int32_t owner, int32_t status) override;
  void MarkChairThrowsOld(int32_t chair) override;
  void MarkAllThrowsOld() override;
  int32_t GetHighestCard(int32_t chair) const override;
  CardState* FindCardState(int32_t id) override;
  // The chair's cards in hand in stack order, at most 32.
  int32_t GetHandCards(int32_t chair, int32_t* out) const override;
  bool CheckPass(PassRecord* pass) override;
  bool CheckPlay(PlayRecord* play) override;
  int32_t ApplyPlay(PlayRecord* play) override;
  int32_t AddThinkTime(int32_t chair) override;
  void AddBombBonus(const PlayRecord* play) override;
  void AddDealBonus(int32_t chair) override;
  int32_t AfterPlay(PlayRecord* play) override;
  int32_t AfterPass(PassRecord* pass) override;
  void SetLevel(int32_t face) override;
  // The level face of the kept record (1 until set).
  int32_t GetLevel() const override;
  // Both jokers, when the table option makes them wild.
  bool IsWildCard(int32_t id) const override;
  bool CanBeat(const CardCombination& last, const CardCombination& candidate) const override;
  // As the base, the moved cards sorted by order (SortCardsByOrder).
  int32_t TakeCards(int32_t* dst, int32_t dstLen, int32_t* src, int32_t srcCount, int32_t face, int32_t n,
                    int32_t suit) override;
  bool FindSingle(const int32_t* ids, int32_t n, CardCombination& comb) override;
  bool FindPair(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                CardCombination& comb) override;
  // Two small and two big jokers counted as faces are the bomb (value 20)
  // whatever the size, when that beats the target.
  bool FindBomb(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                CardCombination& comb, int32_t size) override;
  bool FindStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                    CardCombination& comb, int32_t length) override;
  bool CollectTriplePairStraights(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list) override;
  bool FindTriplePairStraight(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                              CardCombination& comb, int32_t groups) override;

  // ---- Added slots ----
  virtual bool SelectStrongestEx(CombinationList& list);
  virtual bool SelectBeatingEx(const CardCombination& last, CombinationList& list);
  // Zeroes the list and appends every reading of the selection among the
  // types in the mask. wholeHand: the selection is the chair's whole hand,
  // which may carry fewer kickers.
  virtual bool ClassifyCards(int32_t chair, const int32_t* ids, int32_t n, CombinationList& list,
                             uint32_t typeMask, int32_t wholeHand);
  virtual bool CollectSinglesEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool CollectPairsEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool CollectTriplesWithPairEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list,
                                        int32_t wholeHand);
  virtual bool FindTripleWithPairEx(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len,
                                    int32_t wild, CardCombination& comb, int32_t wholeHand);
  virtual bool CollectStraightsEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool CollectPairStraightsEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual bool CollectBombsEx(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  virtual int32_t FindChairByRank(int32_t rank) const;
  virtual bool CheckDeck() const;

  // ---- Steps of the deal, the play and the scoring ----
  // The server settings file beside the program, "KvLmSvr.ini".
  static std::string GetServerIniPath();
  // The value of `section` keyed by this table's room id in that file.
  int32_t ReadServerSetting(const char* section, int32_t defaultValue);
  void MarkFourJokers();
  void SetGroupsAfterFanPai();
  bool IsGameDecided(int32_t currentChair, int32_t player) const;
  bool IsGameDecidedAfterPass(int32_t leader, int32_t trickPoints) const;
  void AssignRemainingRanks();
  // The card points of the cards the chair still holds in hand.
  int32_t GetCapturedPoints(int32_t chair) const;
  void TransferCapturedPoints();
  // True once the current game was decided by play (reset by the next deal).
  bool IsDecidedByPlay() const { return decidedByPlay_ != 0; }

  // ---- Recognisers and helpers ----
  // Ascending by order x 10 + suit: 3 4 ... K A 2, small joker, big joker.
  void SortCardsByOrder(int32_t* ids, int32_t n);
  // Faces 1-13 that can give `size` cards with the wild ones, lowest value
  // (size term plus order) above target; a lone wild single reads as face 14.
  int32_t FindLowestFaceForBomb(const int32_t* counts, int32_t len, int32_t size, int32_t wild,
                                uint32_t target) const;
  bool Find510K(const int32_t* ids, int32_t count, const int32_t* counts, int32_t len, int32_t wild,
                CardCombination& comb);
  bool Collect510K(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list);
  bool CollectGroupsWithKickers(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list,
                                int32_t wholeHand);
  bool FindGroupWithKickers(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                            CardCombination& comb, int32_t wholeHand);
  bool CollectGroupSequences(const int32_t* ids, int32_t n, int32_t c, CombinationSlots list,
                             int32_t wholeHand);
  bool FindGroupSequence(const int32_t* ids, int32_t n, const int32_t* counts, int32_t len, int32_t wild,
                         CardCombination& comb, int32_t wholeHand);
  // Plans k kicker cards by face into plan (zeroed by the caller), faces with
  // the fewest cards first; returns the cards the wild ones must supply.
  int32_t PickKickers(const int32_t* counts, int32_t* plan, int32_t len, int32_t k);
  // Takes the planned kickers, then up to nWild wild cards; returns the cards taken.
  int32_t TakeKickers(const int32_t* plan, int32_t len, int32_t* dst, int32_t dstCount, int32_t* src,
                      int32_t srcCount, int32_t nWild);
  // The first face (3 ... A, then 2) that makes a group of `size` above target
  // without breaking a larger group; *shortOut = the wild cards it needs.
  int32_t FindGroupFaceExact(const int32_t* counts, int32_t len, int32_t size, int32_t wild, uint32_t target,
                             int32_t* shortOut) const;
  // The same, allowing a face that holds more than `size` cards.
  int32_t FindGroupFaceAny(const int32_t* counts, int32_t len, int32_t size, int32_t wild, uint32_t target,
                           int32_t* shortOut) const;

  TableInfo* GetTableInfoPtr();
  PlayState* GetPlayState() { return &GetTableInfoPtr()->play; }
  const PlayState* GetPlayState() const { return &KeptRecord().play; }
  // Null for a chair outside the four.
  SeatGameInfo* GetSeatInfo(int32_t chair);
  const SeatGameInfo* GetSeatInfo(int32_t chair) const;
  int32_t GetTurnWait() const { return turnWait_; }

 protected:
  struct DealtHands {
    int32_t cards[kGameChairs][kHandSlots];
  };
  static_assert(sizeof(DealtHands) == 512);

  bool IsGameChair(int32_t chair) const { return chair >= 0 && chair < kGameChairs; }
  // The kept record for reading; before one is made, a record as
  // InitTableInfo leaves it, which is what the first use would make.
  const TableInfo& KeptRecord() const;
  void ResetDealState();
  // The deal's own state as a new deal finds it.
  void ClearDealTable();
  void AdjustFaceCount(int32_t chair, int32_t id, int32_t delta);
  // Each chair's captured points as the end-of-game transfer leaves them.
  void ComputeTransferredPoints(int32_t* points);
  // 0 or 1 for the team with more points, -1 for a tie.
  int32_t WinningTeam(const int32_t* points);
  // Records that play decided the game and which side won it.
  void EndGameByPlay();
  // Gives the turn to `chair` with its turn wait and retires its old throws.
  void PassTurnTo(int32_t chair);
  void ClearScoreHistory();

  std::unique_ptr<DealtHands> dealtHands_;  // allocated by the first deal
  std::unique_ptr<TableInfo> tableInfo_;    // allocated on first use
  int32_t dealMode_ = 0;                    // 0, 8 or 16
  int32_t turnedCard_ = NO_CARD;
  int32_t turnedPass_ = 0;
  int32_t turnWait_ = kDefaultTurnWaitSeconds;
  int32_t scoreHistory_[kMaxChairs][kScoreHistoryGames] = {};
  int32_t scoreTotals_[kMaxChairs] = {};
  int32_t seatOrder_[kGameChairs] = {0, 1, 2, 3};
  int32_t sideOut_ = 0;
  int32_t stillPlaying_[kGameChairs] = {};
  int32_t openHand_[kGameChairs] = {};
  int32_t decidedByPlay_ = 0;
  int32_t pointsTransferred_ = 0;  // the end-of-game transfer ran
};

// This game's rules built with the values every rules object of the program
// is built with, for a table of `roomId` and `tableNumber`.
std::unique_ptr<CMainGameRules> MakeMainGameRules(int32_t roomId, int32_t tableNumber);
