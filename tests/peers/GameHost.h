// The game side of the stand-in server, as a state machine with no socket in
// it: one room of tables, four chairs each, seated with client connections
// or robots, playing whole games under the table referee. It takes decoded
// requests, connection events and the time; it answers with replies,
// notifications and connection closes, which the caller sends. Time is given
// by the caller in milliseconds, so tests run it in virtual time.
//
// A game: every chair sends the start request (robots are ready at once),
// the referee deals, each chair gets its game start; after the deal hold
// (the client's deal animation) the turns run: plays and passes are checked
// by the referee, answered and reported to every chair; robots move after a
// short delay; a client's chair that lets its turn run past the overtime is
// played for by the server, which announces auto-play for it and keeps
// playing for it until the client switches auto-play off. A client that drops
// during a game is played for until the game ends, then its chair is freed.
// Bad records get the refusal code of their request and change nothing; they
// never touch another chair or table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rules/MainGameRules.h"
#include "tests/peers/RequestReader.h"

namespace peers {

using ConnectionId = uint64_t;

struct HostMessage {
  enum class Kind { kReply, kNotify, kClose };
  Kind kind = Kind::kNotify;
  ConnectionId connection = 0;
  int32_t messageId = 0;  // a reply's request
  int32_t code = 0;       // the result code or the notification id
  std::vector<uint8_t> data;
  std::string reason;  // why a connection is closed
};

struct GameHostOptions {
  int32_t roomId = 1;
  int32_t tables = 1;
  int32_t robotsPerTable = 0;  // 0 to 3; robots take the highest chairs
  int32_t turnSeconds = 30;    // seconds of every turn
  uint32_t robotDelayMs = 800;
  uint32_t dealHoldMs = 4000;  // no move before the clients have dealt
  uint64_t seed = 0;           // 0: every table seeds its deals from the kernel
  int32_t silver = 100000;     // each player's silver at the table
  int32_t baseScore = 10;
  int32_t stakeCap = 10;
};

// What a table's games came to, for tests and reports.
struct TableRecordOfPlay {
  int64_t gamesFinished = 0;
  int64_t plays = 0;
  int64_t passes = 0;
  int64_t serverMoves = 0;          // robots and chairs played for
  int64_t refusals = 0;             // requests refused
  std::vector<uint8_t> lastResult;  // the last game's result as chair 0 got it
};

class GameHost {
 public:
  explicit GameHost(const GameHostOptions& options);
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  void Connect(ConnectionId connection, uint64_t nowMs);
  void Request(ConnectionId connection, const ReceivedRequest& request, uint64_t nowMs);
  void Disconnect(ConnectionId connection, uint64_t nowMs);
  // Moves robots and chairs played for, and plays for chairs past overtime.
  void Tick(uint64_t nowMs);
  // When Tick next has something to do; UINT64_MAX when nothing waits.
  uint64_t NextDueMs() const;
  // The replies, notifications and closes produced so far, in order.
  std::vector<HostMessage> TakeMessages();

  const GameHostOptions& options() const { return options_; }
  int32_t TableCount() const { return static_cast<int32_t>(tables_.size()); }
  bool IsPlaying(int32_t table) const;
  const TableRecordOfPlay* Record(int32_t table) const;
  // The referee of a table, for tests that look inside; null outside.
  CMainGameRules* Referee(int32_t table);
  int64_t GamesFinished() const;
  // A turn's limit, and how long a chair's turn may run before the server
  // plays for it.
  uint64_t TurnLimitMs() const;
  uint64_t OvertimeMs() const;

 private:
  struct Session {
    int32_t table = -1;
    int32_t chair = -1;
    uint32_t user = 0;
  };
  enum class SeatKind { kEmpty, kClient, kRobot };
  struct Seat {
    SeatKind kind = SeatKind::kEmpty;
    ConnectionId connection = 0;
    uint32_t user = 0;
    bool offline = false;      // its connection dropped during the game
    bool serverPlays = false;  // auto-play after a time-out, until switched off
    bool clientAuto = false;   // the client asked for auto-play
    ::UserInfo looks{};        // a robot's generated looks and name
  };
  struct Table;

  void Answer(ConnectionId connection, const ReceivedRequest& request, int32_t code,
              std::vector<uint8_t> data = {});
  void Notify(ConnectionId connection, int32_t code, std::vector<uint8_t> data);
  void NotifyTable(Table& table, int32_t code, const std::vector<uint8_t>& data);

  void OnEnter(ConnectionId connection, Session& session, const ReceivedRequest& request);
  void OnStart(ConnectionId connection, Session& session, const ReceivedRequest& request, uint64_t nowMs);
  void OnPlay(ConnectionId connection, Session& session, const ReceivedRequest& request, uint64_t nowMs);
  void OnPass(ConnectionId connection, Session& session, const ReceivedRequest& request, uint64_t nowMs);
  void OnGameMessage(ConnectionId connection, Session& session, const ReceivedRequest& request,
                     uint64_t nowMs);
  void OnLeave(ConnectionId connection, Session& session, const ReceivedRequest& request);
  void OnGameData(ConnectionId connection, Session& session, const ReceivedRequest& request);

  void SeatRobot(Table& table, int32_t chair);
  void SitPlayer(Table& table, int32_t chair, uint32_t user);
  std::vector<uint8_t> UserInfoOf(Table& table, int32_t chair);
  void MarkReady(Table& table, int32_t chair);
  void Vacate(Table& table, int32_t chair);
  void MaybeStart(Table& table, uint64_t nowMs);
  void ApplyPlay(Table& table, PlayRecord& play, uint64_t nowMs);
  void ApplyPass(Table& table, PassRecord& pass, uint64_t nowMs);
  void MoveFor(Table& table, int32_t chair, uint64_t nowMs);
  void TakeOver(Table& table, int32_t chair, uint64_t nowMs);
  void SetAutoPlay(Table& table, int32_t chair, bool on, bool byServer);
  void EndGame(Table& table);
  uint64_t DueOf(const Table& table) const;
  bool ServerMovesFor(const Table& table, int32_t chair) const;
  // The session's table, when it is seated and `table`/`chair`/`user`
  // name its own seat.
  bool IsOwnSeat(const Session& session, uint32_t user, int32_t room, int32_t table, int32_t chair) const;

  GameHostOptions options_;
  std::vector<std::unique_ptr<Table>> tables_;
  std::map<ConnectionId, Session> sessions_;
  std::vector<HostMessage> out_;
};

}  // namespace peers
