// What one client may send the stand-in game server, taken as the server
// takes it, with no socket: the first byte picks the form.
//   even: the bytes are the connection's stream (greeting, frames, stages
//         with the cipher off), read by the request reader and handed to a
//         hosting table;
//   odd:  the bytes are records [u32 code][u16 length][length bytes], handed
//         to the host as decoded requests from a client seated at a table in
//         play with three robots, the time moving on between them.
// Whatever the bytes, the reader holds at most one unfinished frame and
// message, every answer names a request that asked for one, and the table's
// deck stays whole with the 200 card points on the table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>

#include "platform/base/Bytes.h"
#include "tests/peers/GameHost.h"
#include "tests/peers/GameProtocol.h"
#include "tests/peers/RequestReader.h"

namespace {

using namespace peers;

constexpr int32_t kRoom = 1;
constexpr size_t kLimit = 64 << 10;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

GameHostOptions Options() {
  GameHostOptions o;
  o.roomId = kRoom;
  o.tables = 2;
  o.robotsPerTable = 3;
  o.turnSeconds = 5;
  o.robotDelayMs = 100;
  o.dealHoldMs = 0;
  o.seed = 99;
  return o;
}

void CheckTable(GameHost& host, int32_t table) {
  CMainGameRules& rules = *host.Referee(table);
  if (!host.IsPlaying(table)) return;
  std::array<int32_t, 108> seen{};
  int32_t points = rules.GetPlayState()->trickPoints;
  for (const CardState& card : rules.GetPlayState()->cards) {
    Check(card.id >= 0 && card.id < 108 && seen[static_cast<size_t>(card.id)]++ == 0);
    Check(card.owner >= 0 && card.owner < 4);
  }
  for (int32_t chair = 0; chair < 4; ++chair)
    points += rules.GetSeatInfo(chair)->capturedPoints + rules.GetCapturedPoints(chair);
  Check(points == 200);
}

void CheckAnswers(const std::vector<HostMessage>& out, const std::set<int32_t>& expecting) {
  std::set<int32_t> answered;
  for (const HostMessage& m : out) {
    if (m.kind != HostMessage::Kind::kReply) continue;
    Check(expecting.count(m.messageId) == 1);
    Check(answered.insert(m.messageId).second);
  }
}

void FeedStream(const uint8_t* data, size_t size) {
  GameHost host(Options());
  host.Connect(1, 0);
  RequestReader reader({}, ReaderLimits{kLimit, kLimit});
  std::set<int32_t> expecting;
  uint64_t now = 0;
  // In pieces, as a socket hands them over.
  for (size_t at = 0; at < size;) {
    const size_t n = std::min<size_t>(size - at, 1 + data[at] % 97);
    RequestReader::Result result;
    reader.Feed(data + at, n, &result);
    at += n;
    Check(reader.BufferedBytes() <= kLimit + 2 * (kMaxFrameLength + 4));
    for (const ReceivedRequest& request : result.requests) {
      Check(request.data.size() <= kLimit);
      if (request.responseExpected) expecting.insert(request.messageId);
      host.Request(1, request, now);
    }
    host.Tick(now += 50);
    if (result.broken) break;
  }
  CheckAnswers(host.TakeMessages(), expecting);
  CheckTable(host, 0);
}

void FeedRecords(const uint8_t* data, size_t size) {
  GameHost host(Options());
  host.Connect(1, 0);
  int32_t id = 0;
  host.Request(1, ReceivedRequest{++id, game::GR_ENTER_GAME, 1, game::EnterRequest({77, kRoom, 0, 0}), 1}, 0);
  host.Request(1, ReceivedRequest{++id, game::GR_START_GAME, 0, game::Ids32({77, kRoom, 0, 0}), 1}, 0);
  host.TakeMessages();
  std::set<int32_t> expecting;
  uint64_t now = 0;
  plat::ByteReader in(data, size);
  while (in.remaining() >= 6) {
    const int32_t code = static_cast<int32_t>(in.U32());
    const uint16_t length = in.U16();
    const size_t take = std::min<size_t>(length, in.remaining());
    std::vector<uint8_t> body(take);
    in.Bytes(body.data(), take);
    ReceivedRequest request{++id, code, code & 1, std::move(body), 1};
    if (request.responseExpected) expecting.insert(request.messageId);
    host.Request(1, request, now);
    host.Tick(now += 400);
    CheckAnswers(host.TakeMessages(), expecting);
    CheckTable(host, 0);
  }
  // The robots and the time finish whatever game is left.
  for (int i = 0; i < 4000 && host.IsPlaying(0); ++i) host.Tick(now = std::max(now + 1, host.NextDueMs()));
  Check(!host.IsPlaying(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1)
    FeedRecords(data + 1, size - 1);
  else
    FeedStream(data + 1, size - 1);
  return 0;
}
