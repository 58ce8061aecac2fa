/*
 * Drives one bot as a chain of reactions to socket events. OnReadable turns bytes into messages,
 * OnReply and OnNotification move the stage on, and what they decide goes out through Send.
 * Replies carry the handshake and the answers to moves, while notifications carry the seating and
 * the game itself. The hand, the turn, the last play and the trick points form the bot's own view,
 * reset at each game start and compared with the result in OnGameOver. A negative fd_ marks a bot
 * that has ended, and RunBots polls the others.
 */
#include "tests/peers/BotClient.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/Bytes.h"
#include "platform/net/Socket.h"
#include "tests/peers/GameProtocol.h"
#include "tests/peers/Loopback.h"
#include "tests/peers/RobotChoice.h"

namespace peers {

using namespace game;

namespace {

constexpr size_t kMaxReplyBytes = 1u << 20;
constexpr int32_t kAllPoints = 200;
constexpr int32_t kChairs = 4;

int32_t Word(const std::vector<uint8_t>& d, size_t off) {
  return WordAt(d, off);
}

Seat BotSeat(const BotOptions& o, int32_t chair) {
  return Seat{o.user, o.room, o.table, chair};
}

}  // namespace

// rules_ is built from options_, not from the parameter, which has been moved from by then. This
// relies on options_ being declared before rules_ in the class.
BotClient::BotClient(BotOptions options)
    : options_(std::move(options)),
      rules_(MakeGameRules(options_.room, options_.table)),
      reader_(kMaxReplyBytes) {}

BotClient::~BotClient() {
  if (fd_ >= 0) plat::CloseSocket(fd_);
}

bool BotClient::Connect() {
  fd_ = ConnectToLoopback(options_.port);
  if (fd_ < 0 || !plat::SetNonBlocking(fd_)) {
    Fail("cannot connect");
    return false;
  }
  plat::SetNoDelay(fd_);
  // The greeting only joins the queue here, ahead of the first frame; the Send below flushes both.
  const std::span<const uint8_t> greeting = GreetingBytes();
  out_.insert(out_.end(), greeting.begin(), greeting.end());
  Send(GR_CHECK_VERSION, {}, true);
  return true;
}

// Frames a request into out_ and writes at once what the socket will take; the rest waits for
// POLLOUT. awaiting_ holds a single id, so a second request with expectReply sent before the first
// is answered would make OnReadable report the first reply as a problem.
void BotClient::Send(int32_t code, const std::vector<uint8_t>& data, bool expectReply) {
  // Ids start at 1, which leaves 0 in awaiting_ to mean that no reply is due.
  const int32_t id = ++messageIds_;
  AppendFrames(out_, kFrameMessage, id, &sequence_, EncodeMessage(options_.key, code, data), kMaxChunkBytes,
               false, expectReply ? 1 : 0);
  if (expectReply) {
    awaiting_ = id;
    sentAt_ = Clock::now();
  }
  OnWritable();
}

// Sends from sent_ on until the queue is empty or the socket is full. If 300 bytes are queued and
// 100 are taken, sent_ becomes 100, WantsWrite stays true and the next call starts at byte 100.
void BotClient::OnWritable() {
  while (fd_ >= 0 && sent_ < out_.size()) {
    int error = 0;
    const long n = plat::SendSome(fd_, out_.data() + sent_, out_.size() - sent_, &error);
    if (n < 0) {
      if (error == EWOULDBLOCK) return;
      if (error == EINTR) continue;
      Fail("send failed");
      return Finish();
    }
    sent_ += static_cast<size_t>(n);
  }
  if (sent_ == out_.size()) {
    out_.clear();
    sent_ = 0;
  }
}

void BotClient::OnReadable() {
  uint8_t buffer[16384];
  // At most 8 reads of 16384 bytes, 131072 in all, so one busy socket cannot hold up the other
  // bots of RunBots; poll reports the rest again.
  for (int reads = 0; fd_ >= 0 && reads < 8; ++reads) {
    int error = 0;
    const long n = plat::ReceiveSome(fd_, buffer, sizeof buffer, &error);
    if (n == 0) {
      if (stage_ != Stage::kDone) Fail("the server closed the connection");
      return Finish();
    }
    if (n < 0) {
      if (error == EWOULDBLOCK || error == EINTR) return;
      Fail("receive failed");
      return Finish();
    }
    FrameReader::Result frames;
    reader_.Feed(buffer, static_cast<size_t>(n), &frames);
    // A fault is recorded and reading goes on, unless the stream is broken. Even one recorded
    // fault keeps Passed() false.
    for (const std::string& fault : frames.faults) Fail("frame: " + fault);
    if (frames.broken) return Finish();
    for (FrameReader::Message& m : frames.messages) {
      DecodedMessage decoded;
      std::string fault;
      if (!DecodeMessage(options_.key, m.encoded, kMaxReplyBytes, &decoded, &fault)) {
        Fail("undecodable message: " + fault);
        continue;
      }
      if (m.type == kFrameResponse) {
        if (m.messageId != awaiting_) {
          Fail("a reply to message " + std::to_string(m.messageId) + " while " + std::to_string(awaiting_) +
               " was awaited");
          continue;
        }
        // Cleared before OnReply, which may send the next request and set awaiting_ anew.
        awaiting_ = 0;
        OnReply(decoded.code, decoded.data);
      } else {
        if (options_.keepNotifications) report_.notifications.emplace_back(decoded.code, decoded.data);
        OnNotification(decoded.code, decoded.data);
      }
      // Handling a message can close the bot: a wrong answer, the end of the last game or a failed
      // send runs Finish. The messages left in this batch are then dropped.
      if (fd_ < 0) return;
    }
  }
}

void BotClient::Fail(const std::string& what) {
  report_.problems.push_back(what);
}

// done is taken from the stage, so ending anywhere before kDone leaves it false. A repeated call
// finds fd_ negative and closes nothing.
void BotClient::Finish() {
  if (fd_ >= 0) plat::CloseSocket(fd_);
  fd_ = -1;
  report_.done = stage_ == Stage::kDone;
}

// The stage tells which request a reply belongs to, as one request at most is outstanding.
void BotClient::OnReply(int32_t code, const std::vector<uint8_t>& data) {
  switch (stage_) {
    case Stage::kVersion:
      if (code != GE_SUCCESS || Word(data, 0) != static_cast<int32_t>(kServerMajor) ||
          Word(data, 4) != static_cast<int32_t>(kServerMinor)) {
        Fail("version check answered " + std::to_string(code));
        return Finish();
      }
      stage_ = Stage::kEnter;
      Send(GR_ENTER_GAME, EnterRequest(BotSeat(options_, options_.chair)), true);
      return;
    case Stage::kEnter:
      if (code != GE_ENTER_AS_PLAYER || data.size() != kTableSummaryBytes) {
        Fail("enter answered " + std::to_string(code));
        return Finish();
      }
      stage_ = Stage::kSeat;  // the chair comes with the seat notifications
      return;
    // Once the bot has entered, plays and passes are the only requests sent with expectReply, so
    // any reply here answers a move, even one that arrives after the game is over.
    default: {
      const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sentAt_);
      report_.replyMicros.push_back(static_cast<uint32_t>(elapsed.count()));
      moveAwaited_ = false;
      if (code != GE_SUCCESS) {
        ++report_.refused;
        Fail("move refused with " + std::to_string(code));
        moveRefused_ = true;
      }
      return;
    }
  }
}

void BotClient::OnNotification(int32_t code, const std::vector<uint8_t>& data) {
  switch (code) {
    case GN_PLAYER_ENTER:
      // Other players' entries come here too, so the user id picks out the bot's own. The stage
      // check makes the start request go out once, and ignores a seat told before the enter reply.
      if (stage_ == Stage::kSeat && static_cast<uint32_t>(Word(data, kInfoUser)) == options_.user) {
        report_.chair = Word(data, kInfoChair);
        stage_ = Stage::kWaiting;
        Send(GR_START_GAME, Ids32(BotSeat(options_, report_.chair)), false);
      }
      return;
    case GN_GAME_START:
      return OnGameStart(data);
    case GN_PLAY_CARDS:
      return OnPlayCards(data);
    case GN_PASS:
      return OnPass(data);
    case GN_GAME_OVER:
      return OnGameOver(data);
    case GN_GAME_MESSAGE:
      if (Word(data, kGameMessageSubType) == GM_AUTO_PLAY_ON)
        report_.autoPlayOn.push_back(Word(data, kGameMessageHeadBytes));
      return;
    default:
      return;
  }
}

void BotClient::OnGameStart(const std::vector<uint8_t>& data) {
  if (stage_ != Stage::kWaiting || data.size() != kGameStartBytes) return Fail("unexpected game start");
  stage_ = Stage::kPlaying;
  hand_.clear();
  for (size_t i = 0; i < kStartHandSlots; ++i) {
    const int32_t id = Word(data, kStartHand + 4 * i);
    if (id != NO_CARD) hand_.push_back(id);
  }
  // A mismatch is only recorded; play goes on with the cards received.
  if (static_cast<int32_t>(hand_.size()) != Word(data, kStartCardsPerHand))
    Fail("the hand is not the cards per hand");
  current_ = Word(data, kStartCurrentChair);
  lastChair_ = -1;
  last_ = EmptyCombination();
  points_ = {};
  moveRefused_ = false;
  MaybeMove();
}

void BotClient::OnPlayCards(const std::vector<uint8_t>& data) {
  PlayRecord play{};
  if (!RestorePlayRecord(data.data(), static_cast<int32_t>(data.size()), &play))
    return Fail("bad play record");
  if (play.chair != current_) Fail("a play out of turn was reported");
  lastChair_ = play.chair;
  last_ = play.combination;
  // The bot's cards leave hand_ on this notification and not when the play is sent, so a refused
  // play leaves the hand as it was.
  if (play.chair == report_.chair) {
    for (int32_t id : play.combination.cards)
      if (id != NO_CARD) std::erase(hand_, id);
  }
  // A deciding play credits the trick's points here, to the chair that played; otherwise they are
  // credited in OnPass when a trick closes.
  if (play.gameDecided) {
    if (play.chair >= 0 && play.chair < kChairs) points_[play.chair] += play.lastTrickPoints;
    current_ = -1;
    return;
  }
  current_ = play.nextChair;
  MaybeMove();
}

void BotClient::OnPass(const std::vector<uint8_t>& data) {
  if (data.size() != kPassBytes) return Fail("bad pass record");
  if (Word(data, kPassChair) != current_) Fail("a pass out of turn was reported");
  // The table must be cleared before MaybeMove, or the bot would try to beat a trick that is over.
  if (Word(data, kPassTrickClosed)) {
    const int32_t winner = Word(data, kPassWinner);
    if (winner >= 0 && winner < kChairs) points_[winner] += Word(data, kPassPoints);
    lastChair_ = -1;
    last_ = EmptyCombination();
  }
  if (Word(data, kPassDecided)) {
    current_ = -1;
    return;
  }
  current_ = Word(data, kPassNextChair);
  MaybeMove();
}

// Sends one move if it is the bot's turn. moveAwaited_ holds back a second move until the first is
// answered.
void BotClient::MaybeMove() {
  if (options_.silent || stage_ != Stage::kPlaying || current_ != report_.chair || moveAwaited_) return;
  const Seat seat = BotSeat(options_, report_.chair);
  // With nothing on the table, or only the bot's own play, there is nothing to beat, and the
  // finder gets a null pointer.
  const bool lead = lastChair_ == -1 || lastChair_ == report_.chair;
  CardCombination chosen{};
  moveAwaited_ = true;
  // After a refusal the bot passes: choosing again would choose the same.
  if (!moveRefused_ && ChooseRobotCombination(*rules_, hand_.data(), static_cast<int32_t>(hand_.size()),
                                              lead ? nullptr : &last_, &chosen)) {
    ++report_.plays;
    const int32_t count = std::clamp(chosen.count, 0, COMBINATION_CARD_SLOTS);
    // The second argument is the chair one below, wrapping round: chair 2 gives 1 and chair 0
    // gives 3.
    Send(GR_SEND_PLAY,
         PlayRequest(seat, (report_.chair + kChairs - 1) % kChairs, chosen.type, chosen.beatMask,
                     chosen.value, std::span<const int32_t>(chosen.cards, static_cast<size_t>(count))),
         true);
    return;
  }
  ++report_.passes;
  Send(GR_PASS, PassRequest(seat, lastChair_), true);
}

void BotClient::OnGameOver(const std::vector<uint8_t>& data) {
  if (stage_ != Stage::kPlaying) return Fail("game over outside a game");
  ++report_.games;
  // Kept before the size check, so a result of the wrong size can still be looked at.
  report_.results.push_back(data);
  report_.trickPoints.push_back(points_);
  if (data.size() != kGameResultBytes) {
    Fail("game result of " + std::to_string(data.size()) + " bytes");
  } else {
    // All 200 card points: taken in tricks, or still in a hand at the end.
    int32_t points = 0, scores = 0, silver = 0, ranks = 0;
    for (int32_t chair = 0; chair < kChairs; ++chair) {
      points += points_[chair];
      int32_t left = 0;
      for (size_t i = 0; i < kStartHandSlots; ++i) {
        // Hands lie 128 bytes apart with 4 bytes a slot: chair 2, slot 5 is 2 * 128 + 20 = 276
        // bytes into the block.
        const int32_t id = Word(data, kResultRemainingHands + 128 * static_cast<size_t>(chair) + 4 * i);
        if (id == NO_CARD) continue;
        ++left;
        points += CardPoints(id);
      }
      if (left != Word(data, kResultCardsLeft + 4 * static_cast<size_t>(chair)))
        Fail("cards left of chair " + std::to_string(chair) + " do not match its hand");
      scores += Word(data, kResultScoreChange + 4 * static_cast<size_t>(chair));
      silver += Word(data, kResultSilverChange + 4 * static_cast<size_t>(chair));
      const int32_t rank = Word(data, kResultFinishRank + 4 * static_cast<size_t>(chair));
      // Ranks 1 to 4 set bits 0 to 3. Ranks 1, 2, 3, 4 give 0xF, while 1, 1, 3, 4 give 0xD and
      // fail the check below.
      if (rank >= 1 && rank <= kChairs) ranks |= 1 << (rank - 1);
    }
    if (points != kAllPoints) Fail("the game accounts for " + std::to_string(points) + " points");
    if (scores != 0) Fail("score changes add up to " + std::to_string(scores));
    if (silver != 0) Fail("silver changes add up to " + std::to_string(silver));
    if (ranks != 0xF) Fail("finish ranks are not 1 to 4");
    std::vector<int32_t> left;
    for (size_t i = 0; i < kStartHandSlots; ++i) {
      const int32_t id = Word(data, kResultRemainingHands + 128 * static_cast<size_t>(report_.chair) + 4 * i);
      if (id != NO_CARD) left.push_back(id);
    }
    // Both hands are sorted as copies, since only the cards must agree and not their order.
    std::vector<int32_t> own = hand_;
    std::sort(own.begin(), own.end());
    std::sort(left.begin(), left.end());
    if (own != left) Fail("the result's hand is not the cards the bot holds");
  }
  if (report_.games < options_.games) {
    stage_ = Stage::kWaiting;
    Send(GR_START_GAME, Ids32(BotSeat(options_, report_.chair)), false);
    return;
  }
  // Must be set before Finish, which derives done from it.
  stage_ = Stage::kDone;
  Finish();
}

// True means only that every socket is closed, which also holds for a bot that never connected;
// Passed() tells whether a bot did well.
bool RunBots(const std::vector<BotClient*>& bots, uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<pollfd> fds;
  std::vector<BotClient*> live;
  for (;;) {
    // fds and live are filled in step, so index i means the same bot in both. Finished bots drop
    // out at the next rebuild.
    fds.clear();
    live.clear();
    for (BotClient* bot : bots) {
      if (bot->Finished()) continue;
      fds.push_back({bot->fd(), static_cast<short>(POLLIN | (bot->WantsWrite() ? POLLOUT : 0)), 0});
      live.push_back(bot);
    }
    if (live.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The 50 ms limit brings the deadline check round even when no socket stirs.
    poll(fds.data(), fds.size(), 50);
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents & POLLOUT) live[i]->OnWritable();
      // If OnWritable has just closed this bot, OnReadable sees the negative fd_ and does nothing.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) live[i]->OnReadable();
    }
  }
}

}  // namespace peers
