// The connection against the fake game server over loopback.
#include "net/NetConnection.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "net/CipherStage.h"
#include "net/CompressStage.h"
#include "net/KrxLog.h"
#include "platform/base/Bytes.h"
#include "platform/fs/Paths.h"
#include "platform/msg/PostedRecords.h"
#include "tests/peers/FakeGameServer.h"
#include "tests/peers/Loopback.h"
#include "tests/peers/StuckListener.h"

namespace {

using peers::FakeGameServer;
using peers::Reply;
using peers::ReplyMode;

// Sixteen bytes for the 128-bit cipher. The fake server and the connections are built with the
// same key, without which neither could read the other's messages.
const std::vector<uint8_t> kKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                   0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
// Sent with sizeof, so the terminating zero belongs to the greeting: 20 characters and the zero
// make 21 bytes.
const char kGreeting[] = "Hello! Game Channel.";
// A request code that tests attach scripted replies to. The server answers it without a script as
// well, which the large request test relies on.
constexpr int32_t kAnyRequest = 200500;

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot upset the time limits
// checked below.
std::chrono::milliseconds Since(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
}

// A UM_NET_EVENT taken over by the test, as the owner takes it.
struct OwnerEvent {
  // Both records are owned here, so an event that a test drops frees them.
  std::unique_ptr<NetMessageInfo> info;
  NetMessagePtr message;
};

// Takes the next UM_NET_EVENT of the calling thread within `ms`.
std::optional<OwnerEvent> NextEvent(uint32_t ms) {
  auto t0 = Clock::now();
  for (;;) {
    plat::MSG msg;
    // Empties the queue before looking at the time, so a limit of 0 still takes an event that is
    // already there. Messages of other kinds are removed and lost on the way.
    while (plat::PeekMessage(&msg, plat::PM_REMOVE)) {
      if (msg.message != UM_NET_EVENT) continue;
      // The message parameters carry ownership of the two records. Each must be adopted exactly
      // once, or it leaks or is freed twice.
      return OwnerEvent{plat::AdoptRecord<NetMessageInfo>(msg.wParam),
                        plat::AdoptRecord<NetMessage, NetMessageDeleter>(static_cast<uintptr_t>(msg.lParam))};
    }
    auto spent = static_cast<uint32_t>(Since(t0).count());
    // Tested before the subtraction below, which is unsigned and would otherwise wrap into a very
    // long wait.
    if (spent >= ms) return std::nullopt;
    plat::MsgWaitForMultipleObjects({}, ms - spent);
  }
}

// Runs a fake server and one connection whose owner is the test's own thread, so events land in
// that thread's queue and NextEvent takes them from there. Open and Request wrap the two calls
// most tests need.
class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::EnsureThreadQueue();
    // Events left by an earlier test on this thread would be taken for this one's. Taking them
    // also frees their records.
    while (NextEvent(0)) {
    }
    ASSERT_TRUE(server_.Start(0, smallReceiveBuffer_));
  }
  void TearDown() override {
    // Closed before the queue is drained, so that nothing is posted after the draining. Many tests
    // have closed the connection already, so a second Close must do no harm.
    connection_.Close();
    while (NextEvent(0)) {
    }
  }

  int Open() {
    // No owner window, only the thread. The 5 is the limit for connecting, in seconds, whereas
    // requests count in milliseconds.
    return connection_.Connect("127.0.0.1", server_.port(), 5, nullptr, plat::GetCurrentThreadId(),
                               HANDSHAKE_GREETING, kGreeting, sizeof kGreeting, 10000);
  }

  // One request expecting a response; the reply's data block is freed here.
  struct Outcome {
    int result = 0;
    // Starts at -1, a value distinct from both answers, 0 and 1, so an outcome that was never
    // written shows.
    int timedOut = -1;
    int32_t code = 0;
    std::vector<uint8_t> data;
  };
  // Sends and waits on the calling thread, which some tests make a second one to leave the owner
  // free. The data is taken by value and only pointed to by the request, so it lives until the
  // call is over.
  Outcome Request(int32_t code, uint32_t timeoutMs, std::vector<uint8_t> data = {}) {
    NetMessageInfo options;
    options.responseExpected = 1;
    NetMessage request;
    request.header.code = code;
    request.length = static_cast<int32_t>(data.size());
    // No data is a null pointer with length 0, not a pointer to nothing.
    request.data = data.empty() ? nullptr : data.data();
    NetMessage response;
    Outcome out;
    out.result = connection_.SendRequest(options, request, &response, &out.timedOut, timeoutMs, 0, 0, 1);
    if (out.result) {
      out.code = response.header.code;
      // Copied out before the block is freed. After a failure the code stays 0 and the data empty.
      if (response.data) out.data.assign(response.data, response.data + response.length);
      FreeNetMessageData(&response);
    }
    return out;
  }

  // Read once, when SetUp starts the server, so a derived fixture has to set it in its
  // constructor.
  bool smallReceiveBuffer_ = false;
  FakeGameServer server_{kKey};
  // Declared after the server, so it is destroyed first.
  CNetConnection connection_{kKey.data(), 128, CODEC_CIPHER_AES, 0, 1, 4000};
};

// The program folder is a private temporary folder while it lives, so that
// the daily log can be read back.
class TempLogHome {
 public:
  TempLogHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvlm-connlog-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so the pattern holds the real folder
    // name afterwards. If it fails, home_ stays empty and Valid says so.
    if (mkdtemp(pattern.data())) home_ = pattern + "/";
    // The variable must be set before the program folder is reset and the log ended, so that the
    // next log line goes to the new folder.
    setenv("KVLM_HOME", home_.c_str(), 1);
    plat::ResetProgramDirForTests();
    KrxLogTerm();
  }
  ~TempLogHome() {
    // The log is ended before its folder is removed.
    KrxLogTerm();
    unsetenv("KVLM_HOME");
    plat::ResetProgramDirForTests();
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  bool Valid() const { return !home_.empty(); }
  // Every log file of the folder, joined.
  std::string Log() const {
    std::string log;
    // The order in which a folder lists its files is not fixed, so the joined text is fit for
    // counting lines but not for comparing their order across files.
    for (const auto& entry : std::filesystem::directory_iterator(home_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return log;
  }

 private:
  std::string home_;
};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Goes on one character after each find, so overlapping finds count too: "aa" occurs twice in
  // "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Connection, SendsTheGreetingBeforeAnyFrame) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(server_.WaitForConnections(1, 5000));
  // The reply can only come after the server has read what was sent before the request, so the
  // greeting is complete when this returns.
  Request(peers::kCheckVersionRequest, 5000);
  // A little-endian length of 0x15, which is 21, then the text with its terminating zero.
  const std::vector<uint8_t> golden = {0x15, 0x00, 0x00, 0x00, 0x48, 0x65, 0x6c, 0x6c, 0x6f,
                                       0x21, 0x20, 0x47, 0x61, 0x6d, 0x65, 0x20, 0x43, 0x68,
                                       0x61, 0x6e, 0x6e, 0x65, 0x6c, 0x2e, 0x00};
  ASSERT_EQ(server_.Greetings().size(), 1u);
  EXPECT_EQ(server_.Greetings()[0], golden);
  EXPECT_TRUE(server_.Faults().empty());
}

TEST_F(Connection, VersionRequestGetsItsReply) {
  ASSERT_TRUE(Open());
  Outcome out = Request(peers::kCheckVersionRequest, 5000);
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.timedOut, 0);
  EXPECT_EQ(out.code, peers::kCheckVersionResult);
  ASSERT_EQ(out.data.size(), 28u);
  EXPECT_EQ(plat::GetU32(out.data.data(), 0), 16u);
  EXPECT_EQ(plat::GetU32(out.data.data(), 4), 1u);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The first message of an opening has id 1.
  EXPECT_EQ(requests[0].messageId, 1);
  EXPECT_EQ(requests[0].code, peers::kCheckVersionRequest);
  EXPECT_EQ(requests[0].responseExpected, 1);
  EXPECT_TRUE(requests[0].data.empty());
}

TEST_F(Connection, RepliesInEveryFormTheServerMayChooseAreTakenApart) {
  std::vector<uint8_t> big(9000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* name;
    ReplyMode mode;
    int chunkBytes;
    size_t pieceBytes;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"one frame", ReplyMode::kNormal, 4000, 0, {1, 2, 3}},
      {"compressed", ReplyMode::kCompressed, 4000, 0, big},
      {"stages off", ReplyMode::kPlain, 4000, 0, {9}},
      {"three fragments", ReplyMode::kNormal, 4000, 0, big},
      {"tiny fragments", ReplyMode::kNormal, 7, 0, {4, 5, 6, 7, 8}},
      {"bytes trickling in", ReplyMode::kNormal, 4000, 5, big},
      {"empty data", ReplyMode::kNormal, 4000, 0, {}},
  };
  // One connection serves all the cases, so anything that one form of reply leaves behind in the
  // receiver would spoil the next.
  ASSERT_TRUE(Open());
  int32_t code = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply;
    // A new code for each case, so that a reply to an earlier one cannot pass for this one's.
    reply.code = ++code;
    reply.data = c.data;
    reply.mode = c.mode;
    reply.chunkBytes = c.chunkBytes;
    reply.pieceBytes = c.pieceBytes;
    server_.ScriptReply(kAnyRequest, reply);
    Outcome out = Request(kAnyRequest, 10000, {0xAB, 0xCD});
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(out.code, code);
    EXPECT_EQ(out.data, c.data);
  }
  EXPECT_FALSE(NextEvent(0).has_value()) << "no error event along the way";
  EXPECT_TRUE(server_.Faults().empty());
}

TEST_F(Connection, RequestLargerThanAFrameArrivesWhole) {
  ASSERT_TRUE(Open());
  std::vector<uint8_t> data(20000);
  // The shifted part changes the pattern every 256 bytes: byte 0 is 0 but byte 256 is 1. A
  // fragment lost, repeated or out of place is therefore seen.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ (i >> 8));
  ASSERT_EQ(Request(kAnyRequest, 5000, data).result, 1);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].data, data);
  EXPECT_TRUE(server_.Faults().empty());
}

TEST_F(Connection, ALateResponseDoesNotWakeTheNextRequest) {
  ASSERT_TRUE(Open());
  Reply late;
  late.code = 77;
  // The first request gives up after 100 ms, so this answer comes about 300 ms into the wait of
  // the second.
  late.delayMs = 400;
  server_.ScriptReply(kAnyRequest, late);
  Reply never;
  never.mode = ReplyMode::kNever;
  // Scripts for the same code are used up in order: the late reply goes to the first request, the
  // silence to the second.
  server_.ScriptReply(kAnyRequest, never);

  Outcome first = Request(kAnyRequest, 100);
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(first.timedOut, 1);
  auto t0 = Clock::now();
  Outcome second = Request(kAnyRequest, 1000);  // the late answer to the first arrives meanwhile
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.timedOut, 1);
  // Had the late answer woken the second request, it would have returned after about 300 ms. The
  // 100 ms below its limit are slack for the timer.
  EXPECT_GE(Since(t0).count(), 900);
  EXPECT_FALSE(NextEvent(0).has_value()) << "an answer to an abandoned request is no fault";
  Outcome third = Request(peers::kCheckVersionRequest, 5000);
  EXPECT_EQ(third.result, 1);
  EXPECT_EQ(third.code, peers::kCheckVersionResult);
}

TEST_F(Connection, AResponseThatDoesNotDecodeLeavesTheRequestToItsTimeOut) {
  ASSERT_TRUE(Open());
  Reply bad;
  bad.mode = ReplyMode::kBadStage;
  server_.ScriptReply(kAnyRequest, bad);
  Outcome out = Request(kAnyRequest, 300);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.timedOut, 1);
  EXPECT_FALSE(NextEvent(100).has_value()) << "dropped without an event";
  // The bad answer costs only its own request; the connection goes on working.
  EXPECT_EQ(Request(peers::kCheckVersionRequest, 5000).result, 1);
}

TEST_F(Connection, RequestWithoutResponseReturnsOnceSent) {
  ASSERT_TRUE(Open());
  NetMessageInfo options;  // no response expected
  NetMessage request;
  request.header.code = kAnyRequest;
  NetMessage untouched;
  // A marker value: a request that expects no response must leave the response untouched.
  untouched.header.code = 12345;
  int timedOut = -1;
  EXPECT_EQ(connection_.SendRequest(options, request, &untouched, &timedOut, 5000, 0, 0, 1), 1);
  EXPECT_EQ(untouched.header.code, 12345);
  // The call returns once the request is sent, which may be before the server has read it.
  ASSERT_TRUE(server_.WaitForRequests(1, 5000));
  EXPECT_EQ(server_.Requests()[0].responseExpected, 0);
}

TEST_F(Connection, NotificationsReachTheOwnerInOrder) {
  ASSERT_TRUE(Open());
  // Connecting can finish before the server has accepted, and a notification needs an accepted
  // connection to go to.
  ASSERT_TRUE(server_.WaitForConnections(1, 5000));
  const std::vector<std::pair<int32_t, std::vector<uint8_t>>> sent = {
      {300001, {1}}, {300002, {}}, {300003, std::vector<uint8_t>(5000, 0x5A)}};
  for (const auto& [code, data] : sent) server_.PushNotification(code, data);
  // Sent last and compressed, to show that the form of a message does not change its place in the
  // order.
  server_.PushNotification(300004, {2, 3}, ReplyMode::kCompressed);
  for (const auto& [code, data] : sent) {
    auto event = NextEvent(5000);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->message->header.code, code);
    EXPECT_EQ(event->info->connectionId, connection_.GetConnectionId());
    // Messages from the peer have ids above 0, which sets them apart from the connection's own
    // closing and error events with id 0.
    EXPECT_GT(event->info->messageId, 0);
    ASSERT_EQ(event->message->length, static_cast<int32_t>(data.size()));
    if (data.empty())
      EXPECT_EQ(event->message->data, nullptr);
    else
      EXPECT_EQ(std::vector<uint8_t>(event->message->data, event->message->data + data.size()), data);
  }
  auto last = NextEvent(5000);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->message->header.code, 300004);
}

// More than one read's worth arrives in one burst: the reads stop at their
// bound and the rest comes with the next notification, with nothing lost.
TEST_F(Connection, ABurstLargerThanOneReadArrivesWhole) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(server_.WaitForConnections(1, 5000));
  constexpr int kCount = 6;
  // Six messages of 800 KiB come to almost 5 MB, pushed without waiting for the owner to take any.
  std::vector<uint8_t> data(800 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < kCount; ++i) server_.PushNotification(330000 + i, data);
  for (int i = 0; i < kCount; ++i) {
    auto event = NextEvent(10000);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->message->header.code, 330000 + i);
    ASSERT_EQ(event->message->length, static_cast<int32_t>(data.size()));
    EXPECT_EQ(std::vector<uint8_t>(event->message->data, event->message->data + data.size()), data);
  }
}

TEST_F(Connection, PeerCloseAndResetGiveTheirEvents) {
  struct Case {
    const char* name;
    bool reset;
    int32_t code;
  };
  // An orderly end of the stream is reported as closed, a reset as an error.
  const Case cases[] = {{"FIN", false, NET_EVENT_CLOSED}, {"RST", true, NET_EVENT_ERROR}};
  int connections = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open());
    // The server counts its connections over its whole life, so the second round waits for the
    // second one.
    ASSERT_TRUE(server_.WaitForConnections(++connections, 5000));
    // A full exchange first, so that the end meets a connection already in service rather than one
    // still opening.
    ASSERT_EQ(Request(peers::kCheckVersionRequest, 5000).result, 1);
    if (c.reset)
      server_.ResetClient();
    else
      server_.CloseClient();
    auto event = NextEvent(5000);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->message->header.code, c.code);
    EXPECT_EQ(event->message->length, 0);
    EXPECT_EQ(event->info->messageId, 0);
    EXPECT_EQ(event->info->connectionId, connection_.GetConnectionId());
    // Waits a little longer, because a second event for the same end could come after the first.
    EXPECT_FALSE(NextEvent(200).has_value()) << "one event";
    connection_.Close();
  }
}

TEST(ConnectionOpening, FailsWithinItsTimeOutAndLeavesTheConnectionClosed) {
  peers::StuckListener stuck;
  struct Case {
    const char* name;
    uint16_t port;
    int timeoutSeconds;
  };
  // Nothing listens on the first port, so connecting is refused; the second listener gives no
  // answer, and only the time limit ends the attempt.
  const Case cases[] = {{"refused", peers::FreeLoopbackPort(), 5}, {"no answer", stuck.port(), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CNetConnection connection(kKey.data(), 128, CODEC_CIPHER_AES, 0, 1, 4000);
    auto t0 = Clock::now();
    EXPECT_EQ(connection.Connect("127.0.0.1", c.port, c.timeoutSeconds, nullptr, 0, HANDSHAKE_GREETING,
                                 kGreeting, sizeof kGreeting, 10000),
              0);
    // The limit and 1.5 seconds of slack: 2500 ms for the silent listener, which has one second.
    EXPECT_LT(Since(t0).count(), c.timeoutSeconds * 1000 + 1500);
    EXPECT_EQ(connection.GetConnectionId(), 0);
    EXPECT_EQ(connection.GetSocket(), -1);
    EXPECT_EQ(connection.IsConnected(), 0);
  }
}

// A socket thread that cannot set up its window ends at once.
class WindowlessConnection : public CNetConnection {
 public:
  using CNetConnection::CNetConnection;

 protected:
  plat::HWND CreateSocketWindow() override { return nullptr; }
};

TEST_F(Connection, ASocketThreadThatCannotStartFailsTheOpeningAndLeavesTheCallersQueueAlone) {
  WindowlessConnection connection(kKey.data(), 128, CODEC_CIPHER_AES, 0, 1, 4000);
  EXPECT_EQ(connection.Connect("127.0.0.1", server_.port(), 5, nullptr, plat::GetCurrentThreadId(),
                               HANDSHAKE_GREETING, kGreeting, sizeof kGreeting, 10000),
            0);
  EXPECT_EQ(connection.GetSocket(), -1);
  EXPECT_EQ(connection.GetConnectionId(), 0);
  plat::MSG msg;
  // Looks at the queue directly, since NextEvent would silently remove a message of another kind,
  // and such a message is what this test is after.
  EXPECT_FALSE(plat::PeekMessage(&msg, plat::PM_REMOVE)) << "the stop of the socket thread went astray";
}

TEST_F(Connection, EachOpeningHasItsOwnIdAndCountsMessagesFromOne) {
  std::vector<int> ids;
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(Open());
    ids.push_back(connection_.GetConnectionId());
    ASSERT_EQ(Request(peers::kCheckVersionRequest, 5000).result, 1);
    if (round == 1) {
      // Left in the queue on purpose, so that a record of the first opening outlives its Close.
      server_.PushNotification(320001, {});
      // Waits without taking the message. With no handles in the list, WAIT_OBJECT_0 means that
      // the queue has something.
      ASSERT_EQ(plat::MsgWaitForMultipleObjects({}, 5000), plat::WAIT_OBJECT_0) << "left queued";
    }
    connection_.Close();
    EXPECT_EQ(connection_.GetConnectionId(), 0);
  }
  EXPECT_GT(ids[0], 0);
  // Ids go up from one opening to the next and are not used again, which is what lets an owner
  // recognise a stale record.
  EXPECT_GT(ids[1], ids[0]);
  auto stale = NextEvent(0);
  ASSERT_TRUE(stale.has_value());
  EXPECT_EQ(stale->info->connectionId, ids[0]) << "the owner tells an earlier opening's records apart";
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].messageId, 1);
  EXPECT_EQ(requests[1].messageId, 1) << "a new opening has a new peer";
}

TEST_F(Connection, CloseFromAnotherThreadEndsAWaitingRequestAtOnce) {
  ASSERT_TRUE(Open());
  Reply never;
  never.mode = ReplyMode::kNever;
  server_.ScriptReply(kAnyRequest, never);
  auto waiting = std::async(std::launch::async, [&] { return Request(kAnyRequest, 30000); });
  // Close must find the request already sent and waiting, or the test would only show that a
  // closed connection refuses requests.
  ASSERT_TRUE(server_.WaitForRequests(1, 5000));
  auto t0 = Clock::now();
  connection_.Close();
  Outcome out = waiting.get();
  // Far below the 30 seconds the request was ready to wait.
  EXPECT_LT(Since(t0).count(), 2000);
  EXPECT_EQ(out.result, 0);
  // A wait that Close cuts short reports a time-out, unlike a blocked send, which fails with
  // timedOut at 0.
  EXPECT_EQ(out.timedOut, 1);
  EXPECT_EQ(Request(kAnyRequest, 100).result, 0) << "no request on a closed connection";
}

TEST_F(Connection, BadFramesFromTheServerAreReportedOnce) {
  struct Case {
    const char* name;
    ReplyMode mode;
    bool usableAfter;
  };
  // A bad CRC drops the frame; a bad length word leaves nothing readable, so
  // the connection is given up.
  const Case cases[] = {{"bad crc", ReplyMode::kBadCrc, true},
                        {"bad length word", ReplyMode::kGarbage, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open());
    Reply bad;
    bad.mode = c.mode;
    server_.ScriptReply(kAnyRequest, bad);
    auto t0 = Clock::now();
    Outcome out = Request(kAnyRequest, 1000);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.timedOut, 1);
    // A dropped frame leaves the request to its time-out; a given-up stream
    // ends it at once.
    if (c.usableAfter)
      EXPECT_GE(Since(t0).count(), 900);
    else
      EXPECT_LT(Since(t0).count(), 900);
    auto event = NextEvent(2000);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->message->header.code, NET_EVENT_ERROR);
    EXPECT_FALSE(NextEvent(200).has_value()) << "one error event";
    // The second request tells the cases apart: it is answered after a dropped frame and refused
    // once the stream has been given up.
    EXPECT_EQ(Request(peers::kCheckVersionRequest, 2000).result, c.usableAfter ? 1 : 0);
    connection_.Close();
  }
}

TEST_F(Connection, AttachAdoptsAConnectedSocket) {
  int sock = peers::ConnectToLoopback(server_.port());
  ASSERT_GE(sock, 0);
  ASSERT_TRUE(connection_.Attach(sock, nullptr, plat::GetCurrentThreadId(), HANDSHAKE_GREETING, kGreeting,
                                 sizeof kGreeting, 10000, nullptr, 0, 5));
  // The connection works on the same descriptor, not on a copy. It is the connection's to close
  // from here on, so the test does not close it.
  EXPECT_EQ(connection_.GetSocket(), sock);
  EXPECT_EQ(Request(peers::kCheckVersionRequest, 5000).result, 1);
  connection_.Close();
  EXPECT_EQ(connection_.GetSocket(), -1);
}

// The fixture with a small receive buffer at the server, so that a server that stops reading soon
// blocks the client's send.
class StalledReader : public Connection {
 protected:
  // Set in the constructor because SetUp, which reads it, runs after construction.
  StalledReader() { smallReceiveBuffer_ = true; }
};

TEST_F(StalledReader, BlockedSendGoesOnOnceTheReaderResumes) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(server_.WaitForConnections(1, 5000));
  server_.StallReading(true);
  // 2 MiB, more than the buffers on the way take in while the server is not reading.
  std::vector<uint8_t> data(2 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
  auto sending = std::async(std::launch::async, [&] { return Request(kAnyRequest, 20000, data); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A wait of 0 ms only asks whether the request is done; it must still be blocked in its send.
  EXPECT_EQ(sending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  server_.StallReading(false);
  EXPECT_EQ(sending.get().result, 1);
  ASSERT_EQ(server_.Requests().size(), 1u);
  // Compared in full, since a send that goes on from the wrong place would repeat or skip bytes.
  EXPECT_EQ(server_.Requests()[0].data, data);
  EXPECT_FALSE(NextEvent(0).has_value());
}

TEST_F(StalledReader, ASendLeftHalfWayBreaksTheConnectionWithOneError) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(server_.WaitForConnections(1, 5000));
  server_.StallReading(true);
  // Larger still, and the server does not read again until the request has failed, so the send
  // cannot finish.
  std::vector<uint8_t> data(8 << 20, 0x33);
  Outcome out = Request(kAnyRequest, 20000, data);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.timedOut, 0) << "the send failed; nothing was waited for";
  auto event = NextEvent(2000);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->message->header.code, NET_EVENT_ERROR);
  server_.StallReading(false);
  // The peer would read a new frame as the rest of the broken one, so the connection must refuse
  // to send, even with the server reading again.
  EXPECT_EQ(Request(peers::kCheckVersionRequest, 1000).result, 0) << "no frame after a broken one";
  EXPECT_FALSE(NextEvent(300).has_value());
}

TEST_F(StalledReader, CloseFromAnotherThreadEndsABlockedSendAtOnce) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(server_.WaitForConnections(1, 5000));
  server_.StallReading(true);
  std::vector<uint8_t> data(8 << 20, 0x44);
  auto sending = std::async(std::launch::async, [&] { return Request(kAnyRequest, 20000, data); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Makes sure that the send is really blocked before Close is called.
  ASSERT_EQ(sending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  auto t0 = Clock::now();
  connection_.Close();
  // Close itself must not wait for the blocked send to run out of time.
  EXPECT_LT(Since(t0).count(), 900) << "the send waited for its writable event";
  Outcome out = sending.get();
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.timedOut, 0);
  EXPECT_EQ(connection_.GetSocket(), -1);
  server_.StallReading(false);
}

}  // namespace

namespace {

TEST_F(Connection, WhenThePeerSpeaksFirstItsFirstDataIsTheHandshake) {
  // Taken here, because inside the lambda it would be the id of the worker thread and the events
  // would go there.
  plat::DWORD owner = plat::GetCurrentThreadId();
  // In this mode Connect does not return until the peer has spoken, so it runs on another thread
  // while this one plays the server's part.
  auto opening = std::async(std::launch::async, [&] {
    return connection_.Connect("127.0.0.1", server_.port(), 5, nullptr, owner, HANDSHAKE_WAIT_PEER, nullptr,
                               0, 5000);
  });
  ASSERT_TRUE(server_.WaitForConnections(1, 5000));
  server_.PushNotification(310001, {1, 2, 3});  // a whole frame, consumed by the handshake
  // The second notification is pushed only after the opening is over, so that it cannot be taken
  // in with the handshake data.
  EXPECT_EQ(opening.get(), 1);
  server_.PushNotification(310002, {4});
  auto event = NextEvent(5000);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->message->header.code, 310002);
  // A connection that waits for the peer sends no greeting of its own.
  EXPECT_TRUE(server_.Greetings().empty());
}

TEST_F(Connection, APeerThatNeverSpeaksFailsTheHandshakeButStaysOpen) {
  EXPECT_EQ(connection_.Connect("127.0.0.1", server_.port(), 5, nullptr, plat::GetCurrentThreadId(),
                                HANDSHAKE_WAIT_PEER, nullptr, 0, 200),
            0);
  // A failed handshake is not a failed connection: the result is 0, yet the connection keeps its
  // id and its socket, and the caller still has to close it.
  EXPECT_NE(connection_.GetConnectionId(), 0);
  EXPECT_EQ(connection_.IsConnected(), 1);
}

}  // namespace

namespace {

TEST_F(Connection, OwnerWindowAndOwnerThreadEachGetTheirOwnRecords) {
  // Window and thread are both named as owners, and each gets a message with its own pair of
  // records. With the window gone, the thread must still get its copy.
  for (bool windowGone : {false, true}) {
    SCOPED_TRACE(windowGone ? "window destroyed first" : "window alive");
    plat::HWND wnd = plat::CreateWindowWithProc(plat::DefWindowProc);
    ASSERT_TRUE(connection_.Connect("127.0.0.1", server_.port(), 5, wnd, plat::GetCurrentThreadId(),
                                    HANDSHAKE_GREETING, kGreeting, sizeof kGreeting, 10000));
    ASSERT_EQ(Request(peers::kCheckVersionRequest, 5000).result, 1);
    if (windowGone) plat::DestroyWindow(wnd);  // its records are freed by the failed post
    server_.CloseClient();
    int received = 0;
    std::vector<plat::HWND> targets;
    auto t0 = Clock::now();
    // Stops at the expected number of messages or after 5 seconds, so a missing one fails the
    // comparison below instead of hanging the test.
    while (received < (windowGone ? 1 : 2) && Since(t0).count() < 5000) {
      plat::MSG msg;
      if (!plat::PeekMessage(&msg, plat::PM_REMOVE)) {
        plat::MsgWaitForMultipleObjects({}, 100);
        continue;
      }
      if (msg.message != UM_NET_EVENT) continue;
      // Both messages are adopted, so records shared between them would be freed twice here.
      auto info = plat::AdoptRecord<NetMessageInfo>(msg.wParam);
      auto message = plat::AdoptRecord<NetMessage, NetMessageDeleter>(static_cast<uintptr_t>(msg.lParam));
      EXPECT_EQ(message->header.code, NET_EVENT_CLOSED);
      targets.push_back(msg.hwnd);
      ++received;
    }
    // Which of the two is taken first does not matter, so the targets are sorted. A null window
    // marks the message posted to the thread.
    std::sort(targets.begin(), targets.end());
    std::vector<plat::HWND> expected{nullptr};
    if (!windowGone) expected.push_back(wnd);
    EXPECT_EQ(targets, expected);
    EXPECT_FALSE(NextEvent(200).has_value());
    connection_.Close();
    if (!windowGone) plat::DestroyWindow(wnd);
  }
}

// A server that floods notifications while the owner thread takes none
// cannot grow the client without bound: the owner's queue fills to its limit,
// the records of every later notification are freed at once, and the
// connection says so once in its log.
TEST_F(Connection, AFloodAgainstABusyOwnerStaysWithinTheQueueLimit) {
  // Made before the connection opens, so that what the connection logs goes to the private folder.
  TempLogHome home;
  ASSERT_TRUE(home.Valid());
  ASSERT_TRUE(Open());
  // Notifications go to a connection the server has accepted.
  ASSERT_TRUE(server_.WaitForConnections(1, 5000));
  // 5000 more than the queue holds, so the limit is certainly passed.
  constexpr size_t kFlood = plat::kMaxPostedMessages + 5000;
  for (size_t i = 0; i < kFlood; ++i) server_.PushNotification(340000, {1, 2, 3});
  // This thread owns the connection and takes no message while its request
  // waits; the reply comes after every notification.
  Outcome out = Request(peers::kCheckVersionRequest, 60000);
  ASSERT_EQ(out.result, 1);
  size_t events = 0;
  while (NextEvent(0)) ++events;
  // Exactly the limit: the queue was filled completely, and nothing beyond it was kept.
  EXPECT_EQ(events, plat::kMaxPostedMessages);
  // About 5000 notifications were dropped but only one line written, so a flood does not fill the
  // log either.
  EXPECT_EQ(Occurrences(home.Log(), "queue is full"), 1u) << home.Log().substr(0, 2000);
}

}  // namespace
