// What a game server reads from one client connection, with no socket in it:
// the greeting, then frames cut and reassembled, then each message decoded
// into a request. Every limit is per connection, so one client can make the
// server hold at most one unfinished frame, one unfinished message of
// `maxMessageBytes` and one decoded message of `maxPlainBytes`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/peers/GameWire.h"

namespace peers {

struct ReaderLimits {
  size_t maxMessageBytes = 4u << 20;  // encoded bytes of one message, all fragments
  size_t maxPlainBytes = 4u << 20;    // decoded bytes of one message
};

// A request as the server decoded it.
struct ReceivedRequest {
  int32_t messageId = 0;
  int32_t code = 0;
  int32_t responseExpected = 0;
  std::vector<uint8_t> data;
  uint64_t connection = 0;  // which connection sent it (filled by the server)
};

class RequestReader {
 public:
  struct Result {
    bool greeted = false;           // the greeting was read in this call
    std::vector<uint8_t> greeting;  // its bytes, when read
    std::vector<ReceivedRequest> requests;
    std::vector<std::string> faults;  // a bad greeting, frame or message, in order
    bool broken = false;              // nothing more can be read from this stream
  };

  // key: the 16-byte AES key, or empty for the cipher stage off.
  RequestReader(std::vector<uint8_t> key, ReaderLimits limits);

  void Feed(const uint8_t* data, size_t size, Result* result);
  bool greeted() const { return greeted_; }
  size_t BufferedBytes() const { return greeting_.size() + frames_.BufferedBytes(); }

 private:
  std::vector<uint8_t> key_;
  ReaderLimits limits_;
  bool greeted_ = false;
  std::vector<uint8_t> greeting_;
  FrameReader frames_;
};

}  // namespace peers
