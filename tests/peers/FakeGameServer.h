// A stand-in game server for tests and for people: it accepts one client at
// a time on 127.0.0.1, checks its greeting, decodes its requests and answers
// them as scripted, and pushes notifications. It writes and reads the wire
// bytes on its own (frames, CRC-32, zlib and AES stages, chunk records), with
// zlib and OpenSSL called directly, so tests never check the client's codec
// against itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// A request as the server decoded it.
struct ReceivedRequest {
  int32_t messageId = 0;
  int32_t code = 0;
  int32_t responseExpected = 0;
  std::vector<uint8_t> data;
};

class FakeGameServer {
 public:
  // key: the 16-byte AES key, or empty to send and accept messages with the
  // cipher stage off.
  explicit FakeGameServer(std::vector<uint8_t> key);
  ~FakeGameServer();
  FakeGameServer(const FakeGameServer&) = delete;
  FakeGameServer& operator=(const FakeGameServer&) = delete;

  // Listens on 127.0.0.1:port (0: an ephemeral port). A small receive
  // buffer lets a test fill the path quickly when the server stalls.
  bool Start(uint16_t port = 0, bool smallReceiveBuffer = false);
  uint16_t port() const { return port_; }
  void Stop();

  // Answers the next request with this code as given (scripts queue up per
  // code); without a script a request gets its default reply, or code 0
  // with no data.
  void ScriptReply(int32_t requestCode, Reply reply);
  void SetDefaultReply(int32_t requestCode, Reply reply);
  // Sends a notification (a type-1 frame) to the current client.
  void PushNotification(int32_t code, std::vector<uint8_t> data, ReplyMode mode = ReplyMode::kNormal);
  // Stops or resumes reading the client's bytes.
  void StallReading(bool stalled);
  void CloseClient();
  void ResetClient();

  // Waits (real milliseconds) until so many clients were accepted, requests
  // decoded, or greetings received.
  bool WaitForConnections(int count, uint32_t ms);
  bool WaitForRequests(size_t count, uint32_t ms);
  std::vector<ReceivedRequest> Requests();
  // The bytes each client sent before its first frame.
  std::vector<std::vector<uint8_t>> Greetings();
  // Faults found in the client's bytes (a bad greeting, length or CRC, a
  // stage that does not decode), in order.
  std::vector<std::string> Faults();

 private:
  struct Outgoing {
    std::vector<uint8_t> bytes;
    size_t pieceBytes = 0;
    uint64_t dueMs = 0;
    ReplyMode mode = ReplyMode::kNormal;
  };

  void Loop();
  void AcceptClient();
  void DropClientLocked(bool reset);
  void ReadClient();
  void ParseInput();
  void HandleFrame(const uint8_t* frame, uint32_t length);
  void HandleRequest(int32_t messageId, int32_t responseExpected, const std::vector<uint8_t>& encoded);
  void QueueLocked(Outgoing out);
  void SendDue();
  std::vector<uint8_t> EncodeMessage(int32_t code, const std::vector<uint8_t>& data, ReplyMode mode) const;
  std::vector<uint8_t> Frames(int32_t type, int32_t messageId, const std::vector<uint8_t>& encoded,
                              int chunkBytes, ReplyMode mode);
  void Wake();

  const std::vector<uint8_t> key_;
  int listener_ = -1;
  int wake_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool stalled_ = false;
  int client_ = -1;
  int connections_ = 0;
  bool greeted_ = false;
  std::vector<uint8_t> input_;
  std::map<int32_t, std::vector<uint8_t>> partial_;  // message id -> chunks so far
  std::map<int32_t, int32_t> partialExpect_;
  int32_t sequence_ = 0;
  int32_t notificationIds_ = 0;
  std::deque<Outgoing> outgoing_;
  std::map<int32_t, std::deque<Reply>> scripts_;
  std::map<int32_t, Reply> defaults_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::vector<uint8_t>> greetings_;
  std::vector<std::string> faults_;
};

// Parses hex digits (two a byte) into bytes; false for anything else.
bool ParseHex(const std::string& hex, std::vector<uint8_t>* bytes);
// Parses 32 hex digits into 16 key bytes; false for anything else.
bool ParseHexKey(const std::string& hex, std::vector<uint8_t>* key);

}  // namespace peers
