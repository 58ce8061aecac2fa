/*
 * Turns messages into framed bytes and framed bytes back into messages. On the way out,
 * EncodeMessage wraps the plain bytes in a compress stage and then a cipher stage, and
 * AppendFrames cuts the result into numbered frames with a CRC. On the way in, FrameReader joins
 * fragments into the encoded form that DecodeMessage takes, which undoes the two stages in reverse
 * order. The packet counter belongs to the caller and runs on across messages, while half-read
 * frames and messages in progress live in the reader, so one reader serves one stream.
 */
#include "tests/peers/GameWire.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/base/Bytes.h"

namespace peers {

namespace {

const uint8_t kGreeting[] = {0x15, 0,   0,   0,   'H', 'e', 'l', 'l', 'o', '!', ' ', 'G', 'a',
                             'm',  'e', ' ', 'C', 'h', 'a', 'n', 'n', 'e', 'l', '.', 0};

void Append32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  plat::PutU32(out.data(), at, v);
}

// [flags][input length][0][0][u32 payload length][payload]
std::vector<uint8_t> WrapStage(uint32_t flags, size_t inputLength, std::span<const uint8_t> payload) {
  std::vector<uint8_t> out;
  out.reserve(kStageHeadBytes + payload.size());
  Append32(out, flags);
  // The length before this stage changed the bytes; the last header word holds the length after
  // it. 48 bytes going through the cipher give 48 here and 64 there.
  Append32(out, static_cast<uint32_t>(inputLength));
  Append32(out, 0);
  Append32(out, 0);
  Append32(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A zlib stream flushed with Z_SYNC_FLUSH and never finished, as the client
// expects.
std::vector<uint8_t> DeflateSync(std::span<const uint8_t> in) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  // deflate is called just once, so the buffer must hold all its output; the 64 bytes on top of
  // the bound leave room for what a sync flush appends.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// Inflates into a buffer that grows in steps and never passes `limit`, so a
// header's claim alone allocates nothing.
bool InflateUpTo(const uint8_t* in, size_t size, size_t limit, std::vector<uint8_t>* out) {
  constexpr size_t kStep = 32768;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out->clear();
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(size);
  int rc = Z_OK;
  while (rc == Z_OK && out->size() < limit) {
    const size_t at = out->size();
    // Never zero, because the loop runs only while the size is below the limit. A limit of 40000
    // gives steps of 32768 and 7232.
    const size_t room = std::min(kStep, limit - at);
    out->resize(at + room);
    z.next_out = out->data() + at;
    z.avail_out = static_cast<uInt>(room);
    rc = inflate(&z, Z_SYNC_FLUSH);
    out->resize(at + room - z.avail_out);
    if (z.avail_out != 0) break;  // all input used
  }
  inflateEnd(&z);
  // Z_BUF_ERROR only means that no progress was possible, as when the input ran out exactly at the
  // end of a full step. Whether enough bytes came out is for the caller to compare.
  return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
}

// One stage of a received message: its header, then the payload as the flags
// say. The claimed input length may not pass `limit`.
bool UnwrapStage(const std::vector<uint8_t>& key, std::span<const uint8_t> in, size_t limit,
                 std::vector<uint8_t>* out, std::string* fault) {
  // The size test comes first, since the length word at offset 16 can be read only from a whole
  // header.
  if (in.size() < kStageHeadBytes || plat::GetU32(in.data(), 16) != in.size() - kStageHeadBytes) {
    *fault = "stage length does not match";
    return false;
  }
  const uint32_t flags = plat::GetU32(in.data(), 0);
  const uint32_t inputLength = plat::GetU32(in.data(), 4);
  const uint8_t* payload = in.data() + kStageHeadBytes;
  const size_t size = in.size() - kStageHeadBytes;
  // The input length word is not consulted here: the output is as long as the payload, which is
  // already in memory.
  if (flags == 0) {
    out->assign(payload, payload + size);
    return true;
  }
  if (inputLength > limit) {
    *fault = "stage claims " + std::to_string(inputLength) + " bytes";
    return false;
  }
  if (flags == kStageAes) {
    // A claim above the payload size is refused before decrypting, so the resize below can only
    // cut padding off, for example from 64 bytes to 48.
    if (key.size() != 16 || size % 16 != 0 || inputLength > size ||
        !Aes128Ecb(key, false, payload, size, out)) {
      *fault = "cipher stage does not decode";
      return false;
    }
    out->resize(inputLength);
    return true;
  }
  if (flags == kStageZlib) {
    if (!InflateUpTo(payload, size, inputLength, out) || out->size() != inputLength) {
      *fault = "compress stage does not decode";
      return false;
    }
    return true;
  }
  *fault = "unknown stage flags " + std::to_string(flags);
  return false;
}

}  // namespace

std::span<const uint8_t> GreetingBytes() {
  return kGreeting;
}

namespace {

// The keyed contexts of this thread's last key: a peer answers many messages
// with one key, and keying OpenSSL costs more than a small message's blocks.
class KeyedContexts {
 public:
  ~KeyedContexts() {
    EVP_CIPHER_CTX_free(contexts_[0]);
    EVP_CIPHER_CTX_free(contexts_[1]);
  }
  // Returns the context for one direction, keying both whenever the key changes. The key must not
  // be empty: an empty one would equal the initial key_ and skip the keying, which the length
  // check in Aes128Ecb rules out.
  EVP_CIPHER_CTX* For(const std::vector<uint8_t>& key, bool encrypt) {
    if (key != key_) {
      // Forgotten first and stored again only after both contexts are ready, so a failure halfway
      // makes the next call key them anew.
      key_.clear();
      static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
      for (int i = 0; i < 2; ++i) {
        if (!contexts_[i]) contexts_[i] = EVP_CIPHER_CTX_new();
        if (!cipher || !contexts_[i] ||
            EVP_CipherInit_ex(contexts_[i], cipher, nullptr, key.data(), nullptr, i == 0 ? 1 : 0) != 1 ||
            EVP_CIPHER_CTX_set_padding(contexts_[i], 0) != 1)
          return nullptr;
      }
      key_ = key;
    }
    return contexts_[encrypt ? 0 : 1];
  }

 private:
  std::vector<uint8_t> key_;
  EVP_CIPHER_CTX* contexts_[2] = {nullptr, nullptr};
};

}  // namespace

bool Aes128Ecb(const std::vector<uint8_t>& key, bool encrypt, const uint8_t* in, size_t size,
               std::vector<uint8_t>* out) {
  // `in` must not point into *out, because the assign below overwrites or moves that buffer before
  // the cipher reads its input.
  if (key.size() != 16 || size % 16 != 0) return false;
  // A context carries state between calls, so each thread keeps its own pair and no lock is
  // needed.
  thread_local KeyedContexts keyed;
  EVP_CIPHER_CTX* ctx = keyed.For(key, encrypt);
  if (!ctx) return false;
  // Whole blocks without padding: the update writes every block and leaves
  // the context ready for the next message.
  out->assign(size, 0);
  int n = 0;
  bool ok =
      EVP_CipherUpdate(ctx, out->data(), &n, in, static_cast<int>(size)) == 1 && n == static_cast<int>(size);
  if (!ok) out->clear();
  return ok;
}

std::vector<uint8_t> EncodeMessage(const std::vector<uint8_t>& key, int32_t code,
                                   std::span<const uint8_t> data, const EncodeOptions& options) {
  std::vector<uint8_t> plain;
  plain.reserve(kPlainHeadBytes + data.size());
  Append32(plain, 0);
  Append32(plain, static_cast<uint32_t>(code));
  for (int i = 0; i < 4; ++i) Append32(plain, 0);
  Append32(plain, static_cast<uint32_t>(data.size()));
  plain.insert(plain.end(), data.begin(), data.end());

  std::vector<uint8_t> compressed = options.compress ? WrapStage(kStageZlib, plain.size(), DeflateSync(plain))
                                                     : WrapStage(0, plain.size(), plain);
  // This return comes before the badStage one, so badStage has no effect when the cipher stage is
  // off.
  if (key.empty() || options.plain) return WrapStage(0, compressed.size(), compressed);
  // The payload stays unencrypted; the claim alone, 4096 above the payload size, is enough for
  // UnwrapStage to refuse it.
  if (options.badStage) return WrapStage(kStageAes, compressed.size() + 4096, compressed);
  // Zero padding to len - len % 16 + 16: one to sixteen bytes.
  std::vector<uint8_t> padded = compressed;
  // 48 bytes become 64 and 50 also become 64. Nothing in the padding marks its length, so the
  // decoder cuts at the stage's input length.
  padded.resize(compressed.size() - compressed.size() % 16 + 16, 0);
  std::vector<uint8_t> cipher;
  Aes128Ecb(key, true, padded.data(), padded.size(), &cipher);
  return WrapStage(kStageAes, compressed.size(), cipher);
}

bool DecodeMessage(const std::vector<uint8_t>& key, std::span<const uint8_t> encoded, size_t maxPlainBytes,
                   DecodedMessage* out, std::string* fault) {
  // Cipher stage, then compress stage, then [0][code][4 x 0][length][data].
  // The cipher stage's output is the compress stage with its head: the plain
  // bytes, or their deflated form, which may be a little longer.
  std::vector<uint8_t> inner, plain;
  // With a limit of 1048576 this allows 1048576 + 16384 + 1024 = 1065984 bytes.
  const size_t innerLimit = maxPlainBytes + maxPlainBytes / 64 + 1024;
  if (!UnwrapStage(key, encoded, innerLimit, &inner, fault) ||
      !UnwrapStage(key, inner, maxPlainBytes, &plain, fault))
    return false;
  if (plain.size() < kPlainHeadBytes || plat::GetU32(plain.data(), 24) != plain.size() - kPlainHeadBytes) {
    *fault = "message length does not match";
    return false;
  }
  // *out is written only after all checks have passed, so a failed decode leaves it as it was.
  out->code = plat::GetI32(plain.data(), 4);
  out->data.assign(plain.begin() + kPlainHeadBytes, plain.end());
  return true;
}

void AppendFrames(std::vector<uint8_t>& out, int32_t type, int32_t messageId, int32_t* sequence,
                  std::span<const uint8_t> encoded, size_t chunkBytes, bool badCrc,
                  int32_t responseExpected) {
  // A step of 0 would never advance the loop, and one above 4000 would make frames that
  // FrameReader takes for a broken stream.
  const size_t step = std::clamp<size_t>(chunkBytes, 1, kMaxChunkBytes);
  int32_t fragment = 0;
  for (size_t at = 0; at < encoded.size(); at += step) {
    const size_t n = std::min(step, encoded.size() - at);
    const size_t start = out.size();
    // The zero fill matters twice: header words not set below must be 0, and the CRC is taken
    // while its own word and the flag are still 0. The resize may move the buffer, so `frame` is
    // taken afterwards and `encoded` must not view `out`.
    out.resize(start + kFrameHeadBytes + n, 0);
    uint8_t* frame = out.data() + start;
    // The length word does not count itself: a 10-byte chunk gives 66 in a frame of 70 bytes.
    plat::PutU32(frame, 0, static_cast<uint32_t>(56 + n));
    plat::PutU32(frame, kFrameOffType, static_cast<uint32_t>(type));
    plat::PutU32(frame, kFrameOffSequence, static_cast<uint32_t>(++*sequence));
    plat::PutU32(frame, kFrameOffMessageId, static_cast<uint32_t>(messageId));
    plat::PutU32(frame, kFrameOffFragment, static_cast<uint32_t>(++fragment));
    plat::PutU32(frame, kFrameOffLastFragment, at + n == encoded.size() ? 1 : 0);
    plat::PutU32(frame, kFrameOffResponseExpected, static_cast<uint32_t>(responseExpected));
    plat::PutU32(frame, kFrameOffChunkLength, static_cast<uint32_t>(n));
    std::memcpy(frame + kFrameHeadBytes, encoded.data() + at, n);
    // Must come after the other header words and the chunk are in place, and before the flag and
    // CRC words are written.
    uint32_t crc = static_cast<uint32_t>(crc32(0, frame, static_cast<uInt>(kFrameHeadBytes + n)));
    if (badCrc) crc ^= 1;
    plat::PutU32(frame, kFrameOffCrcFlag, 1);
    plat::PutU32(frame, kFrameOffCrc, crc);
  }
}

void FrameReader::Feed(const uint8_t* data, size_t size, Result* result) {
  // The broken mark is kept in the Result and not in the reader, so a caller has to pass the same
  // Result again for the stream to stay stopped.
  if (result->broken) return;
  input_.insert(input_.end(), data, data + size);
  size_t at = 0;
  while (input_.size() - at >= 4) {
    const uint32_t length = plat::GetU32(input_.data(), at);
    // 57 is the head count of 56 plus at least one chunk byte. Without a believable length the
    // start of the next frame is unknown, so the stream ends here.
    if (length < 57 || length > kMaxFrameLength) {
      result->faults.push_back("bad length " + std::to_string(length));
      result->broken = true;
      input_.clear();
      return;
    }
    if (input_.size() - at < length + 4) break;
    HandleFrame(input_.data() + at, length + 4, result);
    at += length + 4;
    if (result->broken) {
      input_.clear();
      return;
    }
  }
  // Handled frames are removed in one go, refused ones included; what stays is the start of an
  // incomplete frame.
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at));
}

void FrameReader::HandleFrame(const uint8_t* frame, size_t total, Result* result) {
  // The CRC covers the whole frame with its flag and CRC words zeroed.
  const uint32_t crcFlag = plat::GetU32(frame, kFrameOffCrcFlag);
  if (crcFlag) {
    // Chains the CRC over bytes 0 to 11, eight zeros in place of bytes 12 to 19, and the rest from
    // byte 20, so the const frame needs no copy.
    uint8_t zero[8] = {};
    uLong crc = crc32(0, frame, kFrameOffCrcFlag);
    crc = crc32(crc, zero, 8);
    crc = crc32(crc, frame + kFrameOffCrc + 4, static_cast<uInt>(total - kFrameOffCrc - 4));
    if (static_cast<uint32_t>(crc) != plat::GetU32(frame, kFrameOffCrc)) {
      // Only this frame is lost. A message in progress keeps its last fragment number, so the
      // following fragment will not fit and drops it.
      result->faults.push_back("bad crc");
      return;
    }
  }
  const size_t chunk = plat::GetU32(frame, kFrameOffChunkLength);
  const int32_t type = plat::GetI32(frame, kFrameOffType);
  const int32_t id = plat::GetI32(frame, kFrameOffMessageId);
  const int32_t fragment = plat::GetI32(frame, kFrameOffFragment);
  // Id 0 has to be refused because it marks an idle Assembly.
  if (chunk != total - kFrameHeadBytes || (type != kFrameMessage && type != kFrameResponse) || id <= 0 ||
      fragment <= 0) {
    result->faults.push_back("bad frame");
    return;
  }
  Assembly& a = type == kFrameMessage ? message_ : response_;
  if (a.id == 0) {
    if (fragment != 1) return;  // the rest of a message never begun
    a.id = id;
    a.lastFragment = 0;
    a.responseExpected = plat::GetI32(frame, kFrameOffResponseExpected);
    a.bytes.clear();
  } else if (id != a.id || fragment != a.lastFragment + 1) {
    // If this frame was fragment 1 of a new message, that message is lost too: its later fragments
    // find nothing in progress and are skipped above.
    a = Assembly{};  // both the message in progress and this frame are dropped
    return;
  }
  // Tested before the bytes are added, so a message of exactly the cap still passes.
  if (a.bytes.size() + chunk > maxMessageBytes_) {
    result->faults.push_back("message over " + std::to_string(maxMessageBytes_) + " bytes");
    result->broken = true;
    a = Assembly{};
    return;
  }
  a.bytes.insert(a.bytes.end(), frame + kFrameHeadBytes, frame + total);
  a.lastFragment = fragment;
  if (!plat::GetU32(frame, kFrameOffLastFragment)) return;
  result->messages.push_back(Message{type, a.id, a.responseExpected, std::move(a.bytes)});
  // Sets the id back to 0, without which the next message would count as a mismatch.
  a = Assembly{};
}

bool ParseHex(const std::string& hex, std::vector<uint8_t>* bytes) {
  // Checking the digits up front keeps std::stoul from throwing or from accepting a sign, a blank
  // or an 0x prefix. An empty string passes and gives no bytes.
  if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes->push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return true;
}

bool ParseHexKey(const std::string& hex, std::vector<uint8_t>* key) {
  return hex.size() == 32 && ParseHex(hex, key);
}

}  // namespace peers
