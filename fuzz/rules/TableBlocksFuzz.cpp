// Blocks the table takes from its owner: a result report merged into the kept
// record, a generated-player block, a single user record and a tournament
// record. The first byte picks the viewer's chair; the rest is the block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rules/GameTable.h"

namespace {

class FuzzTable : public CGameTable {
 public:
  FuzzTable() : CGameTable(-1, -1, 1, 4, 1, 0) {
    SeedRandom(1);
    keptResult_.assign(sizeof(GameResultRecord), 0);
    keptResultChair_ = 0;
    for (uint32_t c = 0; c < 4; ++c) SitDown(new TablePlayer(101 + c, static_cast<int32_t>(c)));
  }
};

template <class Record>
Record RecordFrom(const uint8_t* data, size_t size) {
  Record record{};
  std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t ownChair = static_cast<int8_t>(data[0]);
  const uint8_t* block = data + 1;
  const size_t blockSize = size - 1;

  FuzzTable table;
  LevelTitleMap titles;
  table.MergeResultReport(block, static_cast<int32_t>(blockSize), &titles);

  RobotPlayerBlock robots = RecordFrom<RobotPlayerBlock>(block, blockSize);
  table.MakeRobotPlayers(ownChair, &robots);
  UserInfo info = RecordFrom<UserInfo>(block, blockSize);
  table.RemakeRobotPlayer(ownChair, &info);

  const MatchTableRecord record = RecordFrom<MatchTableRecord>(block, blockSize);
  table.ApplySettings(&record);
  GameStartParams params;
  params.maxScore = params.maxPlayerGames = params.maxTableGames = 1000;
  int32_t failChair = -1;
  table.StartGame(&failChair, params);
  GameResultRecord result{};
  table.FinishGame(&result, sizeof result, ownChair, 0, &titles);
  return 0;
}
