// Connects to a game server through the connection library, asks for its
// version and prints the answer:
//   net-probe --host H --port P --key HEX32 [--timeout SECONDS]
// Prints "code=<c> major=<m> minor=<n>" and exits 0, or the failure and a
// non-zero status when no valid reply came within the time-out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/CipherStage.h"
#include "net/NetConnection.h"
#include "platform/base/Bytes.h"
#include "tests/peers/FakeGameServer.h"

namespace {

constexpr int32_t kCheckVersion = 201001;
const char kGreeting[] = "Hello! Game Channel.";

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
  CNetConnection connection(nullptr, 0, 0, 0, 1, 4000);
  connection.SetCodecParams(key.data(), 128, CODEC_CIPHER_AES, 0);
  if (!connection.Connect(host.c_str(), port, timeout, nullptr, 0, HANDSHAKE_GREETING, kGreeting,
                          sizeof kGreeting, 10000)) {
    std::printf("connect to %s:%d failed\n", host.c_str(), port);
    return 1;
  }
  NetMessageInfo options;
  options.responseExpected = 1;
  NetMessage request;
  request.header.code = kCheckVersion;
  NetMessage reply;
  int timedOut = 0;
  int ok = connection.SendRequest(options, request, &reply, &timedOut, static_cast<uint32_t>(timeout) * 1000u,
                                  0, 0, 1);
  NetMessagePtr held(ok ? new NetMessage(reply) : nullptr);
  connection.Close();
  if (!ok) {
    std::printf("no reply: %s\n", timedOut ? "timed out" : "request failed");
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
