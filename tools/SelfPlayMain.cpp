// rules-selfplay: plays whole games headless under the referee and prints one
// summary line; the exit status is non-zero when an invariant failed.
//
//   rules-selfplay [--games N] [--seed S] [--verbose]
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/SelfPlay.h"

namespace {

bool ParseUnsigned(const char* text, uint64_t* out) {
  if (!text || !*text || *text == '-') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0') return false;
  *out = value;
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: rules-selfplay [--games N] [--seed S] [--verbose]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  SelfPlayOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    uint64_t value = 0;
    if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--games" && i + 1 < argc && ParseUnsigned(argv[++i], &value) && value <= INT64_MAX) {
      options.games = static_cast<int64_t>(value);
    } else if (arg == "--seed" && i + 1 < argc && ParseUnsigned(argv[++i], &value)) {
      options.seed = value;
    } else {
      return Usage();
    }
  }
  options.log = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  const SelfPlayReport report = RunSelfPlay(options);
  std::printf("%s\n", FormatSelfPlaySummary(report).c_str());
  return report.Passed() ? 0 : 1;
}
