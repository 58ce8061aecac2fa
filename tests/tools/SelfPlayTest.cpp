// Whole seeded games under the referee, and the robot's choice of a play.
#include <gtest/gtest.h>

#include "rules/RemotePlay.h"
#include "tests/rules/RefereeTestSupport.h"
#include "tools/SelfPlay.h"
#include "tools/SelfPlayRobot.h"

namespace referee_test {
namespace {

// Runs in a program folder of its own: nothing a run reads or logs touches
// the build tree.
using SelfPlayRunTest = RefereeFixture;

// Two fixed seeds, so a failure can be replayed. The run is not verbose, and a clean one is
// expected to log nothing, so the first collected line serves as the failure message.
TEST_F(SelfPlayRunTest, SeededGamesKeepEveryInvariant) {
  struct Case {
    uint64_t seed;
    int64_t games;
  };
  for (const Case& c : {Case{1, 150}, Case{0xC0FFEE, 150}}) {
    std::vector<std::string> log;
    SelfPlayOptions options;
    options.games = c.games;
    options.seed = c.seed;
    options.log = [&log](const std::string& line) { log.push_back(line); };
    const SelfPlayReport report = RunSelfPlay(options);
    // A run can fail with nothing logged, and front() on an empty vector is undefined, hence the
    // guard. The later check of the empty log needs none, because its message is evaluated only
    // when the log has a line.
    EXPECT_TRUE(report.Passed()) << (log.empty() ? "" : log.front());
    EXPECT_EQ(report.games, c.games);
    EXPECT_EQ(report.unfinished, 0);
    EXPECT_EQ(report.rejected, 0) << "a play the client's reading allows was refused";
    // Every game needs at least 4 leads and every chair moves between them.
    EXPECT_GT(report.plays, 10 * c.games);
    EXPECT_GT(report.passes, 0);
    EXPECT_TRUE(log.empty()) << log.front();
  }
}

// Compares totals only: two runs that differ in moves but agree in both counts would still match.
TEST_F(SelfPlayRunTest, SameSeedPlaysTheSameGames) {
  SelfPlayOptions options;
  options.games = 20;
  options.seed = 77;
  const SelfPlayReport a = RunSelfPlay(options);
  const SelfPlayReport b = RunSelfPlay(options);
  EXPECT_EQ(a.plays, b.plays);
  EXPECT_EQ(a.passes, b.passes);
}

TEST_F(SelfPlayRunTest, VerboseRunPrintsEveryPlayAndPass) {
  int64_t plays = 0, passes = 0;
  SelfPlayOptions options;
  options.games = 2;
  options.verbose = true;
  options.log = [&](const std::string& line) {
    // Adds 1 for a matching line and 0 otherwise. The pattern for passes has no trailing space, so
    // it also matches at the end of a line.
    plays += line.find(" plays ") != std::string::npos;
    passes += line.find(" passes") != std::string::npos;
  };
  const SelfPlayReport report = RunSelfPlay(options);
  EXPECT_EQ(plays, report.plays);
  EXPECT_EQ(passes, report.passes);
}

// The invariants hold the referee to account: a referee that breaks one
// piece of its bookkeeping is caught, and the log names what broke.
enum class Fault {
  kLosesTrickPoints,
  kFavoursChairZero,
  kMiscountsFaces,
  kLosesAnOwner,
  kRepeatsAnId,
  kFailsDeckCheck
};

// Each override lets the real rules do their work and then damages one result if its fault is
// selected, so the rest of the bookkeeping stays right and the failure can be pinned to one
// invariant.
class FaultyReferee : public CMainGameRules {
 public:
  explicit FaultyReferee(Fault fault) : CMainGameRules(CardRulesConfig{.tableNumber = 1}), fault_(fault) {}

  int32_t CollectRoundPoints(int32_t chair) override {
    const int32_t points = CMainGameRules::CollectRoundPoints(chair);
    // The returned points stay as they were; only the seat's running total falls behind by 5.
    // Tricks worth less than 5 are left alone.
    if (SeatGameInfo* seat = GetSeatInfo(chair); fault_ == Fault::kLosesTrickPoints && seat && points >= 5) {
      seat->capturedPoints -= 5;
    }
    return points;
  }
  int32_t ComputeScores(GameResultRecord* result, int32_t size, int32_t chair, int32_t* changes) override {
    const int32_t computed = CMainGameRules::ComputeScores(result, size, chair, changes);
    if (fault_ != Fault::kFavoursChairZero) return computed;
    // One point moves from chair 1 to chair 0, so the sum of the changes is unaltered: 0, 0
    // becomes 1, -1. Adding them up cannot reveal this fault; the scores have to be checked chair
    // by chair.
    ++changes[0];
    --changes[1];
    return 1;
  }
  // The first play of every game breaks the stack or the face counts.
  int32_t ApplyPlay(PlayRecord* play) override {
    const int32_t result = CMainGameRules::ApplyPlay(play);
    PlayState& state = *GetPlayState();
    const int32_t first = play->combination.cards[0];
    // The base class has already applied the play, so its cards count as out of hand. After an
    // opening pair 2 cards are out and the play has 2; if a single follows, 3 are out against 1,
    // and the fault is not repeated.
    const bool firstPlay =
        std::count_if(std::begin(state.cards), std::end(state.cards),
                      [](const CardState& c) { return c.status != kCardInHand; }) == play->combination.count;
    if (!firstPlay) return result;
    // Only the count is raised, no card moves, so the counts no longer match the cards.
    if (fault_ == Fault::kMiscountsFaces) ++faceCounts_[play->chair][0];
    for (CardState& card : state.cards) {
      if (card.id != first) continue;
      if (fault_ == Fault::kLosesAnOwner) card.owner = 7;
      // The replacement must differ from the card's own id to produce a duplicate: card 12 becomes
      // 0, while card 0 becomes 1.
      if (fault_ == Fault::kRepeatsAnId) card.id = first == 0 ? 1 : 0;
    }
    return result;
  }
  bool CheckDeck() const override { return fault_ != Fault::kFailsDeckCheck && CMainGameRules::CheckDeck(); }

 private:
  Fault fault_;
};

TEST_F(SelfPlayRunTest, FaultyRefereeFailsTheInvariants) {
  struct Case {
    Fault fault;
    const char* logged;
    bool cards, points, zeroSum;  // the report's flags: only the broken one is cleared
  };
  const Case cases[] = {
      {Fault::kLosesTrickPoints, "points add up to", true, false, true},
      {Fault::kFavoursChairZero, "chair 0 scored", true, true, false},
      {Fault::kMiscountsFaces, "disagree", false, true, true},
      {Fault::kLosesAnOwner, "has no owner", false, true, true},
      {Fault::kRepeatsAnId, "not a permutation of the deck", false, true, true},
      {Fault::kFailsDeckCheck, "the deck check fails", false, true, true},
  };
  for (const Case& c : cases) {
    std::string log;
    SelfPlayOptions options;
    options.games = 5;
    // Captures the loop's case by reference, which is fine because the run ends before the case
    // goes out of scope.
    options.makeRules = [&c] { return std::make_unique<FaultyReferee>(c.fault); };
    options.log = [&log](const std::string& line) { log += line + "\n"; };
    const SelfPlayReport report = RunSelfPlay(options);
    EXPECT_FALSE(report.Passed()) << c.logged;
    // The lines are joined into one string, so the expected text may stand in any of them; the
    // failure message shows at most 400 characters.
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << " not in:\n" << log.substr(0, 400);
    EXPECT_EQ(report.cardsConserved, c.cards) << c.logged;
    EXPECT_EQ(report.pointsConserved, c.points) << c.logged;
    EXPECT_EQ(report.zeroSum, c.zeroSum) << c.logged;
  }
}

// The report is filled by hand, so no game is played. The two flags left alone must print as yes,
// and 0.25 seconds must gain a third decimal.
TEST_F(SelfPlayRunTest, SummaryLine) {
  SelfPlayReport report;
  report.games = 3;
  report.plays = 90;
  report.passes = 70;
  report.rejected = 1;
  report.pointsConserved = false;
  report.seconds = 0.25;
  EXPECT_EQ(FormatSelfPlaySummary(report),
            "games=3 plays=90 passes=70 rejected=1 cards_conserved=yes points_conserved=no zero_sum=yes "
            "seconds=0.250");
  EXPECT_FALSE(report.Passed());
}

class RobotTest : public RefereeFixture {
 public:
  // Only the combination is built and stored; nothing is applied to the stack. The cards on the
  // table therefore need not come from the chair's hand: chair 0 holds just Qd in the cases below,
  // yet "leads" 8d or Ad Ah.
  void SetLast(int32_t chair, const std::string& cards) {
    State().lastChair = chair;
    State().lastCombination = MakePlay(chair, cards).combination;
  }
};

TEST_F(RobotTest, ChoosesTheLowestPlayThatBeatsOrPasses) {
  struct Case {
    const char* hand;
    const char* last;    // null: a lead
    const char* chosen;  // null: a pass
  };
  // A lead takes the lowest face with its pair, if there is one. Answers keep the size of the last
  // play (9c on 8d, 9c 9h on 8d 8c) unless a special group wins: 5h 10h Kh beats a pair of aces,
  // and four sixes beat a mixed 5 10 K.
  const Case cases[] = {
      {"3d 9c 9h Ac", nullptr, "3d"},
      {"3d 3h 4c 9c Ac", nullptr, "3d 3h"},
      {"3d 9c 9h Ac", "8d", "9c"},
      {"3d 9c 9h Ac", "8d 8c", "9c 9h"},
      {"3d 9c 9h Ac", "Ad Ah", nullptr},
      {"3d 5h 10h Kh", "Ad Ah", "5h 10h Kh"},
      {"3d 6c 6h 6s 6d", "5d 10c Kd", "6c 6h 6s 6d"},
      {"4d 5c 6h 7s 8d 3c", "3d 4c 5h 6s 7d", "4d 5c 6h 7s 8d"},
  };
  for (const Case& c : cases) {
    SetHands({{1, c.hand}, {0, "Qd"}}, 1);
    if (c.last) SetLast(0, c.last);
    PlayRecord play{};
    const bool plays = ChooseRobotPlay(rules_, 1, &play);
    // Stops the test on a mismatch, since the lines below would otherwise build the expected cards
    // from a null text.
    ASSERT_EQ(plays, c.chosen != nullptr) << c.hand << " on " << (c.last ? c.last : "a lead");
    if (!plays) continue;
    std::vector<int32_t> expected = Cards(c.chosen);
    std::vector<int32_t> got = rules_test::CardsOf(play.combination);
    // The order of cards within a play does not matter here, so both lists are sorted before
    // comparing.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << c.hand;
    EXPECT_EQ(play.chair, 1);
    EXPECT_EQ(play.userId, kFirstUserId + 1);
    EXPECT_TRUE(rules_.CheckPlay(&play)) << c.hand;
  }
}

// A robot keeps its own hand from the deal on, as a client does: after
// every play and pass of whole games it still holds what the referee says it
// holds, in the same order, with the same face counts.
TEST_F(RobotTest, KeptHandsFollowTheReferee) {
  for (int32_t game = 0; game < 3; ++game) {
    StartGame();
    RobotHand kept[kGameChairs];
    // The only full reading of the hands in a game; from here on a kept hand changes only through
    // RemovePlayedCards.
    for (int32_t chair = 0; chair < kGameChairs; ++chair) kept[chair] = ReadRobotHand(rules_, chair);
    bool decided = false;
    // The limit of 400 steps keeps a game that never ends from hanging the test; it then fails the
    // check on decided after the loop.
    for (int32_t step = 0; step < 400 && !decided; ++step) {
      const int32_t chair = rules_.GetCurrentChair();
      ASSERT_TRUE(chair >= 0 && chair < kGameChairs);
      PlayRecord chosen{}, received{};
      // The choice is made from the kept hand, then goes through the same request check a client's
      // play would. If the robot has no play, or its play is refused, the chair passes instead.
      if (ChooseRobotPlay(rules_, chair, kept[chair], &chosen) &&
          AcceptPlayRequest(rules_, chair, &chosen, PlayRequestSize(chosen.combination.count), &received)) {
        rules_.ApplyPlay(&received);
        decided = rules_.AfterPlay(&received) == 1;
        RemovePlayedCards(rules_, received.combination, kept[chair]);
      } else {
        PassRecord pass = MakePass(chair), accepted{};
        ASSERT_TRUE(AcceptPassRequest(rules_, chair, &pass, sizeof pass, &accepted));
        decided = rules_.AfterPass(&accepted) == 1;
      }
      // Checks every chair, not just the one that moved, so a change to the wrong hand shows at
      // once.
      for (int32_t c = 0; c < kGameChairs; ++c) {
        const RobotHand read = ReadRobotHand(rules_, c);
        ASSERT_EQ(kept[c].n, read.n) << "game " << game << " step " << step << " chair " << c;
        // Compares the whole arrays, including the slots past n, so removing cards must leave the
        // tail just as a fresh reading does.
        EXPECT_TRUE(std::equal(std::begin(read.ids), std::end(read.ids), std::begin(kept[c].ids)));
        EXPECT_TRUE(std::equal(std::begin(read.counts), std::end(read.counts), std::begin(kept[c].counts)));
        EXPECT_EQ(kept[c].wild, read.wild);
      }
    }
    EXPECT_TRUE(decided) << "game " << game;
    rules_.EndPlay();
    rules_.BeginGame(nullptr, 0);
  }
}

}  // namespace
}  // namespace referee_test
