/*
 * Builds the request bytes for each proxy protocol and interprets the replies, without touching a
 * socket. The owner calls Start, sends what it returns, then reads up to Wanted bytes and passes
 * them to Feed, sending the bytes a Step carries before it reads on. step_ is 0 before Start,
 * moves up from 1 with the replies and ends at -1; with type_ it picks the handler for a complete
 * reply. reply_ gathers a binary reply until it holds expected_ bytes, while httpReply_ gathers
 * the HTTP head, whose length is not known beforehand.
 */
#include "net/ProxyHandshake.h"

#include <utility>

#include "net/Base64.h"
#include "platform/base/Bytes.h"

namespace {

constexpr uint8_t kSocks4Version = 4;
constexpr uint8_t kSocks4Granted = 90;
constexpr uint8_t kSocks5Version = 5;
constexpr uint8_t kMethodNone = 0;
constexpr uint8_t kMethodUserPassword = 2;
constexpr uint8_t kMethodRefused = 0xFF;
constexpr uint8_t kAuthVersion = 1;
constexpr uint8_t kAtypIpv4 = 1;
constexpr uint8_t kAtypName = 3;
constexpr uint8_t kAtypIpv6 = 4;
constexpr size_t kSocks4ReplySize = 8;
constexpr size_t kSocks5HeadSize = 5;  // enough to know the whole reply's length
// Four head bytes, the address and two port bytes: 4 + 4 + 2 = 10 for IPv4, 4 + 16 + 2 = 22 for
// IPv6.
constexpr size_t kSocks5Ipv4ReplySize = 10;
constexpr size_t kSocks5Ipv6ReplySize = 22;
// SOCKS5 gives the user, the password and the host name a length field of one byte each.
constexpr size_t kMaxField = 255;
// Negative, so the step_ <= 0 tests cover both "not started" and "ended" while Started() stays
// true after the end.
constexpr int kStepDone = -1;

uint8_t CommandOf(ProxyOperation op) {
  return op == PROXY_OP_LISTEN ? 2 : 1;
}

void PutPort(std::vector<uint8_t>& out, uint16_t port) {
  uint8_t be[2];
  plat::PutBE16(be, 0, port);
  out.insert(out.end(), be, be + 2);
}

void PutAddress(std::vector<uint8_t>& out, uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(address >> shift));
}

// Reads b[off] to b[off + 3] without a length check, so the caller must already hold the complete
// reply.
uint32_t GetAddress(const std::vector<uint8_t>& b, size_t off) {
  return (uint32_t{b[off]} << 24) | (uint32_t{b[off + 1]} << 16) | (uint32_t{b[off + 2]} << 8) | b[off + 3];
}

ProxyHandshake::Step Failed(ProxyError error) {
  ProxyHandshake::Step s;
  s.event = ProxyHandshake::Event::kFailed;
  s.error = error;
  return s;
}

ProxyHandshake::Step Done(ProxyHandshake::Event event, uint32_t address = 0, uint16_t port = 0) {
  ProxyHandshake::Step s;
  s.event = event;
  s.address = address;
  s.port = port;
  return s;
}

}  // namespace

// The writes go through a volatile pointer because the compiler could otherwise drop them as dead
// stores just before the string is cleared.
void WipeSecret(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

// The port comes before the address here, the reverse of SOCKS5. CONNECT to the unresolved name
// "a.b", port 443, gives 04 01 01 BB 00 00 00 01 00 61 2E 62 00.
std::vector<uint8_t> EncodeSocks4Request(ProxyOperation op, const ProxyTarget& target) {
  std::vector<uint8_t> out{kSocks4Version, CommandOf(op)};
  PutPort(out, target.port);
  // 0.0.0.1 tells a SOCKS4A proxy that the name follows the empty user id.
  PutAddress(out, target.address ? target.address : 1);
  out.push_back(0);
  if (!target.address) {
    out.insert(out.end(), target.host.begin(), target.host.end());
    out.push_back(0);
  }
  return out;
}

// The second byte counts the methods that follow. With credentials both methods are offered, so a
// proxy that wants no login can still choose method 0.
std::vector<uint8_t> EncodeSocks5Greeting(bool withCredentials) {
  if (withCredentials) return {kSocks5Version, 2, kMethodUserPassword, kMethodNone};
  return {kSocks5Version, 1, kMethodNone};
}

std::vector<uint8_t> EncodeSocks5Auth(const std::string& user, const std::string& password) {
  // Checked before the casts below, which would turn a length of 256 into 0. A valid message has
  // at least three bytes, so an empty result can only mean refusal.
  if (user.size() > kMaxField || password.size() > kMaxField) return {};
  std::vector<uint8_t> out{kAuthVersion, static_cast<uint8_t>(user.size())};
  out.insert(out.end(), user.begin(), user.end());
  out.push_back(static_cast<uint8_t>(password.size()));
  out.insert(out.end(), password.begin(), password.end());
  return out;
}

std::vector<uint8_t> EncodeSocks5Request(ProxyOperation op, const ProxyTarget& target) {
  std::vector<uint8_t> out{kSocks5Version, CommandOf(op), 0};
  if (target.address) {
    out.push_back(kAtypIpv4);
    PutAddress(out, target.address);
  } else {
    if (target.host.size() > kMaxField) return {};
    out.push_back(kAtypName);
    out.push_back(static_cast<uint8_t>(target.host.size()));
    out.insert(out.end(), target.host.begin(), target.host.end());
  }
  PutPort(out, target.port);
  return out;
}

std::string BasicAuthToken(const std::string& user, const std::string& password) {
  std::string joined = user + ":" + password;
  std::vector<uint8_t> token;
  CBase64().EncodeBytes({reinterpret_cast<const uint8_t*>(joined.data()), joined.size()}, token);
  return std::string(token.begin(), token.end());
}

std::string EncodeHttpConnect(const ProxyTarget& target, const ProxyCredentials& credentials) {
  std::string hostPort = target.host + ":" + std::to_string(target.port);
  std::string out = "CONNECT " + hostPort + " HTTP/1.1\r\nHost: " + hostPort + "\r\n";
  if (credentials.present) {
    std::string token = BasicAuthToken(credentials.user, credentials.password);
    out += "Authorization: Basic " + token + "\r\n";
    out += "Proxy-Authorization: Basic " + token + "\r\n";
  }
  out += "\r\n";
  return out;
}

ProxyHandshake::ProxyHandshake(ProxyType type, ProxyOperation op, ProxyTarget target,
                               ProxyCredentials credentials)
    : type_(type), op_(op), target_(std::move(target)), credentials_(std::move(credentials)) {}

ProxyHandshake::~ProxyHandshake() {
  WipeSecret(credentials_.password);
}

// Sets the length of the first reply together with the request. PROXY_NONE has no handshake, so it
// returns nothing and ends at once.
std::vector<uint8_t> ProxyHandshake::Start() {
  reply_.clear();
  httpReply_.clear();
  step_ = 1;
  switch (type_) {
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A:
      Expect(kSocks4ReplySize);
      return EncodeSocks4Request(op_, target_);
    case PROXY_SOCKS5:
      Expect(2);
      return EncodeSocks5Greeting(credentials_.present);
    case PROXY_HTTP: {
      // OnHttpByte never adds to reply_, so Wanted stays at 1 and nothing behind the head's blank
      // line is read.
      Expect(1);
      std::string request = EncodeHttpConnect(target_, credentials_);
      return std::vector<uint8_t>(request.begin(), request.end());
    }
    case PROXY_NONE:
      break;
  }
  step_ = kStepDone;
  return {};
}

size_t ProxyHandshake::Wanted() const {
  if (step_ <= 0) return 0;
  // Cannot wrap below zero: Feed refuses more bytes than are wanted, and expected_ only grows
  // while a reply is being gathered.
  return expected_ - reply_.size();
}

// In step 2 of SOCKS5 the login reply is awaited, and a proxy may answer a bad login by just
// closing, so a failed read there counts as a refused login.
ProxyError ProxyHandshake::ReadFailedError() const {
  return type_ == PROXY_SOCKS5 && step_ == 2 ? PROXY_ERROR_AUTH_FAILED : PROXY_ERROR_REQUEST_FAILED;
}

void ProxyHandshake::Expect(size_t length) {
  reply_.clear();
  expected_ = length;
}

ProxyHandshake::Step ProxyHandshake::Feed(std::span<const uint8_t> bytes) {
  // A reply before the request, or after the handshake ended, is a fault.
  if (step_ <= 0 || bytes.size() > Wanted()) {
    step_ = kStepDone;
    return Failed(PROXY_ERROR_REQUEST_FAILED);
  }
  Step result;
  for (uint8_t byte : bytes) {
    if (type_ == PROXY_HTTP) {
      result = OnHttpByte(byte);
      if (result.event != Event::kNone) break;
      continue;
    }
    // A handler runs only once the reply is full. As at most Wanted() bytes come in, that is at
    // the last byte, and leaving the loop afterwards drops none.
    reply_.push_back(byte);
    if (reply_.size() < expected_) continue;
    if (type_ == PROXY_SOCKS5) {
      switch (step_) {
        case 1:
          result = OnSocks5MethodReply();
          break;
        case 2:
          result = OnSocks5AuthReply();
          break;
        case 3:
          result = OnSocks5RequestReply();
          break;
        default:
          result = OnSocks5SecondReply();
          break;
      }
    } else {
      result = OnSocks4Reply();
    }
    if (result.event != Event::kNone || !result.send.empty()) break;
  }
  // kListenFinished is not an end: the proxy still owes the reply that announces the peer.
  if (result.event == Event::kFailed || result.event == Event::kConnected || result.event == Event::kAccepted)
    step_ = kStepDone;
  return result;
}

ProxyHandshake::Step ProxyHandshake::SendRequest(int nextStep) {
  Step s;
  s.send = EncodeSocks5Request(op_, target_);
  // The encoder returns nothing for a name over 255 bytes; step_ is left unchanged then.
  if (s.send.empty()) return Failed(PROXY_ERROR_REQUEST_FAILED);
  step_ = nextStep;
  Expect(kSocks5HeadSize);
  return s;
}

// A BIND gets two replies of the same form: the first, in step 1, tells where the proxy listens,
// the second that the peer has connected. 00 5A 04 38 C0 00 02 01 means granted (90), port 1080,
// address 192.0.2.1.
ProxyHandshake::Step ProxyHandshake::OnSocks4Reply() {
  if (reply_[0] != 0 || reply_[1] != kSocks4Granted) return Failed(PROXY_ERROR_REQUEST_FAILED);
  if (op_ != PROXY_OP_LISTEN || step_ == 2)
    return Done(op_ == PROXY_OP_LISTEN ? Event::kAccepted : Event::kConnected);
  // Reads the address and port before Expect empties reply_.
  Step s = Done(Event::kListenFinished, GetAddress(reply_, 4), plat::GetBE16(reply_.data(), 2));
  step_ = 2;
  Expect(kSocks4ReplySize);
  return s;
}

ProxyHandshake::Step ProxyHandshake::OnSocks5MethodReply() {
  if (reply_[0] != kSocks5Version || reply_[1] == kMethodRefused) return Failed(PROXY_ERROR_AUTH_REQUIRED);
  // Without a login, step 2 is skipped and the request goes out at once.
  if (reply_[1] == kMethodNone) return SendRequest(3);
  if (reply_[1] != kMethodUserPassword) return Failed(PROXY_ERROR_AUTH_TYPE_UNSUPPORTED);
  // Reached when the proxy picks the password method although the greeting offered only method 0.
  if (!credentials_.present) return Failed(PROXY_ERROR_NO_CREDENTIALS);
  Step s;
  s.send = EncodeSocks5Auth(credentials_.user, credentials_.password);
  if (s.send.empty()) return Failed(PROXY_ERROR_REQUEST_FAILED);
  step_ = 2;
  Expect(2);
  return s;
}

ProxyHandshake::Step ProxyHandshake::OnSocks5AuthReply() {
  if (reply_[1] != 0) return Failed(PROXY_ERROR_AUTH_FAILED);
  return SendRequest(3);
}

ProxyHandshake::Step ProxyHandshake::OnSocks5RequestReply() {
  // This handler runs twice per reply. While expected_ is still 5 only the head is there, and it
  // decides the full length; the second run sees the whole reply.
  if (expected_ == kSocks5HeadSize) {
    if (reply_[0] != kSocks5Version || reply_[1] != 0) return Failed(PROXY_ERROR_REQUEST_FAILED);
    // The head's fifth byte is the first address byte, or the name's length.
    switch (reply_[3]) {
      case kAtypIpv4:
        expected_ = kSocks5Ipv4ReplySize;
        break;
      case kAtypIpv6:
        expected_ = kSocks5Ipv6ReplySize;
        break;
      default:
        // Four head bytes, the length byte, the name and two port bytes: a 9-byte name gives 16.
        // Even an empty name gives 7, so the length always differs from the head's 5.
        expected_ = size_t{reply_[4]} + 7;
        break;
    }
    return {};
  }
  if (op_ != PROXY_OP_LISTEN) return Done(Event::kConnected);
  uint32_t address = reply_[3] == kAtypIpv4 ? GetAddress(reply_, 4) : 0;
  // The port is the last two bytes, whatever the length of the address before it.
  Step s = Done(Event::kListenFinished, address, plat::GetBE16(reply_.data(), reply_.size() - 2));
  step_ = 4;
  Expect(kSocks5Ipv4ReplySize);
  return s;
}

ProxyHandshake::Step ProxyHandshake::OnSocks5SecondReply() {
  if (reply_[1] != 0) return Failed(PROXY_ERROR_REQUEST_FAILED);
  return Done(Event::kAccepted);
}

ProxyHandshake::Step ProxyHandshake::OnHttpByte(uint8_t byte) {
  static const std::string kPrefix = "HTTP/";
  httpReply_.push_back(static_cast<char>(byte));
  const std::string& t = httpReply_;
  // Compares only as much of the prefix as has arrived, so a reply that is not HTTP fails at its
  // first wrong byte instead of being gathered up to the limit.
  size_t checked = t.size() < kPrefix.size() ? t.size() : kPrefix.size();
  if (t.compare(0, checked, kPrefix, 0, checked) != 0 || t.size() > kMaxHttpReply)
    return Failed(PROXY_ERROR_REQUEST_FAILED);
  size_t lineEnd = t.find("\r\n");
  if (lineEnd != std::string::npos) {
    // Only a 2xx status opens the tunnel.
    size_t space = t.find(' ');
    // A space beyond lineEnd belongs to a header, so the status line has none. Otherwise space + 1
    // is at most lineEnd and the index is valid. In "HTTP/1.1 200 OK" the character tested is the
    // 2 of 200.
    if (space == std::string::npos || space > lineEnd || t[space + 1] != '2')
      return Failed(PROXY_ERROR_REQUEST_FAILED);
  }
  if (t.ends_with("\r\n\r\n")) {
    httpReply_.clear();
    return Done(Event::kConnected);
  }
  return {};
}
