// Shared set-up of the referee tests: a program folder of its own (for
// KvLmSvr.ini and the daily log), virtual time, a seated table of this game
// and helpers that lay out hands and play states directly.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/fs/Paths.h"
#include "platform/log/DailyLog.h"
#include "rules/MainGameRules.h"
#include "tests/rules/RulesTestSupport.h"
#include "tests/support/TempProgramFolder.h"
#include "tools/SelfPlayRobot.h"

namespace referee_test {

using rules_test::Cards;

// The rules with the referee's protected state in reach.
class RefereeRules : public rules_test::TestMainRules {
 public:
  using CGameTable::baseScore_;
  using CGameTable::endKind_;
  using CGameTable::playerOptions_;
  using CGameTable::stake_;
  using CGameTable::teams_;
  using CMainGameRules::dealMode_;
  using CMainGameRules::decidedByPlay_;
  using CMainGameRules::pointsTransferred_;
  using CMainGameRules::sideOut_;
  using CMainGameRules::stillPlaying_;
};

inline constexpr uint32_t kFirstUserId = 501;

// Start values without money and without limits.
inline GameStartParams UnlimitedStartParams() {
  GameStartParams params;
  params.requestedBaseScore = 10;
  params.minScore = INT32_MIN;
  params.maxScore = INT32_MAX;
  params.maxPlayerGames = INT32_MAX;
  params.maxTableGames = INT32_MAX;
  return params;
}

class RefereeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = support::EnterTempProgramFolder("kvlm-referee");
    ASSERT_FALSE(home_.empty());
    plat::ResetDailyLog();
    rules_.SeedRandom(20261219);
    SeatPlayers();
  }
  // Four generated players with the user ids kFirstUserId ... + 3, seated as
  // self-play seats them.
  void SeatPlayers() { ASSERT_TRUE(SeatGeneratedPlayers(rules_, kFirstUserId)); }

  void TearDown() override {
    plat::ResetDailyLog();
    support::LeaveTempProgramFolder(home_);
  }

 public:  // reached from the case tables' lambdas too
  void WriteServerIni(const std::string& text) {
    std::ofstream(home_ + "KvLmSvr.ini", std::ios::binary) << text;
  }

  // Every daily log file of the program folder, joined.
  std::string ReadLogs() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(home_)) {
      if (entry.path().extension() != ".log") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }

  void StartGame() {
    int32_t failChair = -1;
    ASSERT_EQ(rules_.StartGame(&failChair, UnlimitedStartParams()), 1);
  }

  // A play state with the given hands (other cards already played) and
  // `current` to move; the trick is open for a lead.
  void SetHands(const std::map<int32_t, std::string>& hands, int32_t current) {
    TableInfo& info = *rules_.GetTableInfoPtr();
    const int32_t level = info.play.level;
    InitTableInfo(&info);
    info.play.level = level;
    std::fill(&rules_.faceCounts_[0][0], &rules_.faceCounts_[0][0] + kMaxChairs * FACE_COUNT_SLOTS, 0);
    for (int32_t id = 0; id < kDeckCards; ++id) {
      info.play.cards[id] =
          CardState{id, CardFaceValue(id), CardSuit(id), CardRank(id), kCardPlayedEarlier, 0, 0, 0};
    }
    for (const auto& [chair, text] : hands) {
      for (int32_t id : Cards(text)) {
        info.play.cards[id].owner = chair;
        info.play.cards[id].status = kCardInHand;
        ++rules_.faceCounts_[chair][CardFaceValue(id)];
      }
    }
    info.play.dealtCount = kDeckCards;
    for (int32_t i = 0; i < kGameChairs; ++i) rules_.seatOrder_[i] = i;
    rules_.sideOut_ = 0;
    std::fill_n(rules_.stillPlaying_, kGameChairs, 0);
    rules_.decidedByPlay_ = 0;
    rules_.pointsTransferred_ = 0;
    rules_.status_ = kStatusPlaying | kStatusPlayPhase;
    rules_.currentChair_ = current;
  }

  void SetTeams(std::initializer_list<int32_t> teams) {
    std::copy(teams.begin(), teams.end(), rules_.teams_);
  }

  // A record of `cards` from `chair`, typed as the referee reads them.
  PlayRecord MakePlay(int32_t chair, const std::string& cards) {
    PlayRecord play{};
    play.userId = kFirstUserId + static_cast<uint32_t>(chair);
    play.chair = chair;
    play.combination = EmptyCombination();
    const std::vector<int32_t> ids = Cards(cards);
    std::copy(ids.begin(), ids.end(), play.combination.cards);
    play.combination.count = static_cast<int32_t>(ids.size());
    CombinationList readings{};
    const int32_t whole = rules_.CountHandCards(chair) == play.combination.count;
    if (rules_.ClassifyCards(chair, play.combination.cards, COMBINATION_CARD_SLOTS, readings, HT_THROW_MASK,
                             whole) &&
        rules_.SelectStrongestEx(readings)) {
      play.combination.type = readings.entries[0].type;
      play.combination.beatMask = readings.entries[0].beatMask;
      play.combination.value = readings.entries[0].value;
    }
    return play;
  }

  PassRecord MakePass(int32_t chair) {
    PassRecord pass{};
    pass.userId = kFirstUserId + static_cast<uint32_t>(chair);
    pass.roomId = rules_.GetRoomId();
    pass.chair = chair;
    pass.tableNumber = rules_.GetTableNumber();
    return pass;
  }

  // Checks and applies a play; false when the referee refused it.
  bool Play(int32_t chair, const std::string& cards, int32_t* decided = nullptr) {
    PlayRecord play = MakePlay(chair, cards);
    if (!rules_.CheckPlay(&play)) return false;
    rules_.ApplyPlay(&play);
    const int32_t result = rules_.AfterPlay(&play);
    if (decided) *decided = result;
    return true;
  }

  PassRecord Pass(int32_t chair) {
    PassRecord pass = MakePass(chair);
    EXPECT_TRUE(rules_.CheckPass(&pass));
    rules_.AfterPass(&pass);
    return pass;
  }

  SeatGameInfo& Seat(int32_t chair) { return *rules_.GetSeatInfo(chair); }
  PlayState& State() { return *rules_.GetPlayState(); }

  std::string home_;
  plat::VirtualClock clock_{100000};
  plat::ScopedClock scope_{&clock_};
  RefereeRules rules_;
};

}  // namespace referee_test
