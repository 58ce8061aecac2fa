// The fake game server as a program, for later work and for people:
//   fake-game-server --port P --key HEX32 [--script FILE]
// A script holds one directive a line ('#' starts a comment):
//   reply <request code> <result code> [hex data]
//   [never|compressed|plain|badcrc|garbage|badstage|close|reset]
//       [delay=MS] [chunk=N]
//   notify <code> [hex data]      (sent to every client once it has greeted)
// Without a script GR_CHECK_VERSION is answered with code 10 and version 16.1.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/peers/FakeGameServer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

bool ApplyOption(const std::string& word, peers::Reply* reply) {
  static const std::pair<const char*, peers::ReplyMode> modes[] = {
      {"never", peers::ReplyMode::kNever},     {"compressed", peers::ReplyMode::kCompressed},
      {"plain", peers::ReplyMode::kPlain},     {"badcrc", peers::ReplyMode::kBadCrc},
      {"garbage", peers::ReplyMode::kGarbage}, {"badstage", peers::ReplyMode::kBadStage},
      {"close", peers::ReplyMode::kClose},     {"reset", peers::ReplyMode::kReset}};
  for (const auto& [name, mode] : modes)
    if (word == name) {
      reply->mode = mode;
      return true;
    }
  if (word.rfind("delay=", 0) == 0) {
    reply->delayMs = static_cast<uint32_t>(strtoul(word.c_str() + 6, nullptr, 10));
    return true;
  }
  if (word.rfind("chunk=", 0) == 0) {
    reply->chunkBytes = static_cast<int>(strtol(word.c_str() + 6, nullptr, 10));
    return true;
  }
  return peers::ParseHex(word, &reply->data);
}

struct Notification {
  int32_t code;
  std::vector<uint8_t> data;
};

bool LoadScript(const char* path, peers::FakeGameServer& server, std::vector<Notification>* notes) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    int32_t code = 0;
    bool ok = false;
    if (kind == "reply") {
      peers::Reply reply;
      ok = static_cast<bool>(words >> code >> reply.code);
      for (std::string w; ok && words >> w;) ok = ApplyOption(w, &reply);
      if (ok) server.SetDefaultReply(code, reply);
    } else if (kind == "notify") {
      Notification note{};
      std::string hex;
      ok = static_cast<bool>(words >> note.code) && (!(words >> hex) || peers::ParseHex(hex, &note.data));
      if (ok) notes->push_back(note);
    }
    if (!ok) {
      std::fprintf(stderr, "%s:%d: cannot read this line\n", path, number);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  std::string keyText;
  const char* script = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--port")
      port = atoi(argv[i + 1]);
    else if (opt == "--key")
      keyText = argv[i + 1];
    else if (opt == "--script")
      script = argv[i + 1];
  }
  std::vector<uint8_t> key;
  if (port < 0 || port > 65535 || !peers::ParseHexKey(keyText, &key)) {
    std::fprintf(stderr, "usage: %s --port P --key HEX32 [--script FILE]\n", argv[0]);
    return 2;
  }
  peers::FakeGameServer server(key);
  std::vector<Notification> notes;
  if (script && !LoadScript(script, server, &notes)) return 2;
  if (!server.Start(static_cast<uint16_t>(port))) {
    std::perror("listen");
    return 1;
  }
  std::printf("listening on 127.0.0.1:%u\n", server.port());
  std::fflush(stdout);
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  int greeted = 0;
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int now = static_cast<int>(server.Greetings().size());
    for (; greeted < now; ++greeted)
      for (const auto& n : notes) server.PushNotification(n.code, n.data);
  }
  server.Stop();
  return 0;
}
