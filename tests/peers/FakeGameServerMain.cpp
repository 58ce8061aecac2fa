// The fake game server as a program, for later work and for people:
//   fake-game-server --port P --key HEX32 [--script FILE]
//   fake-game-server --port P --key HEX32 --tables N [--room R] [--robots K]
//       [--turn-seconds S] [--seed X] [--robot-delay-ms MS] [--deal-hold-ms MS]
// With --tables it hosts room R (default 1) with N tables of four chairs,
// the last K chairs of each taken by robots (0-3), and plays whole games
// under the table referee: S seconds a turn (default 30), deals seeded from
// X (default: from the kernel), robots moving MS after their turn begins
// (default 800), no move before MS after a deal (default 4000).
// Otherwise it answers as scripted. A script holds one directive a line
// ('#' starts a comment):
//   reply <request code> <result code> [hex data]
//   [never|compressed|plain|badcrc|garbage|badstage|close|reset]
//       [delay=MS] [chunk=N]
//   notify <code> [hex data]      (sent to every client once it has greeted)
// Without a script GR_CHECK_VERSION is answered with code 10 and version 16.1.
#include <cerrno>
#include <climits>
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

bool ParseNumber(const char* text, int64_t low, int64_t high, int64_t* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

bool ParseSeed(const char* text, uint64_t* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
  *out = v;
  return true;
}

void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s --port P --key HEX32 [--script FILE]\n"
               "       %s --port P --key HEX32 --tables N [--room R] [--robots 0-3] [--turn-seconds S]\n"
               "           [--seed X] [--robot-delay-ms MS] [--deal-hold-ms MS]\n",
               program, program);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t port = -1;
  std::string keyText;
  const char* script = nullptr;
  bool hosting = false;
  peers::GameHostOptions host;
  bool ok = argc % 2 == 1;
  for (int i = 1; ok && i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const char* value = argv[i + 1];
    int64_t n = 0;
    if (opt == "--port") {
      ok = ParseNumber(value, 0, 65535, &port);
    } else if (opt == "--key") {
      keyText = value;
    } else if (opt == "--script") {
      script = value;
    } else if (opt == "--tables") {
      ok = ParseNumber(value, 1, 10000, &n);
      host.tables = static_cast<int32_t>(n);
      hosting = true;
    } else if (opt == "--room") {
      ok = ParseNumber(value, 0, INT32_MAX, &n);
      host.roomId = static_cast<int32_t>(n);
    } else if (opt == "--robots") {
      ok = ParseNumber(value, 0, 3, &n);
      host.robotsPerTable = static_cast<int32_t>(n);
    } else if (opt == "--turn-seconds") {
      ok = ParseNumber(value, 1, 3600, &n);
      host.turnSeconds = static_cast<int32_t>(n);
    } else if (opt == "--seed") {
      ok = ParseSeed(value, &host.seed);
    } else if (opt == "--robot-delay-ms") {
      ok = ParseNumber(value, 0, 600000, &n);
      host.robotDelayMs = static_cast<uint32_t>(n);
    } else if (opt == "--deal-hold-ms") {
      ok = ParseNumber(value, 0, 600000, &n);
      host.dealHoldMs = static_cast<uint32_t>(n);
    } else {
      ok = false;
    }
  }
  std::vector<uint8_t> key;
  if (!ok || port < 0 || !peers::ParseHexKey(keyText, &key) || (hosting && script)) {
    Usage(argv[0]);
    return 2;
  }
  peers::ServerOptions options;
  options.key = key;
  if (hosting) options.host = host;
  peers::FakeGameServer server(options);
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
  size_t reported = 0;
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int now = static_cast<int>(server.Greetings().size());
    for (; greeted < now; ++greeted)
      for (const auto& n : notes) server.PushNotification(n.code, n.data);
    // What clients sent that the server refused to read, for the person
    // watching.
    const std::vector<std::string> faults = server.Faults();
    for (; reported < faults.size(); ++reported)
      std::fprintf(stderr, "client fault: %s\n", faults[reported].c_str());
  }
  server.Stop();
  return 0;
}
