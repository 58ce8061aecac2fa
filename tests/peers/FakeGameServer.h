// A stand-in game server for tests and for people. It listens on 127.0.0.1
// and serves many clients at once from one thread: non-blocking sockets, a
// send queue per connection, and limits per connection on what a client can
// make it hold (one unfinished frame and message, a decoded size, unsent
// bytes), so a client that floods it or never reads is dropped without
// stalling the others. It checks each client's greeting, decodes its
// requests and either answers them as scripted (the transport tests) or
// hosts a room of tables that play whole games under the table referee
// (GameHost). It writes and reads the wire bytes on its own, with zlib and
// OpenSSL called directly, so tests never check the client's codec against
// itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "tests/peers/GameHost.h"
#include "tests/peers/RequestReader.h"

namespace peers {

// The request the client sends first, and what this server answers to it by
// default: result code 10 with the 28-byte version record (major 16 at 0,
// minor 1 at 4).
inline constexpr int32_t kCheckVersionRequest = 201001;
inline constexpr int32_t kCheckVersionResult = 10;

enum class ReplyMode {
  kNormal,      // one response after the delay
  kNever,       // no response at all
  kCompressed,  // the compress stage on (zlib with sync flush)
  kPlain,       // both stages off, whatever the key
  kBadCrc,      // the CRC word of every frame is off by one bit
  kGarbage,     // bytes that cannot start a frame (a negative length word)
  kBadStage,    // well-framed, but the cipher stage claims more input than it holds
  kClose,       // the connection is closed cleanly instead (FIN)
  kReset,       // the connection is reset instead (RST)
};

struct Reply {
  int32_t code = 0;
  std::vector<uint8_t> data;
  ReplyMode mode = ReplyMode::kNormal;
  uint32_t delayMs = 0;
  // Chunk size of the message's fragments (1..4000).
  int chunkBytes = 4000;
  // When nonzero, the bytes go out in pieces of this size, 2 ms apart.
  size_t pieceBytes = 0;
};

struct ServerOptions {
  // The 16-byte AES key, or empty to send and accept messages with the
  // cipher stage off.
  std::vector<uint8_t> key;
  // A small receive buffer lets a test fill the path quickly when the server
  // stalls.
  bool smallReceiveBuffer = false;
  // What one connection may make the server hold; unset: 64 KiB for a
  // hosting server (no game request comes near it), 16 MiB for a scripted
  // one (transport tests send large requests).
  std::optional<ReaderLimits> limits;
  // Unsent bytes a connection may hold before it is dropped as a reader
  // that does not keep up.
  size_t maxQueuedBytes = 16u << 20;
  // Host a room of tables instead of answering as scripted.
  std::optional<GameHostOptions> host;
  // Drop a connection at its first fault (bad greeting, frame or message).
  // Hosting servers do; scripted ones record the fault and read on.
  std::optional<bool> closeOnFault;
  // The clock of turns, robots and reply delays; null: the system clock. With
  // a clock that tests move, the loop looks at it at least every 5 ms.
  plat::Clock* clock = nullptr;
};

class FakeGameServer {
 public:
  explicit FakeGameServer(std::vector<uint8_t> key);
  explicit FakeGameServer(ServerOptions options);
  ~FakeGameServer();
  FakeGameServer(const FakeGameServer&) = delete;
  FakeGameServer& operator=(const FakeGameServer&) = delete;

  // Listens on 127.0.0.1:port (0: an ephemeral port).
  bool Start(uint16_t port = 0, bool smallReceiveBuffer = false);
  uint16_t port() const { return port_; }
  void Stop();

  // Scripted answers. The next request with this code is answered as given
  // (scripts queue up per code); without a script a request gets its default
  // reply, or code 0 with no data.
  void ScriptReply(int32_t requestCode, Reply reply);
  void SetDefaultReply(int32_t requestCode, Reply reply);
  // Sends a notification (a type-1 frame) to the newest open connection.
  void PushNotification(int32_t code, std::vector<uint8_t> data, ReplyMode mode = ReplyMode::kNormal);
  // Stops or resumes reading every client's bytes.
  void StallReading(bool stalled);
  // Closes (FIN) or resets (RST) the newest open connection, after what was
  // queued for it before.
  void CloseClient();
  void ResetClient();

  // Waits (real milliseconds) until so many clients were accepted, requests
  // decoded, games finished, or so many connections are open.
  bool WaitForConnections(int count, uint32_t ms);
  bool WaitForRequests(size_t count, uint32_t ms);
  bool WaitForGames(int64_t games, uint32_t ms);
  bool WaitForOpenConnections(size_t count, uint32_t ms);
  // Wakes the loop, so it looks at a clock a test has moved.
  void Wake();

  // The requests decoded so far (a scripted server keeps them; a hosting
  // one hands them to its tables).
  std::vector<ReceivedRequest> Requests();
  // The bytes each client sent before its first frame.
  std::vector<std::vector<uint8_t>> Greetings();
  // Faults found in the clients' bytes (a bad greeting, length or CRC, a
  // stage that does not decode, a limit passed), in order.
  std::vector<std::string> Faults();
  size_t OpenConnections();
  // Bytes the open connections' readers hold for unfinished frames and
  // messages.
  size_t HeldInputBytes();
  // Runs `look` on the host under the server's lock (hosting servers only).
  template <class Fn>
  auto WithHost(Fn look) {
    std::lock_guard lock(mutex_);
    return look(*host_);
  }

 private:
  struct Connection;
  struct Timed {
    uint64_t dueMs = 0;
    uint64_t connection = 0;
    std::vector<uint8_t> bytes;
    ReplyMode mode = ReplyMode::kNormal;  // kClose and kReset end the connection
  };

  uint64_t NowMs() const;
  void Loop();
  void AcceptClients();
  void ReadClient(Connection& c);
  void HandleRequest(Connection& c, const ReceivedRequest& request);
  void DeliverHostMessages();
  void QueueLocked(Timed out);
  void MoveDueLocked();
  void WriteClient(Connection& c);
  void FlushTouched();
  void Enqueue(Connection& c, std::vector<uint8_t> bytes);
  void DropLocked(uint64_t id, bool reset, const std::string& fault);
  Connection* NewestOpenLocked();
  std::vector<uint8_t> Frames(Connection& c, int32_t type, int32_t messageId, int32_t code,
                              const std::vector<uint8_t>& data, ReplyMode mode, int chunkBytes);
  bool CloseOnFault() const;

  ServerOptions options_;
  int listener_ = -1;
  int wake_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool stalled_ = false;
  uint64_t nextConnection_ = 0;
  int connections_ = 0;  // accepted so far
  std::map<uint64_t, std::unique_ptr<Connection>> open_;
  std::deque<Timed> timed_;        // in order of due time
  std::vector<uint64_t> touched_;  // connections given bytes to send since the last flush
  std::map<int32_t, std::deque<Reply>> scripts_;
  std::map<int32_t, Reply> defaults_;
  std::unique_ptr<GameHost> host_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::vector<uint8_t>> greetings_;
  std::vector<std::string> faults_;
};

}  // namespace peers
