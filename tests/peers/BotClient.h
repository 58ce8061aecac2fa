// A scripted game client for tests and load runs: it connects to a game
// server, greets it, checks the version, enters a table, is seated, starts,
// and plays whole games with the rules' finders, the way a player who always
// takes the first hint would. It speaks the wire protocol with the peers' own
// framing code, keeps its own view of the game from the notifications, and
// checks every game's result against that view. Many bots run in one thread
// (RunBots): each is a state machine over one non-blocking socket.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>  // std::chrono's clocks; <chrono> itself does not build with the GBK charset
#include <vector>

#include "rules/MainGameRules.h"
#include "tests/peers/GameWire.h"

namespace peers {

struct BotOptions {
  std::vector<uint8_t> key;
  uint16_t port = 0;
  uint32_t user = 0;
  int32_t room = 1;
  int32_t table = 0;
  int32_t chair = -1;   // -1: the first free chair
  int games = 1;        // games to play before it leaves
  bool silent = false;  // enters and starts but never moves: the server's time-out must play for it
  bool keepNotifications = false;
};

struct BotReport {
  bool done = false;
  std::vector<std::string> problems;  // what went wrong, in order
  int32_t chair = -1;
  int games = 0;
  int64_t plays = 0;
  int64_t passes = 0;
  int64_t refused = 0;
  std::vector<uint32_t> replyMicros;          // each play's and pass's answer time
  std::vector<std::vector<uint8_t>> results;  // each game's result as received
  // Points each chair took in tricks, per game, as the plays and passes told.
  std::vector<std::array<int32_t, 4>> trickPoints;
  std::vector<int32_t> autoPlayOn;  // chairs the server announced auto-play for
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> notifications;  // with keepNotifications

  bool Passed() const { return done && problems.empty(); }
};

class BotClient {
 public:
  explicit BotClient(BotOptions options);
  ~BotClient();
  BotClient(const BotClient&) = delete;
  BotClient& operator=(const BotClient&) = delete;

  // Connects to 127.0.0.1 and sends the greeting and the version check.
  bool Connect();
  int fd() const { return fd_; }
  bool WantsWrite() const { return sent_ < out_.size(); }
  void OnReadable();
  void OnWritable();
  bool Finished() const { return fd_ < 0; }
  const BotReport& report() const { return report_; }

 private:
  enum class Stage { kVersion, kEnter, kSeat, kWaiting, kPlaying, kDone };
  using Clock = std::chrono::steady_clock;

  void Send(int32_t code, const std::vector<uint8_t>& data, bool expectReply);
  void OnReply(int32_t code, const std::vector<uint8_t>& data);
  void OnNotification(int32_t code, const std::vector<uint8_t>& data);
  void OnGameStart(const std::vector<uint8_t>& data);
  void OnPlayCards(const std::vector<uint8_t>& data);
  void OnPass(const std::vector<uint8_t>& data);
  void OnGameOver(const std::vector<uint8_t>& data);
  void MaybeMove();
  void Fail(const std::string& what);
  void Finish();

  BotOptions options_;
  BotReport report_;
  std::unique_ptr<CMainGameRules> rules_;  // a scratch rules object for the finders
  int fd_ = -1;
  Stage stage_ = Stage::kVersion;
  std::vector<uint8_t> out_;
  size_t sent_ = 0;
  FrameReader reader_;
  int32_t messageIds_ = 0;
  int32_t sequence_ = 0;
  int32_t awaiting_ = 0;  // message id of the request whose reply is awaited
  Clock::time_point sentAt_;
  bool moveAwaited_ = false;

  std::vector<int32_t> hand_;
  int32_t current_ = -1;
  int32_t lastChair_ = -1;
  CardCombination last_{};
  bool moveRefused_ = false;
  std::array<int32_t, 4> points_{};
};

// Runs the bots in this thread until every one has finished or `timeoutMs`
// (real time) has passed; true when all finished in time.
bool RunBots(const std::vector<BotClient*>& bots, uint32_t timeoutMs);

}  // namespace peers
