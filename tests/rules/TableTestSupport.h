// Shared set-up of the table tests: a virtual clock, a seeded table of four
// and a small factory of players.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Clock.h"
#include "rules/GameTable.h"

namespace table_test {

inline constexpr uint64_t kStartTick = 100000;

struct PlayerSpec {
  uint32_t id;
  int32_t chair;
  int32_t score = 100;
  int32_t silver = 1000;
};

inline TablePlayer* MakePlayer(const PlayerSpec& spec) {
  auto* p = new TablePlayer(spec.id, spec.chair);
  p->score = spec.score;
  p->silver = spec.silver;
  return p;
}

// Every test runs in virtual time on a seeded four-chair table, as the card
// game builds it.
template <class Table = CGameTable>
class TableFixture : public ::testing::Test {
 protected:
  TableFixture() : scope_(&clock_), table_(std::make_unique<Table>(-1, 7, 1, 4, 1, 0, 3)) {
    table_->SeedRandom(42);
  }

  // Seats chairs 0..n-1 with ids 101.. and the given score and silver.
  void SeatPlayers(int32_t n, int32_t score = 100, int32_t silver = 1000) {
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_GT(table_->SitDown(MakePlayer({101u + static_cast<uint32_t>(i), i, score, silver})), 0);
    }
  }

  void Advance(uint64_t ms) { clock_.Advance(ms); }

  plat::VirtualClock clock_{kStartTick};
  plat::ScopedClock scope_;
  std::unique_ptr<Table> table_;
};

}  // namespace table_test
