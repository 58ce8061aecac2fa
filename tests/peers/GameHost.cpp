/*
 * Turns decoded client requests, connection events and a caller-supplied clock into moves at
 * four-chair card tables, and queues the resulting messages. Request finds the connection's
 * session and hands over to one handler per request code; the handler checks the data, queues the
 * answer, then changes the table and queues notifications. Tick makes the moves that fall to the
 * server. Client and server moves meet in ApplyPlay and ApplyPass, which reset the turn clock and
 * call EndGame once the referee reports a decision. The session, the table's seat and the
 * referee's chair describe the same player, so they have to change together. Messages collect in
 * one queue until TakeMessages empties it, and their order there is the order clients see.
 */
#include "tests/peers/GameHost.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/base/Bytes.h"
#include "tests/peers/GameProtocol.h"
#include "tests/peers/RobotChoice.h"

namespace peers {

using namespace game;

namespace {

constexpr int32_t kChairs = 4;
// Robot user ids lie above 0x7FFFFFFF: read as signed they are not real users.
constexpr uint32_t kRobotUserBase = 0x80000000u;
// Player option: every chair has it, so games are played for silver.
constexpr uint32_t kOptionSilverGame = 0x4;
// Chair flags a client reads: offline, and auto-play.
constexpr uint32_t kFlagOffline = 0x20;
constexpr uint32_t kFlagAutoPlay = 0x10;
// A table cannot need more moves than this in one tick.
constexpr int kMaxMovesPerTick = 512;

// The referee of a hosted table: this game's rules with the room's turn
// seconds in place of the settings file's.
class HostedRules final : public CMainGameRules {
 public:
  HostedRules(int32_t room, int32_t table, int32_t turnSeconds)
      : CMainGameRules(CardRulesConfig{.roomId = room, .tableNumber = table}), turnSeconds_(turnSeconds) {}

  // The base class deals first, since startChair_ is read from its result. The room's turn seconds
  // are written afterwards, to the table, to the four seats and to the opening turn, so they are
  // the values left standing.
  int32_t StartDeal() override {
    const int32_t dealt = CMainGameRules::StartDeal();
    turnWait_ = turnSeconds_;
    for (int32_t chair = 0; chair < kChairs; ++chair) GetSeatInfo(chair)->turnWait = turnSeconds_;
    SetTurn(startChair_, turnSeconds_);
    return dealt;
  }

 private:
  int32_t turnSeconds_;
};

bool IsChair(int32_t chair) {
  return chair >= 0 && chair < kChairs;
}

// Copies the object's memory as it lies, so the receiver sees the struct's own layout. `size` may
// be less than the whole record, as for plays, but must not go beyond it.
std::vector<uint8_t> RecordBytes(const void* record, size_t size) {
  const auto* p = static_cast<const uint8_t*>(record);
  return std::vector<uint8_t>(p, p + size);
}

}  // namespace

// One table: seats[c] holds the connection side of the chair that `rules` knows under the same
// index c. SitPlayer and Vacate change both sides. The two times are set by MaybeStart and mean
// something only while `playing` is true.
struct GameHost::Table {
  int32_t number = 0;
  std::unique_ptr<HostedRules> rules;
  Seat seats[kChairs];
  bool playing = false;
  uint64_t playFromMs = 0;   // the deal hold ends
  uint64_t turnStartMs = 0;  // the current chair's turn began
  TableRecordOfPlay record;
};

GameHost::GameHost(const GameHostOptions& options) : options_(options) {
  options_.tables = std::max(options_.tables, 0);
  // At least one chair stays free for a client: a request for 5 robots becomes 3. A game can only
  // begin from a client's start request, because OnStart is the one caller of MaybeStart.
  options_.robotsPerTable = std::clamp(options_.robotsPerTable, 0, kChairs - 1);
  options_.turnSeconds = std::max(options_.turnSeconds, 1);
  for (int32_t i = 0; i < options_.tables; ++i) {
    auto table = std::make_unique<Table>();
    table->number = i;
    table->rules = std::make_unique<HostedRules>(options_.roomId, i, options_.turnSeconds);
    // The table number is added so that tables with one seed still get different deals: seed 2
    // gives table 1 the value 2 * 1000003 + 1 = 2000007. The same options give the same values
    // again.
    if (options_.seed) table->rules->SeedRandom(options_.seed * 1000003u + static_cast<uint64_t>(i));
    // Robots fill the chairs from the top: with one robot the loop runs for chair 3 only, with
    // three for chairs 1 to 3. The rules must exist by now, because SeatRobot sits its player down
    // in them.
    for (int32_t chair = kChairs - options_.robotsPerTable; chair < kChairs; ++chair)
      SeatRobot(*table, chair);
    tables_.push_back(std::move(table));
  }
}

// Defined here, where Table is a complete type; the header only declares it, and unique_ptr cannot
// delete an incomplete type.
GameHost::~GameHost() = default;

// One second of grace on top of the room's turn: 30 seconds give 31000 ms.
uint64_t GameHost::TurnLimitMs() const {
  return (static_cast<uint64_t>(options_.turnSeconds) + 1) * 1000;
}

// With 30-second turns this is 2 * 31000 + 10000 = 72000 ms.
uint64_t GameHost::OvertimeMs() const {
  // The table model's overtime test: twice the turn limit and ten seconds.
  return 2 * TurnLimitMs() + 10000;
}

// Takes any number, including the -1 of a session without a seat, and answers false outside the
// range. The table state request relies on this.
bool GameHost::IsPlaying(int32_t table) const {
  return table >= 0 && table < TableCount() && tables_[static_cast<size_t>(table)]->playing;
}

// The pointer stays good for the host's lifetime, since tables are made in the constructor and
// never removed; the numbers behind it go on changing.
const TableRecordOfPlay* GameHost::Record(int32_t table) const {
  return table >= 0 && table < TableCount() ? &tables_[static_cast<size_t>(table)]->record : nullptr;
}

CMainGameRules* GameHost::Referee(int32_t table) {
  return table >= 0 && table < TableCount() ? tables_[static_cast<size_t>(table)]->rules.get() : nullptr;
}

int64_t GameHost::GamesFinished() const {
  int64_t games = 0;
  for (const auto& t : tables_) games += t->record.gamesFinished;
  return games;
}

// The swap leaves the queue empty, so each message is handed out once.
std::vector<HostMessage> GameHost::TakeMessages() {
  std::vector<HostMessage> out;
  out.swap(out_);
  return out;
}

// ---- Sending ----

void GameHost::Answer(ConnectionId connection, const ReceivedRequest& request, int32_t code,
                      std::vector<uint8_t> data) {
  // Only a request that waits for an answer gets one; the client matches it
  // by the request's message id.
  if (!request.responseExpected) return;
  out_.push_back(
      HostMessage{HostMessage::Kind::kReply, connection, request.messageId, code, std::move(data), {}});
}

// Message id 0, because a notification belongs to no request.
void GameHost::Notify(ConnectionId connection, int32_t code, std::vector<uint8_t> data) {
  out_.push_back(HostMessage{HostMessage::Kind::kNotify, connection, 0, code, std::move(data), {}});
}

// Robots have no connection, and an offline seat still carries the id of its dropped one, so both
// are passed over.
void GameHost::NotifyTable(Table& table, int32_t code, const std::vector<uint8_t>& data) {
  for (const Seat& seat : table.seats)
    if (seat.kind == SeatKind::kClient && !seat.offline) Notify(seat.connection, code, data);
}

// ---- Connections ----

void GameHost::Connect(ConnectionId connection, uint64_t) {
  sessions_[connection] = Session{};
}

void GameHost::Disconnect(ConnectionId connection, uint64_t) {
  auto it = sessions_.find(connection);
  if (it == sessions_.end()) return;
  // A copy, because the erase on the next line destroys the entry that `it` points to.
  const Session session = it->second;
  sessions_.erase(it);
  if (session.table < 0) return;
  Table& table = *tables_[static_cast<size_t>(session.table)];
  Seat& seat = table.seats[session.chair];
  // With no game running nobody needs the chair played, so it is freed at once and the others are
  // told.
  if (!table.playing) {
    Vacate(table, session.chair);
    return;
  }
  // The game goes on without it: the server plays for the chair and frees it
  // when the game is over.
  seat.offline = true;
  // The flag is added to those already set, so the chair's other flags survive. The seat was
  // marked offline first, which keeps the notice below from going to the dropped connection.
  table.rules->SetChairFlags(session.chair, table.rules->GetChairFlags(session.chair) | kFlagOffline);
  std::vector<uint8_t> note(4, 0);
  plat::PutU32(note.data(), 0, seat.user);
  NotifyTable(table, GN_PLAYER_OFFLINE, note);
}

void GameHost::Request(ConnectionId connection, const ReceivedRequest& request, uint64_t nowMs) {
  auto it = sessions_.find(connection);
  // A connection that was never announced through Connect gets an unseated session here, so the
  // handlers can count on having one. They receive it by reference: OnEnter fills it and OnLeave
  // clears it.
  if (it == sessions_.end()) it = sessions_.emplace(connection, Session{}).first;
  Session& session = it->second;
  switch (request.code) {
    case GR_CHECK_VERSION:
      Answer(connection, request, GE_SUCCESS, VersionReply());
      break;
    case GR_ENTER_GAME:
      OnEnter(connection, session, request);
      break;
    case GR_START_GAME:
      OnStart(connection, session, request, nowMs);
      break;
    case GR_SEND_PLAY:
      OnPlay(connection, session, request, nowMs);
      break;
    case GR_PASS:
      OnPass(connection, session, request, nowMs);
      break;
    case GR_GAME_MESSAGE:
      OnGameMessage(connection, session, request, nowMs);
      break;
    case GR_LEAVE_TABLE:
      OnLeave(connection, session, request);
      break;
    case GR_QUERY_TABLE_STATE:
      Answer(connection, request, IsPlaying(session.table) ? GE_GAME_RUNNING : GE_SUCCESS);
      break;
    case GR_GET_GAME_DATA:
      OnGameData(connection, session, request);
      break;
    default:
      Answer(connection, request, GE_UNSUPPORTED);
      break;
  }
}

bool GameHost::IsOwnSeat(const Session& session, uint32_t user, int32_t room, int32_t table,
                         int32_t chair) const {
  // The first test matters for an unseated session: its table and chair are -1 and its user 0, and
  // a record carrying those same values must not pass as its seat.
  return session.table >= 0 && user == session.user && room == options_.roomId && table == session.table &&
         chair == session.chair;
}

// ---- Entering and leaving ----

void GameHost::OnEnter(ConnectionId connection, Session& session, const ReceivedRequest& request) {
  const std::vector<uint8_t>& d = request.data;
  // The size is settled before anything is read, because the reads below use fixed offsets. The
  // refusals that follow all come before the first change, so a refused entry leaves table and
  // session as they were.
  if (d.size() != kEnterBytes && d.size() != kEnterWithInfoBytes)
    return Answer(connection, request, GE_REQUEST_FAILED);
  if (session.table >= 0) return Answer(connection, request, GE_OBJECT_EXISTS);
  const uint32_t user = plat::GetU32(d.data(), kEnterUser);
  const int32_t room = plat::GetI32(d.data(), kEnterRoom);
  const int32_t tableNumber = plat::GetI32(d.data(), kEnterTable);
  int32_t chair = plat::GetI32(d.data(), kEnterChair);
  // Read as signed, 0 and everything from 0x80000000 up are refused, so a client cannot enter
  // under a robot's id.
  if (static_cast<int32_t>(user) <= 0) return Answer(connection, request, GE_AUTH_FAILED);
  if (plat::GetI32(d.data(), kEnterLooker) != 0) return Answer(connection, request, GE_NO_LOOKER_SEAT);
  if (room != options_.roomId || tableNumber < 0 || tableNumber >= TableCount() ||
      (chair != -1 && !IsChair(chair)))
    return Answer(connection, request, GE_OBJECT_NOT_FOUND);
  // A user sits once in the room: at a seat of its own or at one the server
  // plays for until its game ends.
  for (const auto& t : tables_)
    for (const Seat& seat : t->seats)
      if (seat.kind == SeatKind::kClient && seat.user == user)
        return Answer(connection, request, GE_OBJECT_EXISTS);
  Table& table = *tables_[static_cast<size_t>(tableNumber)];
  // Chair -1 asks for any seat and gets the lowest empty one: with a client in chair 0 and a robot
  // in chair 3 the newcomer gets chair 1. At a full table it stays -1, which the next test refuses
  // before using it as an index.
  if (chair == -1) {
    for (int32_t c = 0; c < kChairs && chair == -1; ++c)
      if (table.seats[c].kind == SeatKind::kEmpty) chair = c;
  }
  if (chair == -1 || table.seats[chair].kind != SeatKind::kEmpty)
    return Answer(connection, request, GE_OBJECT_EXISTS);

  // SitPlayer replaces the whole Seat, so the connection has to be written after it.
  SitPlayer(table, chair, user);
  table.seats[chair].connection = connection;
  session = Session{tableNumber, chair, user};

  std::vector<uint8_t> summary(kTableSummaryBytes, 0);
  table.rules->FillTableSummary(summary.data(), static_cast<int32_t>(summary.size()), chair, 0);
  // Queued ahead of the seat notices, so the client knows it has entered before it hears who sits
  // where.
  Answer(connection, request, GE_ENTER_AS_PLAYER, std::move(summary));
  // The newcomer learns every seat (its own included) and who is ready; the
  // others learn the newcomer.
  for (int32_t c = 0; c < kChairs; ++c) {
    // Robots are included here. They became ready in the constructor, before any client could be
    // told, so this is how a newcomer learns of it.
    if (table.seats[c].kind == SeatKind::kEmpty) continue;
    Notify(connection, GN_PLAYER_ENTER, UserInfoOf(table, c));
    if (table.rules->GetChairFlags(c) & kChairReady)
      Notify(connection, GN_START_GAME,
             Ids32(game::Seat{table.seats[c].user, options_.roomId, table.number, c}));
  }
  for (int32_t c = 0; c < kChairs; ++c) {
    const Seat& other = table.seats[c];
    if (c != chair && other.kind == SeatKind::kClient && !other.offline)
      Notify(other.connection, GN_PLAYER_ENTER, UserInfoOf(table, chair));
  }
}

void GameHost::OnLeave(ConnectionId connection, Session& session, const ReceivedRequest& request) {
  const std::vector<uint8_t>& d = request.data;
  if (d.size() != kExitRecordBytes) return Answer(connection, request, GE_REQUEST_FAILED);
  if (session.table < 0) return Answer(connection, request, GE_OBJECT_NOT_FOUND);
  if (plat::GetU32(d.data(), 0) != session.user) return Answer(connection, request, GE_AUTH_FAILED);
  Table& table = *tables_[static_cast<size_t>(session.table)];
  // Leaving is refused during a game, whereas a dropped connection is accepted at any time and its
  // chair is then played by the server.
  if (table.playing) return Answer(connection, request, GE_LEAVE_DURING_GAME);
  // Vacate needs the session's chair, so the session is cleared after it. The seat is already
  // empty when the notice goes out, so the leaver gets only its answer.
  Vacate(table, session.chair);
  session = Session{};
  Answer(connection, request, GE_SUCCESS);
}

void GameHost::OnGameData(ConnectionId connection, Session& session, const ReceivedRequest& request) {
  // Only the size of the request counts. Table and chair come from the session, so a client gets
  // the view of its own seat whatever ids it sends.
  if (request.data.size() != kIds32Bytes) return Answer(connection, request, GE_REQUEST_FAILED);
  if (session.table < 0) return Answer(connection, request, GE_OBJECT_NOT_FOUND);
  Table& table = *tables_[static_cast<size_t>(session.table)];
  std::vector<uint8_t> info(kTableInfoBytes, 0);
  table.rules->FillTableInfo(info.data(), static_cast<int32_t>(info.size()), session.chair, 0);
  Answer(connection, request, GE_SUCCESS, std::move(info));
}

void GameHost::SitPlayer(Table& table, int32_t chair, uint32_t user) {
  auto player = std::make_unique<TablePlayer>(user, chair);
  player->score = 100;
  player->silver = options_.silver;
  player->level = table.rules->ScoreToLevel(player->score, 1);
  player->wordA = static_cast<int32_t>(user);
  player->wordB = chair;
  // When the referee refuses the seat, the unique_ptr still owns the player and frees it on
  // return.
  if (table.rules->SitDown(player.get()) < 0) return;
  player.release();  // the table owns a seated player
  table.rules->SetPlayerOption(chair, kOptionSilverGame);
  table.rules->SetChairFlags(chair, kChairPresent);
  // A fresh Seat drops the flags and looks of whoever sat here before.
  table.seats[chair] = Seat{};
  table.seats[chair].kind = SeatKind::kClient;
  table.seats[chair].user = user;
}

void GameHost::SeatRobot(Table& table, int32_t chair) {
  // Ids are unique across the room, four per table: chair 3 of table 2 gets 0x80000000 + 2 * 4 + 3
  // = 0x8000000B.
  const uint32_t user =
      kRobotUserBase + static_cast<uint32_t>(table.number) * kChairs + static_cast<uint32_t>(chair);
  SitPlayer(table, chair, user);
  Seat& seat = table.seats[chair];
  // SitPlayer has marked the seat as a client's; this corrects it. From here on messages skip the
  // chair and ServerMovesFor answers true for it.
  seat.kind = SeatKind::kRobot;
  seat.looks.chair = chair;
  table.rules->MakeRobotPlayer(chair, &seat.looks);
  table.rules->SetChairReady(chair);
}

std::vector<uint8_t> GameHost::UserInfoOf(Table& table, int32_t chair) {
  const Seat& seat = table.seats[chair];
  const TablePlayer* player = table.rules->GetPlayer(chair);
  UserFields fields;
  fields.user = seat.user;
  fields.table = table.number;
  fields.chair = chair;
  if (player) {
    fields.silver = player->silver;
    fields.level = player->level;
    fields.score = player->score;
  }
  if (seat.kind == SeatKind::kRobot) {
    // A generated player's looks and default name from the table model.
    fields.sex = seat.looks.sex;
    fields.portrait = seat.looks.look;
    // strnlen stops at the end of the array, so a name that fills it without a closing zero is
    // still copied within bounds.
    fields.nickname.assign(seat.looks.nickname, strnlen(seat.looks.nickname, sizeof seat.looks.nickname));
  } else {
    fields.nickname = "player" + std::to_string(seat.user);
  }
  return UserInfo(fields);
}

void GameHost::MarkReady(Table& table, int32_t chair) {
  table.rules->SetChairReady(chair);
  // The chair that became ready gets this notice too, if a client sits there.
  NotifyTable(table, GN_START_GAME,
              Ids32(game::Seat{table.seats[chair].user, options_.roomId, table.number, chair}));
}

void GameHost::Vacate(Table& table, int32_t chair) {
  Seat& seat = table.seats[chair];
  // Robots keep their chairs for the life of the host.
  if (seat.kind != SeatKind::kClient) return;
  // Kept aside because the seat is wiped before the notice that names the user is built.
  const uint32_t user = seat.user;
  table.rules->StandUp(user, 1);
  seat = Seat{};
  NotifyTable(table, GN_PLAYER_LEAVE, LeaveNotice(user, chair, table.number));
}

// ---- Starting ----

void GameHost::OnStart(ConnectionId connection, Session& session, const ReceivedRequest& request,
                       uint64_t nowMs) {
  const std::vector<uint8_t>& d = request.data;
  if (d.size() != kIds32Bytes) return Answer(connection, request, GE_REQUEST_FAILED);
  if (session.table < 0) return Answer(connection, request, GE_OBJECT_NOT_FOUND);
  if (!IsOwnSeat(session, plat::GetU32(d.data(), kSeatUser), plat::GetI32(d.data(), kSeatRoom),
                 plat::GetI32(d.data(), kSeatTable), plat::GetI32(d.data(), kSeatChair)))
    return Answer(connection, request, GE_AUTH_FAILED);
  Table& table = *tables_[static_cast<size_t>(session.table)];
  if (table.playing) return Answer(connection, request, GE_GAME_RUNNING);
  // The client sees its answer first, then the ready notice, and then the game start if this was
  // the last chair missing.
  Answer(connection, request, GE_SUCCESS);
  MarkReady(table, session.chair);
  MaybeStart(table, nowMs);
}

void GameHost::MaybeStart(Table& table, uint64_t nowMs) {
  // One empty or unready chair is enough to keep the table waiting, so this can be called after
  // each start request.
  for (int32_t chair = 0; chair < kChairs; ++chair)
    if (table.seats[chair].kind == SeatKind::kEmpty || !(table.rules->GetChairFlags(chair) & kChairReady))
      return;
  GameStartParams params;
  params.stakeUnit = 1;
  params.stakeCap = options_.stakeCap;
  params.requestedBaseScore = options_.baseScore;
  // The score and game limits are opened to the full range of int32_t, so that they hold no player
  // or table back.
  params.minScore = INT32_MIN;
  params.maxScore = INT32_MAX;
  params.maxPlayerGames = INT32_MAX;
  params.maxTableGames = INT32_MAX;
  int32_t failChair = -1;
  if (table.rules->StartGame(&failChair, params) != 1) return;
  for (int32_t chair = 0; chair < kChairs; ++chair) table.rules->AddDealBonus(chair);
  table.playing = true;
  // The first turn's clock starts when the deal hold ends, not now: a start at 10000 ms with a
  // hold of 4000 ms sets both times to 14000.
  table.playFromMs = nowMs + options_.dealHoldMs;
  table.turnStartMs = table.playFromMs;
  for (int32_t chair = 0; chair < kChairs; ++chair) {
    const Seat& seat = table.seats[chair];
    if (seat.kind != SeatKind::kClient || seat.offline) continue;
    std::vector<uint8_t> start(kGameStartBytes, 0);
    // Filled anew for each chair, since the record is made for the chair it goes to.
    table.rules->FillGameStart(start.data(), static_cast<int32_t>(start.size()), chair, 0);
    Notify(seat.connection, GN_GAME_START, std::move(start));
  }
}

// ---- Plays and passes ----

void GameHost::OnPlay(ConnectionId connection, Session& session, const ReceivedRequest& request,
                      uint64_t nowMs) {
  if (session.table < 0) return Answer(connection, request, GE_OBJECT_NOT_FOUND);
  Table& table = *tables_[static_cast<size_t>(session.table)];
  PlayRecord received{};
  if (!RestorePlayRecord(request.data.data(), static_cast<int32_t>(request.data.size()), &received)) {
    // Counts for the table the session sits at; a request from an unseated connection has no table
    // to count it for.
    ++table.record.refusals;
    return Answer(connection, request, GE_REQUEST_FAILED);
  }
  if (!IsOwnSeat(session, received.userId, received.roomId, received.tableNumber, received.chair)) {
    ++table.record.refusals;
    return Answer(connection, request, GE_AUTH_FAILED);
  }
  // Only the sender's identity and its cards travel on; the referee writes
  // every other word.
  PlayRecord play{};
  play.userId = received.userId;
  play.roomId = received.roomId;
  play.tableNumber = received.tableNumber;
  play.chair = received.chair;
  play.combination = received.combination;
  // The referee is asked only while a game runs. Its check comes before the success answer,
  // because ApplyPlay has no way to refuse.
  if (!table.playing || !table.rules->CheckPlay(&play)) {
    ++table.record.refusals;
    return Answer(connection, request, GE_REQUEST_FAILED);
  }
  Answer(connection, request, GE_SUCCESS);
  ApplyPlay(table, play, nowMs);
}

void GameHost::OnPass(ConnectionId connection, Session& session, const ReceivedRequest& request,
                      uint64_t nowMs) {
  if (session.table < 0) return Answer(connection, request, GE_OBJECT_NOT_FOUND);
  Table& table = *tables_[static_cast<size_t>(session.table)];
  const std::vector<uint8_t>& d = request.data;
  if (d.size() != kPassBytes) {
    ++table.record.refusals;
    return Answer(connection, request, GE_REQUEST_FAILED);
  }
  // Built field by field from the checked bytes; the words not read here stay zero until the
  // referee or ApplyPass writes them.
  PassRecord pass{};
  pass.userId = plat::GetU32(d.data(), kPassUser);
  pass.roomId = plat::GetI32(d.data(), kPassRoom);
  pass.chair = plat::GetI32(d.data(), kPassChair);
  pass.tableNumber = plat::GetI32(d.data(), kPassTable);
  if (!IsOwnSeat(session, pass.userId, pass.roomId, pass.tableNumber, pass.chair)) {
    ++table.record.refusals;
    return Answer(connection, request, GE_AUTH_FAILED);
  }
  if (!table.playing || !table.rules->CheckPass(&pass)) {
    ++table.record.refusals;
    return Answer(connection, request, GE_REQUEST_FAILED);
  }
  Answer(connection, request, GE_SUCCESS);
  ApplyPass(table, pass, nowMs);
}

void GameHost::ApplyPlay(Table& table, PlayRecord& play, uint64_t nowMs) {
  table.rules->ApplyPlay(&play);
  // 1 means the play has decided the game. The record then carries 0 seconds, as no turn follows.
  const bool decided = table.rules->AfterPlay(&play) == 1;
  // The clients start the next turn's clock from this word.
  play.reserved28 = decided ? 0 : options_.turnSeconds;
  ++table.record.plays;
  // A play that arrives during the deal hold does not shorten the next turn: with the hold ending
  // at 14000, a play at 12000 still starts the next clock at 14000.
  table.turnStartMs = std::max(nowMs, table.playFromMs);
  const int32_t count = std::clamp(play.combination.count, 0, COMBINATION_CARD_SLOTS);
  // Only the cards in use are sent, four bytes each: a play of 5 cards is the head and 20 bytes.
  // The clamp above keeps the length inside the record.
  NotifyTable(table, GN_PLAY_CARDS, RecordBytes(&play, kPlayHeadBytes + 4 * static_cast<size_t>(count)));
  // Last, so that clients see the deciding play before the game over notice.
  if (decided) EndGame(table);
}

void GameHost::ApplyPass(Table& table, PassRecord& pass, uint64_t nowMs) {
  // Same course as ApplyPlay, except that the pass record has a fixed size and is sent whole.
  const bool decided = table.rules->AfterPass(&pass) == 1;
  pass.reserved32[0] = decided ? 0 : options_.turnSeconds;
  ++table.record.passes;
  table.turnStartMs = std::max(nowMs, table.playFromMs);
  NotifyTable(table, GN_PASS, RecordBytes(&pass, sizeof pass));
  if (decided) EndGame(table);
}

// ---- Game messages and auto-play ----

void GameHost::OnGameMessage(ConnectionId connection, Session& session, const ReceivedRequest& request,
                             uint64_t nowMs) {
  // The test for the head comes first, so the subtraction after it cannot wrap below zero. The
  // length in the message must match the bytes that really follow the head.
  const std::vector<uint8_t>& d = request.data;
  if (d.size() < kGameMessageHeadBytes ||
      plat::GetU32(d.data(), kGameMessageLength) != d.size() - kGameMessageHeadBytes)
    return Answer(connection, request, GE_REQUEST_FAILED);
  if (session.table < 0) return Answer(connection, request, GE_OBJECT_NOT_FOUND);
  if (plat::GetI32(d.data(), kGameMessageRoom) != options_.roomId ||
      plat::GetU32(d.data(), kGameMessageUser) != session.user)
    return Answer(connection, request, GE_AUTH_FAILED);
  Table& table = *tables_[static_cast<size_t>(session.table)];
  const int32_t subType = plat::GetI32(d.data(), kGameMessageSubType);
  const size_t length = d.size() - kGameMessageHeadBytes;
  switch (subType) {
    case GM_AUTO_PLAY_ON:
    case GM_AUTO_PLAY_OFF:
      // The payload must be one word naming the sender's own chair, so nobody can switch auto-play
      // for another.
      if (length != 4 || plat::GetI32(d.data(), kGameMessageHeadBytes) != session.chair)
        return Answer(connection, request, GE_AUTH_FAILED);
      Answer(connection, request, GE_SUCCESS);
      SetAutoPlay(table, session.chair, subType == GM_AUTO_PLAY_ON, false);
      return;
    // The answer is success whether or not the server moves. For a turn begun at 14000 with
    // 30-second turns, a report counts from 45000 on; without one, Tick waits until 86000.
    case GM_TURN_OVERTIME:
      Answer(connection, request, GE_SUCCESS);
      // The client's clock ran out and it has not moved: the server moves for
      // it, once its turn limit has really passed.
      if (table.playing && nowMs >= table.playFromMs && table.rules->GetCurrentChair() == session.chair &&
          nowMs - table.turnStartMs >= TurnLimitMs())
        TakeOver(table, session.chair, nowMs);
      return;
    default:
      Answer(connection, request, GE_SUCCESS);
      return;
  }
}

void GameHost::SetAutoPlay(Table& table, int32_t chair, bool on, bool byServer) {
  Seat& seat = table.seats[chair];
  // Two separate marks: only serverPlays makes the server move for the chair, while clientAuto
  // notes the client's own wish. Both set the same flag, and switching off clears both, which is
  // how a client takes its chair back after a time-out.
  if (on) {
    if (byServer)
      seat.serverPlays = true;
    else
      seat.clientAuto = true;
    table.rules->SetChairFlags(chair, table.rules->GetChairFlags(chair) | kFlagAutoPlay);
  } else {
    seat.serverPlays = seat.clientAuto = false;
    table.rules->SetChairFlags(chair, table.rules->GetChairFlags(chair) & ~kFlagAutoPlay);
  }
  const std::vector<uint8_t> chairWord = ChairWord(chair);
  NotifyTable(table, GN_GAME_MESSAGE,
              GameMessage(options_.roomId, seat.user, on ? GM_AUTO_PLAY_ON : GM_AUTO_PLAY_OFF, chairWord));
}

void GameHost::TakeOver(Table& table, int32_t chair, uint64_t nowMs) {
  // Auto-play is announced on the first take-over only; while serverPlays stays set, later moves
  // go out without another announcement.
  if (!table.seats[chair].serverPlays) SetAutoPlay(table, chair, true, true);
  MoveFor(table, chair, nowMs);
}

void GameHost::MoveFor(Table& table, int32_t chair, uint64_t nowMs) {
  CMainGameRules& rules = *table.rules;
  const Seat& seat = table.seats[chair];
  int32_t hand[kHandSlots];
  const int32_t n = rules.GetHandCards(chair, hand);
  const PlayState& state = *rules.GetPlayState();
  // The chair leads when nothing has been played yet, or when the last play was its own and has
  // come back round to it. The chooser then gets null instead of a combination to answer.
  const bool lead = state.lastChair == -1 || state.lastChair == chair;
  CardCombination chosen{};
  ++table.record.serverMoves;
  if (ChooseRobotCombination(rules, hand, n, lead ? nullptr : &state.lastCombination, &chosen)) {
    PlayRecord play{};
    play.userId = seat.user;
    play.roomId = options_.roomId;
    play.tableNumber = table.number;
    play.chair = chair;
    play.combination = chosen;
    // The server's choice goes through the same check as a client's. If it fails, the chair tries
    // to pass instead.
    if (rules.CheckPlay(&play)) return ApplyPlay(table, play, nowMs);
  }
  PassRecord pass{};
  pass.userId = seat.user;
  pass.roomId = options_.roomId;
  pass.chair = chair;
  pass.tableNumber = table.number;
  if (rules.CheckPass(&pass)) return ApplyPass(table, pass, nowMs);
  // Neither a play nor a pass: the referee will not go on; end the table's
  // game rather than spin.
  table.playing = false;
}

bool GameHost::ServerMovesFor(const Table& table, int32_t chair) const {
  const Seat& seat = table.seats[chair];
  return seat.kind == SeatKind::kRobot || seat.offline || seat.serverPlays;
}

uint64_t GameHost::DueOf(const Table& table) const {
  if (!table.playing) return UINT64_MAX;
  const int32_t chair = table.rules->GetCurrentChair();
  // Without a valid chair to move, the table never falls due, so Tick can use the current chair as
  // an index unchecked.
  if (!IsChair(chair)) return UINT64_MAX;
  // Counted from the later of hold end and turn start. From 14000, a robot with the default delay
  // is due at 14800, and a client on 30-second turns at 86000.
  const uint64_t from = std::max(table.playFromMs, table.turnStartMs);
  return from + (ServerMovesFor(table, chair) ? options_.robotDelayMs : OvertimeMs());
}

uint64_t GameHost::NextDueMs() const {
  uint64_t due = UINT64_MAX;
  for (const auto& t : tables_) due = std::min(due, DueOf(*t));
  return due;
}

void GameHost::Tick(uint64_t nowMs) {
  for (auto& t : tables_) {
    Table& table = *t;
    // DueOf is asked again after each move, because the move restarts the clock. With a delay of
    // 800 ms the next robot falls due later and the loop ends; with a delay of 0 a run of robot
    // moves is played in one tick, up to the cap.
    for (int moves = 0; moves < kMaxMovesPerTick && DueOf(table) <= nowMs; ++moves) {
      const int32_t chair = table.rules->GetCurrentChair();
      // A due chair that the server does not already play for must be a client past its overtime.
      if (ServerMovesFor(table, chair))
        MoveFor(table, chair, nowMs);
      else
        TakeOver(table, chair, nowMs);
    }
  }
}

// ---- Game over ----

void GameHost::EndGame(Table& table) {
  CMainGameRules& rules = *table.rules;
  GameResult result{};
  rules.FinishGame(&result.table, sizeof result, rules.GetStartChair(), 0, nullptr);
  for (int32_t chair = 0; chair < kChairs; ++chair) {
    // Each chair gets its own copy, because onWinningSide depends on which side the chair was on.
    GameResult own = result;
    own.table.onWinningSide = rules.IsOnStartSide(&own.table, sizeof own, chair);
    // Kept even when chair 0 is offline and gets no message.
    if (chair == 0) table.record.lastResult = RecordBytes(&own, sizeof own);
    const Seat& seat = table.seats[chair];
    if (seat.kind == SeatKind::kClient && !seat.offline)
      Notify(seat.connection, GN_GAME_OVER, RecordBytes(&own, sizeof own));
  }
  rules.EndPlay();
  rules.BeginGame(nullptr, 0);
  table.playing = false;
  ++table.record.gamesFinished;
  for (int32_t chair = 0; chair < kChairs; ++chair) {
    Seat& seat = table.seats[chair];
    if (seat.kind == SeatKind::kEmpty) continue;
    seat.serverPlays = seat.clientAuto = false;
    // Leaves only the present flag, so ready, offline and auto-play all end with the game. Clients
    // have to send a new start request for the next one.
    rules.SetChairFlags(chair, kChairPresent);
    // The results have gone out by now, so the chair of a dropped client can be given up, and the
    // remaining players are told.
    if (seat.offline) Vacate(table, chair);
  }
  // A separate pass, so that every chair is reset or freed before the robots announce themselves
  // ready. The next game still waits for a client's start request.
  for (int32_t chair = 0; chair < kChairs; ++chair)
    if (table.seats[chair].kind == SeatKind::kRobot) MarkReady(table, chair);
}

}  // namespace peers
