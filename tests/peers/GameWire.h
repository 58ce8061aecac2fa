// The game server's transport as the stand-in peers speak it, written from
// the wire tables with zlib and OpenSSL called directly: the greeting, frames
// with their CRC-32, the compress and cipher stages around a message's plain
// bytes, and an incremental reader that cuts a peer's stream into frames and
// puts fragments back together. Nothing here calls the client's codec, so a
// test never checks the client against itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace peers {

// The 25 bytes a client sends before its first frame: the length word 21 and
// "Hello! Game Channel." with its NUL.
std::span<const uint8_t> GreetingBytes();

// Frame layout: [u32 L][13 header words][u32 n][n chunk bytes], L = 56 + n.
inline constexpr size_t kFrameOffType = 4;
inline constexpr size_t kFrameOffSequence = 8;
inline constexpr size_t kFrameOffCrcFlag = 12;
inline constexpr size_t kFrameOffCrc = 16;
inline constexpr size_t kFrameOffMessageId = 28;
inline constexpr size_t kFrameOffFragment = 32;
inline constexpr size_t kFrameOffLastFragment = 36;
inline constexpr size_t kFrameOffResponseExpected = 44;
inline constexpr size_t kFrameOffChunkLength = 56;
inline constexpr size_t kFrameHeadBytes = 60;
inline constexpr size_t kMaxChunkBytes = 4000;
inline constexpr uint32_t kMaxFrameLength = 56 + kMaxChunkBytes;

inline constexpr int32_t kFrameMessage = 1;   // a request or a notification
inline constexpr int32_t kFrameResponse = 2;  // the answer to a request

// Stage flags of the 16-byte stage header {flags, input length, 0, 0}.
inline constexpr uint32_t kStageZlib = 0x400;
inline constexpr uint32_t kStageAes = 0x100;
// Stage header and payload length word.
inline constexpr size_t kStageHeadBytes = 20;
// Plain bytes of a message: [0][code][4 x 0][u32 length][data].
inline constexpr size_t kPlainHeadBytes = 28;

struct EncodeOptions {
  bool compress = false;  // the compress stage on: zlib, sync flush, never finished
  bool plain = false;     // the cipher stage off whatever the key
  bool badStage = false;  // the cipher stage claims 4096 bytes more than it holds
};

// A message's plain bytes through the compress and the cipher stage. key: 16
// bytes, or empty for the cipher stage off.
std::vector<uint8_t> EncodeMessage(const std::vector<uint8_t>& key, int32_t code,
                                   std::span<const uint8_t> data, const EncodeOptions& options = {});

struct DecodedMessage {
  int32_t code = 0;
  std::vector<uint8_t> data;
};

// Undoes the cipher and the compress stage (following the flags each header
// carries) and reads the plain bytes. A stage whose header claims more than
// `maxPlainBytes`, or that does not decode, fails with a fault text; nothing
// larger than `maxPlainBytes` is ever allocated for it.
bool DecodeMessage(const std::vector<uint8_t>& key, std::span<const uint8_t> encoded, size_t maxPlainBytes,
                   DecodedMessage* out, std::string* fault);

// Cuts an encoded message into frames of `chunkBytes` (1..4000) and appends
// them. *sequence is the sender's packet counter (the first frame gets 1);
// responseExpected goes on every frame of a request that waits for its answer.
void AppendFrames(std::vector<uint8_t>& out, int32_t type, int32_t messageId, int32_t* sequence,
                  std::span<const uint8_t> encoded, size_t chunkBytes = kMaxChunkBytes, bool badCrc = false,
                  int32_t responseExpected = 0);

// AES-128 in ECB without padding of its own; false on a bad key or length.
bool Aes128Ecb(const std::vector<uint8_t>& key, bool encrypt, const uint8_t* in, size_t size,
               std::vector<uint8_t>* out);

// One peer's byte stream after the greeting, cut into frames and reassembled
// into whole messages and responses as the frame rules give it: one message
// and one response in progress at a time; a fragment out of order or of
// another id drops the one in progress.
class FrameReader {
 public:
  struct Message {
    int32_t type = 0;
    int32_t messageId = 0;
    int32_t responseExpected = 0;
    std::vector<uint8_t> encoded;  // the chunks joined
  };
  struct Result {
    std::vector<Message> messages;
    std::vector<std::string> faults;  // frames refused, in order
    bool broken = false;  // the stream cannot be read on: a bad length word or a message over the cap
  };

  // A message whose fragments pass maxMessageBytes breaks the stream.
  explicit FrameReader(size_t maxMessageBytes = 4u << 20) : maxMessageBytes_(maxMessageBytes) {}

  // Takes bytes as they come; every whole frame is handled at once, so at
  // most one unfinished frame stays buffered.
  void Feed(const uint8_t* data, size_t size, Result* result);
  // Bytes held for unfinished frames and messages.
  size_t BufferedBytes() const { return input_.size() + message_.bytes.size() + response_.bytes.size(); }

 private:
  struct Assembly {
    int32_t id = 0;  // 0: none in progress
    int32_t lastFragment = 0;
    int32_t responseExpected = 0;
    std::vector<uint8_t> bytes;
  };
  void HandleFrame(const uint8_t* frame, size_t total, Result* result);

  size_t maxMessageBytes_;
  std::vector<uint8_t> input_;
  Assembly message_;
  Assembly response_;
};

// Parses hex digits (two a byte) into bytes; false for anything else.
bool ParseHex(const std::string& hex, std::vector<uint8_t>* bytes);
// Parses 32 hex digits into 16 key bytes; false for anything else.
bool ParseHexKey(const std::string& hex, std::vector<uint8_t>* key);

}  // namespace peers
