// The proxy handshakes (SOCKS4, SOCKS4A, SOCKS5 with RFC 1929 user and
// password, HTTP CONNECT) as a socket-free state machine: it says what to
// send, how many reply bytes to read next, and what a completed reply means.
// Replies are read exactly to their length, so no byte of the tunnelled
// stream is taken from the owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum ProxyType {
  PROXY_NONE = 0,
  PROXY_SOCKS4 = 1,
  PROXY_SOCKS4A = 2,
  PROXY_SOCKS5 = 3,
  PROXY_HTTP = 4,
};

enum ProxyOperation {
  PROXY_OP_NONE = 0,
  PROXY_OP_CONNECT = 1,
  PROXY_OP_LISTEN = 2,  // a SOCKS BIND
};

enum ProxyError {
  PROXY_ERROR_NONE = 0,
  PROXY_ERROR_NO_CONNECTION = 1,
  PROXY_ERROR_REQUEST_FAILED = 2,
  PROXY_ERROR_AUTH_REQUIRED = 3,
  PROXY_ERROR_AUTH_TYPE_UNSUPPORTED = 4,
  PROXY_ERROR_AUTH_FAILED = 5,
  PROXY_ERROR_NO_CREDENTIALS = 6,
  PROXY_ERROR_CANNOT_RESOLVE = 7,
};

struct ProxyTarget {
  std::string host;      // the name; the HTTP request always uses it
  uint32_t address = 0;  // IPv4 in host order; 0 = the proxy resolves the name
  uint16_t port = 0;     // host order
};

// Overwrites a secret (a password) before its memory is given back.
void WipeSecret(std::string& secret);

struct ProxyCredentials {
  bool present = false;
  std::string user;
  std::string password;
};

// The request bytes of each kind, exactly as they go on the wire.
std::vector<uint8_t> EncodeSocks4Request(ProxyOperation op, const ProxyTarget& target);
std::vector<uint8_t> EncodeSocks5Greeting(bool withCredentials);
// Empty when the user or the password is longer than 255 bytes.
std::vector<uint8_t> EncodeSocks5Auth(const std::string& user, const std::string& password);
std::vector<uint8_t> EncodeSocks5Request(ProxyOperation op, const ProxyTarget& target);
// The Basic token: base64 of "user:password", on one line.
std::string BasicAuthToken(const std::string& user, const std::string& password);
std::string EncodeHttpConnect(const ProxyTarget& target, const ProxyCredentials& credentials);

class ProxyHandshake {
 public:
  enum class Event {
    kNone,            // keep reading (and send `send` first when it is not empty)
    kConnected,       // the tunnel is open
    kListenFinished,  // the proxy listens on `address`:`port` (0 = its own address)
    kAccepted,        // the peer has connected to the proxy's listener
    kFailed,          // `error` says why
  };
  struct Step {
    Event event = Event::kNone;
    std::vector<uint8_t> send;
    ProxyError error = PROXY_ERROR_NONE;
    uint32_t address = 0;  // host order
    uint16_t port = 0;     // host order
  };

  // Longest HTTP reply head accepted; a proxy that sends more is refused.
  static constexpr size_t kMaxHttpReply = 16384;

  ProxyHandshake(ProxyType type, ProxyOperation op, ProxyTarget target, ProxyCredentials credentials);
  ~ProxyHandshake();
  ProxyHandshake(const ProxyHandshake&) = delete;
  ProxyHandshake& operator=(const ProxyHandshake&) = delete;

  // The first request; the handshake step becomes 1.
  std::vector<uint8_t> Start();
  bool Started() const { return step_ != 0; }
  // Reply bytes still missing for the current step (one at a time for HTTP).
  size_t Wanted() const;
  // Takes received bytes, at most Wanted() of them.
  Step Feed(std::span<const uint8_t> bytes);
  // The error for a read that failed in the current step.
  ProxyError ReadFailedError() const;

 private:
  Step OnSocks4Reply();
  Step OnSocks5MethodReply();
  Step OnSocks5AuthReply();
  Step OnSocks5RequestReply();
  Step OnSocks5SecondReply();
  Step OnHttpByte(uint8_t byte);
  // Sets the step's length of reply and forgets the bytes of the last one.
  void Expect(size_t length);
  Step SendRequest(int nextStep);

  ProxyType type_;
  ProxyOperation op_;
  ProxyTarget target_;
  ProxyCredentials credentials_;
  int step_ = 0;
  std::vector<uint8_t> reply_;
  size_t expected_ = 0;
  std::string httpReply_;
};
