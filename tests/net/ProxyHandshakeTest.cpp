/*
 * Drives the proxy handshake without a socket. The encoders are compared with exact request bytes,
 * and whole conversations are fed to ProxyHandshake from a table. Start gives the first request,
 * Wanted tells how many bytes may be fed next, and Feed returns a step with bytes to send, an
 * event, an error and an address with its port. FeedReply plays the part of the owner's read loop,
 * and each script runs once in single bytes and once in pieces as large as the handshake allows.
 * Start has to come first: before it Wanted is 0 and Feed fails.
 */
#include "net/ProxyHandshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/ProxyTestSupport.h"

namespace {

using Event = ProxyHandshake::Event;
using proxytest::Bytes;
using proxytest::Cat;
using proxytest::Hex;

// The address is a plain number with the first part in the high byte. Port 31159 is 0x79B7 (121 *
// 256 + 183), which is why the requests below carry 79 B7, high byte first.
const ProxyTarget kByAddress{"1.2.3.4", 0x01020304, 31159};
// With an address of 0 the SOCKS encoders send the name instead. Its 12 characters appear as the
// length byte 0C in the SOCKS5 request.
const ProxyTarget kByName{"game.example", 0, 31159};  // 12 characters
const ProxyCredentials kNone{};
// One-letter credentials keep the expected bytes readable: 01 01 75 01 70 is the version, then
// length and text of "u" and of "p".
const ProxyCredentials kUserPass{true, "u", "p"};

TEST(ProxyHandshakeTest, RequestBytesOfEachKind) {
  struct Case {
    const char* name;
    // In SOCKS4A the address 00 00 00 01 tells the proxy that a name follows the empty user id.
    // The SOCKS5 greeting with credentials lists two methods, 02 (user and password) before 00
    // (none). Each credential field has a one-byte length, so an empty password is sent as 00,
    // while 256 characters cannot be expressed and give an empty result instead of a cut field.
    std::vector<uint8_t> got, want;
  } cases[] = {
      {"socks4 address", EncodeSocks4Request(PROXY_OP_CONNECT, kByAddress),
       Hex("04 01 79 B7 01 02 03 04 00")},
      {"socks4a name", EncodeSocks4Request(PROXY_OP_CONNECT, kByName),
       Cat(Cat(Hex("04 01 79 B7 00 00 00 01 00"), Bytes("game.example")), Hex("00"))},
      {"socks4 bind", EncodeSocks4Request(PROXY_OP_LISTEN, kByAddress), Hex("04 02 79 B7 01 02 03 04 00")},
      {"socks5 greeting", EncodeSocks5Greeting(false), Hex("05 01 00")},
      {"socks5 greeting with credentials", EncodeSocks5Greeting(true), Hex("05 02 02 00")},
      {"socks5 auth", EncodeSocks5Auth("user", "pw"), Cat(Cat(Hex("01 04"), Bytes("user")), Hex("02 70 77"))},
      {"socks5 auth, empty password", EncodeSocks5Auth("u", ""), Hex("01 01 75 00")},
      {"socks5 auth, field too long", EncodeSocks5Auth(std::string(256, 'u'), "p"), {}},
      {"socks5 connect address", EncodeSocks5Request(PROXY_OP_CONNECT, kByAddress),
       Hex("05 01 00 01 01 02 03 04 79 B7")},
      {"socks5 connect name", EncodeSocks5Request(PROXY_OP_CONNECT, kByName),
       Cat(Cat(Hex("05 01 00 03 0C"), Bytes("game.example")), Hex("79 B7"))},
      {"socks5 bind", EncodeSocks5Request(PROXY_OP_LISTEN, kByAddress), Hex("05 02 00 01 01 02 03 04 79 B7")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(ProxyHandshakeTest, HttpConnectTextAndBasicToken) {
  EXPECT_EQ(EncodeHttpConnect(kByName, kNone),
            "CONNECT game.example:31159 HTTP/1.1\r\nHost: game.example:31159\r\n\r\n");
  // Both headers carry the same token, the Base64 form of "u:p", and the empty line that ends the
  // head has to come after them.
  EXPECT_EQ(EncodeHttpConnect(kByName, kUserPass),
            "CONNECT game.example:31159 HTTP/1.1\r\nHost: game.example:31159\r\n"
            "Authorization: Basic dTpw\r\nProxy-Authorization: Basic dTpw\r\n\r\n");
  // The colon stays when the password is empty, so two bytes are encoded and one padding character
  // fills the group.
  EXPECT_EQ(BasicAuthToken("u", ""), "dTo=");
  // Long credentials stay on one line: 63 bytes give 84 characters.
  EXPECT_EQ(BasicAuthToken(std::string(31, 'a'), std::string(31, 'b')).size(), 84u);
}

// One reply of the proxy, what the client must send after it, and what it means.
struct Exchange {
  std::vector<uint8_t> reply;
  std::vector<uint8_t> send;
  // Stays at kNone when a reply only leads to the next message, as 05 00 does when it brings on
  // the SOCKS5 request.
  Event event = Event::kNone;
  ProxyError error = PROXY_ERROR_NONE;
};

// One conversation: `request` is what Start must return, and the exchanges then run in order on
// the same handshake, since each reply is read according to the stage the earlier ones led to.
struct Script {
  const char* name;
  ProxyType type;
  ProxyOperation op;
  ProxyTarget target;
  ProxyCredentials credentials;
  std::vector<uint8_t> request;
  std::vector<Exchange> exchanges;
};

// Feeds `reply` in pieces of at most `piece` bytes, never more than the
// handshake asks for; gives the step that ended it and the bytes taken.
ProxyHandshake::Step FeedReply(ProxyHandshake& h, const std::vector<uint8_t>& reply, size_t piece,
                               size_t& taken) {
  // Collects the results of several feeds. In small pieces many feeds only store bytes and return
  // an empty step, so the step that matters has to be kept.
  ProxyHandshake::Step last;
  taken = 0;
  // Ends when the reply is used up or the handshake wants nothing more. Without the second
  // condition a finished handshake would give pieces of 0 bytes and the loop would not end.
  while (taken < reply.size() && h.Wanted() > 0) {
    // With a piece of 1 this is 1. With 1000000 the limit is what the handshake wants or what is
    // left of the reply, whichever is smaller.
    size_t n = std::min({piece, h.Wanted(), reply.size() - taken});
    ProxyHandshake::Step s = h.Feed({reply.data() + taken, n});
    // Counted before the event is looked at, so the bytes that completed the reply are included.
    taken += n;
    // Copied only when there is something to send, so that a later empty step cannot wipe it out.
    if (!s.send.empty()) last.send = s.send;
    // An event ends the reply even if bytes are left. Stopping here is what lets the caller
    // compare the count taken with the reply's size.
    if (s.event != Event::kNone) {
      last.event = s.event;
      last.error = s.error;
      last.address = s.address;
      last.port = s.port;
      break;
    }
  }
  return last;
}

// Builds a successful SOCKS5 reply: version 05, result 00, a reserved 00, the given address and
// the port. The address string starts with its type byte, 01 for IPv4 or 04 for IPv6. That makes 3
// + 5 + 2 = 10 bytes for IPv4 and 3 + 17 + 2 = 22 for IPv6, so the handshake has to work out the
// length from the type.
std::vector<uint8_t> Socks5Reply(const std::string& address) {
  return Cat(Cat(Hex("05 00 00"), Hex(address)), Hex("79 B7"));
}

TEST(ProxyHandshakeTest, ScriptedRepliesWholeAndByteByByte) {
  // Version 4, command 1 for connect, the port, the address, and a zero that ends the empty user
  // id.
  const auto socks4Request = Hex("04 01 79 B7 01 02 03 04 00");
  // Sent only after the method reply, and with credentials only after these are accepted as well,
  // so it appears among the exchanges and not as a script's first request.
  const auto socks5Request = Hex("05 01 00 01 01 02 03 04 79 B7");
  const auto ipv4Reply = Socks5Reply("01 7F 00 00 01");
  // The same request serves all HTTP scripts, so they differ only in how the reply is judged.
  // Status 200 connects under HTTP/1.0 and HTTP/1.1 alike, with or without further headers.
  const std::string http = "CONNECT 1.2.3.4:31159 HTTP/1.1\r\nHost: 1.2.3.4:31159\r\n\r\n";
  // Binding takes two replies: the first reports that the proxy listens, the second that a peer
  // has come in. Some failures are known before a full reply is there: 05 05 00 01 00 is only the
  // first five of ten bytes, and "<html>" fails without any line end. The endless head has no
  // empty line and runs past kMaxHttpReply, so the size limit has to stop it. A chosen method of
  // 02 without credentials fails at once, with nothing sent.
  const Script scripts[] = {
      {"socks4 granted",
       PROXY_SOCKS4,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       socks4Request,
       {{Hex("00 5A 00 00 00 00 00 00"), {}, Event::kConnected}}},
      {"socks4 rejected",
       PROXY_SOCKS4,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       socks4Request,
       {{Hex("00 5B 00 00 00 00 00 00"), {}, Event::kFailed, PROXY_ERROR_REQUEST_FAILED}}},
      {"socks4 reply version not 0",
       PROXY_SOCKS4,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       socks4Request,
       {{Hex("04 5A 00 00 00 00 00 00"), {}, Event::kFailed, PROXY_ERROR_REQUEST_FAILED}}},
      {"socks4a by name",
       PROXY_SOCKS4A,
       PROXY_OP_CONNECT,
       kByName,
       kNone,
       Cat(Cat(Hex("04 01 79 B7 00 00 00 01 00"), Bytes("game.example")), Hex("00")),
       {{Hex("00 5A 00 00 00 00 00 00"), {}, Event::kConnected}}},
      {"socks4 bind",
       PROXY_SOCKS4,
       PROXY_OP_LISTEN,
       kByAddress,
       kNone,
       Hex("04 02 79 B7 01 02 03 04 00"),
       {{Hex("00 5A 1F 90 0A 00 00 01"), {}, Event::kListenFinished},
        {Hex("00 5A 00 00 00 00 00 00"), {}, Event::kAccepted}}},
      {"socks5 no auth",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Hex("05 01 00"),
       {{Hex("05 00"), socks5Request}, {ipv4Reply, {}, Event::kConnected}}},
      {"socks5 user and password",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kUserPass,
       Hex("05 02 02 00"),
       {{Hex("05 02"), Hex("01 01 75 01 70")},
        {Hex("01 00"), socks5Request},
        {ipv4Reply, {}, Event::kConnected}}},
      {"socks5 credentials offered, none chosen",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kUserPass,
       Hex("05 02 02 00"),
       {{Hex("05 00"), socks5Request}, {ipv4Reply, {}, Event::kConnected}}},
      {"socks5 by name, name reply of 19 bytes",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByName,
       kNone,
       Hex("05 01 00"),
       {{Hex("05 00"), Cat(Cat(Hex("05 01 00 03 0C"), Bytes("game.example")), Hex("79 B7"))},
        {Cat(Cat(Hex("05 00 00 03 0C"), Bytes("proxy.exampl")), Hex("79 B7")), {}, Event::kConnected}}},
      {"socks5 IPv6 reply of 22 bytes",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Hex("05 01 00"),
       {{Hex("05 00"), socks5Request},
        {Socks5Reply("04 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01"), {}, Event::kConnected}}},
      {"socks5 no acceptable method",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kUserPass,
       Hex("05 02 02 00"),
       {{Hex("05 FF"), {}, Event::kFailed, PROXY_ERROR_AUTH_REQUIRED}}},
      {"socks5 method reply of another version",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Hex("05 01 00"),
       {{Hex("04 00"), {}, Event::kFailed, PROXY_ERROR_AUTH_REQUIRED}}},
      {"socks5 unsupported method",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kUserPass,
       Hex("05 02 02 00"),
       {{Hex("05 01"), {}, Event::kFailed, PROXY_ERROR_AUTH_TYPE_UNSUPPORTED}}},
      {"socks5 asks for credentials not set",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Hex("05 01 00"),
       {{Hex("05 02"), {}, Event::kFailed, PROXY_ERROR_NO_CREDENTIALS}}},
      {"socks5 wrong password",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kUserPass,
       Hex("05 02 02 00"),
       {{Hex("05 02"), Hex("01 01 75 01 70")}, {Hex("01 01"), {}, Event::kFailed, PROXY_ERROR_AUTH_FAILED}}},
      {"socks5 connect refused",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Hex("05 01 00"),
       {{Hex("05 00"), socks5Request},
        {Hex("05 05 00 01 00"), {}, Event::kFailed, PROXY_ERROR_REQUEST_FAILED}}},
      {"socks5 request reply of another version",
       PROXY_SOCKS5,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Hex("05 01 00"),
       {{Hex("05 00"), socks5Request},
        {Hex("04 00 00 01 00"), {}, Event::kFailed, PROXY_ERROR_REQUEST_FAILED}}},
      {"socks5 bind",
       PROXY_SOCKS5,
       PROXY_OP_LISTEN,
       kByAddress,
       kNone,
       Hex("05 01 00"),
       {{Hex("05 00"), Hex("05 02 00 01 01 02 03 04 79 B7")},
        {Socks5Reply("01 0A 00 00 01"), {}, Event::kListenFinished},
        {Socks5Reply("01 01 02 03 04"), {}, Event::kAccepted}}},
      {"http 200",
       PROXY_HTTP,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Bytes(http),
       {{Bytes("HTTP/1.1 200 Connection established\r\n\r\n"), {}, Event::kConnected}}},
      {"http 200 with headers",
       PROXY_HTTP,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Bytes(http),
       {{Bytes("HTTP/1.0 200 OK\r\nProxy-agent: test\r\n\r\n"), {}, Event::kConnected}}},
      {"http 407",
       PROXY_HTTP,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Bytes(http),
       {{Bytes("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"),
         {},
         Event::kFailed,
         PROXY_ERROR_REQUEST_FAILED}}},
      {"http not a status line",
       PROXY_HTTP,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Bytes(http),
       {{Bytes("<html>"), {}, Event::kFailed, PROXY_ERROR_REQUEST_FAILED}}},
      {"http status line without a space",
       PROXY_HTTP,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Bytes(http),
       {{Bytes("HTTP/1.1\r\n\r\n"), {}, Event::kFailed, PROXY_ERROR_REQUEST_FAILED}}},
      {"http status line without a code",
       PROXY_HTTP,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Bytes(http),
       {{Bytes("HTTP/1.1 \r\n\r\n"), {}, Event::kFailed, PROXY_ERROR_REQUEST_FAILED}}},
      {"http endless head",
       PROXY_HTTP,
       PROXY_OP_CONNECT,
       kByAddress,
       kNone,
       Bytes(http),
       {{Bytes("HTTP/1.1 200 OK\r\n" + std::string(ProxyHandshake::kMaxHttpReply, 'x')),
         {},
         Event::kFailed,
         PROXY_ERROR_REQUEST_FAILED}}},
  };
  for (const auto& s : scripts) {
    // Single bytes show that the handshake keeps partial replies between feeds. The large piece
    // shows that the result does not depend on how the data was cut.
    for (size_t piece : {size_t{1}, size_t{1000000}}) {
      SCOPED_TRACE(std::string(s.name) + (piece == 1 ? ", byte by byte" : ", whole"));
      // A new object for each run, because the handshake keeps its stage from one reply to the
      // next and has finished by the end of a script.
      ProxyHandshake h(s.type, s.op, s.target, s.credentials);
      EXPECT_EQ(h.Start(), s.request);
      for (const auto& x : s.exchanges) {
        size_t taken = 0;
        ProxyHandshake::Step step = FeedReply(h, x.reply, piece, taken);
        EXPECT_EQ(step.send, x.send);
        EXPECT_EQ(step.event, x.event);
        EXPECT_EQ(step.error, x.error);
        // A reply is taken exactly: the bytes behind it belong to the owner.
        if (x.event != Event::kFailed) {
          // Failures are left out of this check because one can be certain before the whole reply
          // has been read, as with the endless head.
          EXPECT_EQ(taken, x.reply.size());
        }
      }
      // After connecting, accepting or failing, the handshake asks for nothing more. This is how
      // the owner knows to stop feeding it and, on success, to treat what follows as its own data.
      EXPECT_EQ(h.Wanted(), 0u);
    }
  }
}

TEST(ProxyHandshakeTest, ListenRepliesGiveTheProxysAddressAndPort) {
  ProxyHandshake h(PROXY_SOCKS4, PROXY_OP_LISTEN, kByAddress, kNone);
  h.Start();
  // 1F 90 is the port, 31 * 256 + 144 = 8080, and 0A 00 00 01 is the address 10.0.0.1. In this
  // reply the port comes before the address, the same order as in the SOCKS4 request.
  auto reply = Hex("00 5A 1F 90 0A 00 00 01");
  ProxyHandshake::Step s = h.Feed(reply);
  EXPECT_EQ(s.event, Event::kListenFinished);
  EXPECT_EQ(s.address, 0x0A000001u);
  EXPECT_EQ(s.port, 8080);
}

TEST(ProxyHandshakeTest, ReplyBeforeRequestAndErrorsOfFailedReads) {
  ProxyHandshake early(PROXY_SOCKS5, PROXY_OP_CONNECT, kByAddress, kNone);
  // Before Start no reply is due, so nothing is wanted, and a byte fed anyway is answered with a
  // failure instead of being kept for later.
  EXPECT_EQ(early.Wanted(), 0u);
  EXPECT_EQ(early.Feed(Hex("05")).error, PROXY_ERROR_REQUEST_FAILED);

  ProxyHandshake h(PROXY_SOCKS5, PROXY_OP_CONNECT, kByAddress, kUserPass);
  h.Start();
  // The owner asks for this error when reading from the proxy fails, and the answer depends on the
  // stage. While the method reply is due, it is a plain request failure.
  EXPECT_EQ(h.ReadFailedError(), PROXY_ERROR_REQUEST_FAILED);
  // Choosing method 02 moves the handshake on to the credentials reply. A proxy may simply hang up
  // on a wrong password, so a failed read at this stage is reported as failed authentication.
  h.Feed(Hex("05 02"));
  EXPECT_EQ(h.ReadFailedError(), PROXY_ERROR_AUTH_FAILED);  // reading the credentials reply
  // 01 00 accepts the credentials. The next reply answers the connect request, so a failed read
  // counts as a request failure again.
  h.Feed(Hex("01 00"));
  EXPECT_EQ(h.ReadFailedError(), PROXY_ERROR_REQUEST_FAILED);
}

}  // namespace
