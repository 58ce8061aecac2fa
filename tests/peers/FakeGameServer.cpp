#include "tests/peers/FakeGameServer.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "tests/peers/Loopback.h"

namespace peers {

namespace {

// Frame layout: [u32 L][13 header words][u32 n][n chunk bytes], L = 56 + n.
constexpr size_t kOffType = 4;
constexpr size_t kOffSequence = 8;
constexpr size_t kOffCrcFlag = 12;
constexpr size_t kOffCrc = 16;
constexpr size_t kOffMessageId = 28;
constexpr size_t kOffFragment = 32;
constexpr size_t kOffLastFragment = 36;
constexpr size_t kOffResponseExpected = 44;
constexpr size_t kOffChunkLength = 56;
constexpr size_t kFrameHeadBytes = 60;
constexpr uint32_t kMaxFrameLength = 56 + 4000;

// Stage flags in the 16-byte stage header {flags, input length, 0, 0}.
constexpr uint32_t kStageZlib = 0x400;
constexpr uint32_t kStageAes = 0x100;

const uint8_t kGreeting[] = {0x15, 0,   0,   0,   'H', 'e', 'l', 'l', 'o', '!', ' ', 'G', 'a',
                             'm',  'e', ' ', 'C', 'h', 'a', 'n', 'n', 'e', 'l', '.', 0};

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void Append32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  Put32(b, v);
  out.insert(out.end(), b, b + 4);
}

// [flags][input length][0][0][u32 payload length][payload]
std::vector<uint8_t> WrapStage(uint32_t flags, size_t inputLength, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  Append32(out, flags);
  Append32(out, static_cast<uint32_t>(inputLength));
  Append32(out, 0);
  Append32(out, 0);
  Append32(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

bool Aes128Ecb(const std::vector<uint8_t>& key, bool encrypt, const uint8_t* in, size_t size,
               std::vector<uint8_t>* out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  out->assign(size + 16, 0);
  int n = 0, tail = 0;
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_CipherUpdate(ctx, out->data(), &n, in, static_cast<int>(size)) == 1 &&
            EVP_CipherFinal_ex(ctx, out->data() + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out->resize(ok ? static_cast<size_t>(n + tail) : 0);
  return ok;
}

// A zlib stream flushed with Z_SYNC_FLUSH and never finished, as the client
// expects.
std::vector<uint8_t> DeflateSync(const std::vector<uint8_t>& in) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  std::vector<uint8_t> out(deflateBound(&z, in.size()) + 64);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

bool InflateUpTo(const uint8_t* in, size_t size, size_t limit, std::vector<uint8_t>* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out->assign(limit, 0);
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(limit);
  int rc = inflate(&z, Z_SYNC_FLUSH);
  out->resize(limit - z.avail_out);
  inflateEnd(&z);
  return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
}

}  // namespace

bool ParseHex(const std::string& hex, std::vector<uint8_t>* bytes) {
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

FakeGameServer::FakeGameServer(std::vector<uint8_t> key) : key_(std::move(key)) {
  Reply version;
  version.code = kCheckVersionResult;
  version.data.assign(28, 0);
  Put32(version.data.data(), 16);
  Put32(version.data.data() + 4, 1);
  defaults_[kCheckVersionRequest] = version;
}

FakeGameServer::~FakeGameServer() {
  Stop();
}

bool FakeGameServer::Start(uint16_t port, bool smallReceiveBuffer) {
  ListenOptions options;
  options.port = port;
  options.reuseAddress = true;
  if (smallReceiveBuffer) options.receiveBuffer = 4096;
  listener_ = ListenOnLoopback(options, &port_);
  if (listener_ < 0) return false;
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void FakeGameServer::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
  {
    std::lock_guard lock(mutex_);
    DropClientLocked(false);
  }
  close(listener_);
  close(wake_);
  listener_ = wake_ = -1;
}

void FakeGameServer::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
}

void FakeGameServer::ScriptReply(int32_t requestCode, Reply reply) {
  std::lock_guard lock(mutex_);
  scripts_[requestCode].push_back(std::move(reply));
}

void FakeGameServer::SetDefaultReply(int32_t requestCode, Reply reply) {
  std::lock_guard lock(mutex_);
  defaults_[requestCode] = std::move(reply);
}

void FakeGameServer::PushNotification(int32_t code, std::vector<uint8_t> data, ReplyMode mode) {
  {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> encoded = EncodeMessage(code, data, mode);
    QueueLocked(Outgoing{Frames(1, ++notificationIds_, encoded, 4000, mode), 0, NowMs(), mode});
  }
  Wake();
}

void FakeGameServer::StallReading(bool stalled) {
  {
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
  }
  Wake();
}

void FakeGameServer::CloseClient() {
  {
    std::lock_guard lock(mutex_);
    QueueLocked(Outgoing{{}, 0, NowMs(), ReplyMode::kClose});
  }
  Wake();
}

void FakeGameServer::ResetClient() {
  {
    std::lock_guard lock(mutex_);
    QueueLocked(Outgoing{{}, 0, NowMs(), ReplyMode::kReset});
  }
  Wake();
}

bool FakeGameServer::WaitForConnections(int count, uint32_t ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return connections_ >= count; });
}

bool FakeGameServer::WaitForRequests(size_t count, uint32_t ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return requests_.size() >= count; });
}

std::vector<ReceivedRequest> FakeGameServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::vector<uint8_t>> FakeGameServer::Greetings() {
  std::lock_guard lock(mutex_);
  return greetings_;
}

std::vector<std::string> FakeGameServer::Faults() {
  std::lock_guard lock(mutex_);
  return faults_;
}

void FakeGameServer::QueueLocked(Outgoing out) {
  // Kept in order of due time; equal times keep the order they came in.
  auto at = std::upper_bound(outgoing_.begin(), outgoing_.end(), out.dueMs,
                             [](uint64_t due, const Outgoing& o) { return due < o.dueMs; });
  outgoing_.insert(at, std::move(out));
}

void FakeGameServer::Loop() {
  for (;;) {
    std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (client_ >= 0 && !stalled_) fds.push_back({client_, POLLIN, 0});
      if (!outgoing_.empty()) {
        uint64_t now = NowMs();
        timeout = outgoing_.front().dueMs > now ? static_cast<int>(outgoing_.front().dueMs - now) : 0;
      }
    }
    poll(fds.data(), fds.size(), timeout);
    uint64_t drained;
    [[maybe_unused]] ssize_t n = read(wake_, &drained, sizeof drained);
    if (fds[0].revents & POLLIN) AcceptClient();
    if (fds.size() > 2 && fds[2].revents) ReadClient();
    SendDue();
  }
}

void FakeGameServer::AcceptClient() {
  int sock = AcceptConnection(listener_);
  if (sock < 0) return;
  std::lock_guard lock(mutex_);
  DropClientLocked(false);
  client_ = sock;
  greeted_ = false;
  input_.clear();
  partial_.clear();
  partialExpect_.clear();
  sequence_ = 0;
  outgoing_.clear();
  ++connections_;
  changed_.notify_all();
}

void FakeGameServer::DropClientLocked(bool reset) {
  if (client_ < 0) return;
  if (reset) {
    CloseWithReset(client_);
  } else {
    ShutdownSending(client_);
    CloseSocket(client_);
  }
  client_ = -1;
}

void FakeGameServer::ReadClient() {
  uint8_t buffer[65536];
  long n = ReceiveBytes(client_, buffer, sizeof buffer, true);
  std::lock_guard lock(mutex_);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) DropClientLocked(false);
    return;
  }
  input_.insert(input_.end(), buffer, buffer + n);
  ParseInput();
}

void FakeGameServer::ParseInput() {
  if (!greeted_) {
    if (input_.size() < sizeof kGreeting) return;
    greetings_.emplace_back(input_.begin(), input_.begin() + sizeof kGreeting);
    if (std::memcmp(input_.data(), kGreeting, sizeof kGreeting) != 0) faults_.push_back("bad greeting");
    input_.erase(input_.begin(), input_.begin() + sizeof kGreeting);
    greeted_ = true;
    changed_.notify_all();
  }
  while (input_.size() >= 4) {
    uint32_t length = Get32(input_.data());
    if (length < 57 || length > kMaxFrameLength) {
      faults_.push_back("bad length " + std::to_string(length));
      input_.clear();
      return;
    }
    if (input_.size() < length + 4) return;
    HandleFrame(input_.data(), length);
    input_.erase(input_.begin(), input_.begin() + length + 4);
  }
}

void FakeGameServer::HandleFrame(const uint8_t* frame, uint32_t length) {
  std::vector<uint8_t> copy(frame, frame + length + 4);
  uint32_t crcFlag = Get32(&copy[kOffCrcFlag]);
  uint32_t crc = Get32(&copy[kOffCrc]);
  Put32(&copy[kOffCrcFlag], 0);
  Put32(&copy[kOffCrc], 0);
  if (crcFlag && crc32(0, copy.data(), static_cast<uInt>(copy.size())) != crc) {
    faults_.push_back("bad crc");
    return;
  }
  uint32_t chunk = Get32(&copy[kOffChunkLength]);
  if (Get32(&copy[kOffType]) != 1 || chunk != length - 56) {
    faults_.push_back("bad frame");
    return;
  }
  int32_t id = static_cast<int32_t>(Get32(&copy[kOffMessageId]));
  auto& parts = partial_[id];
  parts.insert(parts.end(), copy.begin() + kFrameHeadBytes, copy.end());
  if (Get32(&copy[kOffFragment]) == 1)
    partialExpect_[id] = static_cast<int32_t>(Get32(&copy[kOffResponseExpected]));
  if (!Get32(&copy[kOffLastFragment])) return;
  std::vector<uint8_t> encoded = std::move(parts);
  int32_t expect = partialExpect_[id];
  partial_.erase(id);
  partialExpect_.erase(id);
  HandleRequest(id, expect, encoded);
}

void FakeGameServer::HandleRequest(int32_t messageId, int32_t responseExpected,
                                   const std::vector<uint8_t>& encoded) {
  // Cipher stage, then compress stage, then [0][code][4 x 0][length][data].
  auto unwrap = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
    if (in.size() < 20 || Get32(&in[16]) != in.size() - 20) return false;
    uint32_t flags = Get32(&in[0]);
    uint32_t inputLength = Get32(&in[4]);
    const uint8_t* payload = in.data() + 20;
    size_t size = in.size() - 20;
    if (flags == 0) {
      out->assign(payload, payload + size);
      return true;
    }
    if (flags == kStageAes) {
      if (key_.size() != 16 || size % 16 != 0 || inputLength > size ||
          !Aes128Ecb(key_, false, payload, size, out))
        return false;
      out->resize(inputLength);
      return true;
    }
    if (flags == kStageZlib)
      return InflateUpTo(payload, size, inputLength, out) && out->size() == inputLength;
    return false;
  };
  std::vector<uint8_t> inner, plain;
  if (!unwrap(encoded, &inner) || !unwrap(inner, &plain) || plain.size() < 28 ||
      Get32(&plain[24]) != plain.size() - 28) {
    faults_.push_back("undecodable message " + std::to_string(messageId));
    return;
  }
  ReceivedRequest request{messageId, static_cast<int32_t>(Get32(&plain[4])), responseExpected,
                          std::vector<uint8_t>(plain.begin() + 28, plain.end())};
  requests_.push_back(request);
  changed_.notify_all();
  if (!responseExpected) return;

  Reply reply;
  auto script = scripts_.find(request.code);
  if (script != scripts_.end() && !script->second.empty()) {
    reply = std::move(script->second.front());
    script->second.pop_front();
  } else if (auto def = defaults_.find(request.code); def != defaults_.end()) {
    reply = def->second;
  }
  if (reply.mode == ReplyMode::kNever) return;
  Outgoing out{{}, reply.pieceBytes, NowMs() + reply.delayMs, reply.mode};
  if (reply.mode != ReplyMode::kClose && reply.mode != ReplyMode::kReset)
    out.bytes =
        Frames(2, messageId, EncodeMessage(reply.code, reply.data, reply.mode), reply.chunkBytes, reply.mode);
  QueueLocked(std::move(out));
}

std::vector<uint8_t> FakeGameServer::EncodeMessage(int32_t code, const std::vector<uint8_t>& data,
                                                   ReplyMode mode) const {
  std::vector<uint8_t> plain;
  Append32(plain, 0);
  Append32(plain, static_cast<uint32_t>(code));
  for (int i = 0; i < 4; ++i) Append32(plain, 0);
  Append32(plain, static_cast<uint32_t>(data.size()));
  plain.insert(plain.end(), data.begin(), data.end());

  std::vector<uint8_t> compressed = mode == ReplyMode::kCompressed
                                        ? WrapStage(kStageZlib, plain.size(), DeflateSync(plain))
                                        : WrapStage(0, plain.size(), plain);
  if (key_.empty() || mode == ReplyMode::kPlain) return WrapStage(0, compressed.size(), compressed);
  if (mode == ReplyMode::kBadStage) return WrapStage(kStageAes, compressed.size() + 4096, compressed);
  // Zero padding to len - len % 16 + 16: one to sixteen bytes.
  std::vector<uint8_t> padded = compressed;
  padded.resize(compressed.size() - compressed.size() % 16 + 16, 0);
  std::vector<uint8_t> cipher;
  Aes128Ecb(key_, true, padded.data(), padded.size(), &cipher);
  return WrapStage(kStageAes, compressed.size(), cipher);
}

std::vector<uint8_t> FakeGameServer::Frames(int32_t type, int32_t messageId,
                                            const std::vector<uint8_t>& encoded, int chunkBytes,
                                            ReplyMode mode) {
  if (mode == ReplyMode::kGarbage)
    return {0xFF, 0xFF, 0xFF, 0xFF, 'n', 'o', 't', ' ', 'a', ' ', 'f', 'r', 'a', 'm', 'e'};
  size_t step = static_cast<size_t>(std::clamp(chunkBytes, 1, 4000));
  std::vector<uint8_t> out;
  int32_t fragment = 0;
  for (size_t at = 0; at < encoded.size(); at += step) {
    size_t n = std::min(step, encoded.size() - at);
    std::vector<uint8_t> frame(kFrameHeadBytes + n, 0);
    Put32(&frame[0], static_cast<uint32_t>(56 + n));
    Put32(&frame[kOffType], static_cast<uint32_t>(type));
    Put32(&frame[kOffSequence], static_cast<uint32_t>(++sequence_));
    Put32(&frame[kOffMessageId], static_cast<uint32_t>(messageId));
    Put32(&frame[kOffFragment], static_cast<uint32_t>(++fragment));
    Put32(&frame[kOffLastFragment], at + n == encoded.size() ? 1 : 0);
    Put32(&frame[kOffChunkLength], static_cast<uint32_t>(n));
    std::memcpy(&frame[kFrameHeadBytes], &encoded[at], n);
    uint32_t crc = static_cast<uint32_t>(crc32(0, frame.data(), static_cast<uInt>(frame.size())));
    if (mode == ReplyMode::kBadCrc) crc ^= 1;
    Put32(&frame[kOffCrcFlag], 1);
    Put32(&frame[kOffCrc], crc);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

void FakeGameServer::SendDue() {
  for (;;) {
    Outgoing out;
    int sock;
    {
      std::lock_guard lock(mutex_);
      if (outgoing_.empty() || outgoing_.front().dueMs > NowMs()) return;
      out = std::move(outgoing_.front());
      outgoing_.pop_front();
      if (out.mode == ReplyMode::kClose || out.mode == ReplyMode::kReset) {
        DropClientLocked(out.mode == ReplyMode::kReset);
        continue;
      }
      sock = client_;
    }
    if (sock < 0) continue;
    size_t piece = out.pieceBytes ? out.pieceBytes : out.bytes.size();
    for (size_t at = 0; at < out.bytes.size(); at += piece) {
      if (at) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (SendBytes(sock, out.bytes.data() + at, std::min(piece, out.bytes.size() - at)) < 0) break;
    }
  }
}

}  // namespace peers
