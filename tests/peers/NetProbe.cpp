// Connects to a game server through the connection library, asks for its
// version and prints the answer:
//   net-probe --host H --port P --key HEX32 [--timeout SECONDS]
// Prints "code=<c> major=<m> minor=<n>" and exits 0, or what went wrong and a
// non-zero status when no valid reply came: the connection's own events tell
// a closed connection, a broken one and a refused frame from a silent server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/CipherStage.h"
#include "net/NetConnection.h"
#include "platform/base/Bytes.h"
#include "platform/base/Clock.h"
#include "platform/msg/PostedRecords.h"
#include "tests/peers/FakeGameServer.h"

namespace {

constexpr int32_t kCheckVersion = 201001;
const char kGreeting[] = "Hello! Game Channel.";

// The first connection event waiting in this thread's queue: NET_EVENT_CLOSED,
// NET_EVENT_ERROR, or 0 for none.
int32_t FirstConnectionEvent() {
  int32_t first = 0;
  plat::MSG msg;
  while (plat::PeekMessage(&msg, plat::PM_REMOVE)) {
    if (msg.message != UM_NET_EVENT) continue;
    auto info = plat::AdoptRecord<NetMessageInfo>(msg.wParam);
    auto event = plat::AdoptRecord<NetMessage, NetMessageDeleter>(static_cast<uintptr_t>(msg.lParam));
    int32_t code = event->header.code;
    if (!first && (code == NET_EVENT_CLOSED || code == NET_EVENT_ERROR)) first = code;
  }
  return first;
}

// Why a request got no reply. An error event while the request still waited
// for its time-out is a frame the connection refused; one that ended the
// request early, or with the socket gone, is a broken connection.
const char* Failure(int32_t event, bool endedEarly, bool connected, int timedOut) {
  if (event == NET_EVENT_CLOSED) return "connection closed by the server";
  if (event == NET_EVENT_ERROR) return endedEarly || !connected ? "connection broken" : "bad frame";
  return timedOut ? "timed out" : "request failed";
}

}  // namespace

int main(int argc, char** argv) {
  std::string host, keyText;
  int port = -1, timeout = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--host")
      host = argv[i + 1];
    else if (opt == "--port")
      port = atoi(argv[i + 1]);
    else if (opt == "--key")
      keyText = argv[i + 1];
    else if (opt == "--timeout")
      timeout = atoi(argv[i + 1]);
  }
  std::vector<uint8_t> key;
  if (host.empty() || port <= 0 || port > 65535 || timeout <= 0 || !peers::ParseHexKey(keyText, &key)) {
    std::fprintf(stderr, "usage: %s --host H --port P --key HEX32 [--timeout SECONDS]\n", argv[0]);
    return 2;
  }
  // This thread owns the connection, so its events come here.
  plat::EnsureThreadQueue();
  CNetConnection connection(nullptr, 0, 0, 0, 1, 4000);
  connection.SetCodecParams(key.data(), 128, CODEC_CIPHER_AES, 0);
  if (!connection.Connect(host.c_str(), port, timeout, nullptr, plat::GetCurrentThreadId(),
                          HANDSHAKE_GREETING, kGreeting, sizeof kGreeting, 10000)) {
    std::printf("connect to %s:%d failed\n", host.c_str(), port);
    return 1;
  }
  NetMessageInfo options;
  options.responseExpected = 1;
  NetMessage request;
  request.header.code = kCheckVersion;
  NetMessage reply;
  int timedOut = 0;
  const uint32_t waitMs = static_cast<uint32_t>(timeout) * 1000u;
  uint64_t start = plat::GetTickCount64();
  int ok = connection.SendRequest(options, request, &reply, &timedOut, waitMs, 0, 0, 1);
  uint64_t waited = plat::GetTickCount64() - start;
  NetMessagePtr held(ok ? new NetMessage(reply) : nullptr);
  bool connected = connection.IsConnected() != 0;
  connection.Close();
  if (!ok) {
    bool endedEarly = waited + 100 < waitMs;
    std::printf("no reply: %s\n", Failure(FirstConnectionEvent(), endedEarly, connected, timedOut));
    return 1;
  }
  if (held->length < 8) {
    std::printf("reply too short: code=%d length=%d\n", held->header.code, held->length);
    return 1;
  }
  std::printf("code=%d major=%u minor=%u\n", held->header.code, plat::GetU32(held->data, 0),
              plat::GetU32(held->data, 4));
  return 0;
}
