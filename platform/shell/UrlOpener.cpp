/*
 * Checks a GBK web address, turns it into plain ASCII with percent escapes and hands it to an
 * opener program as a single argument, not as part of a command line. OpenWebUrl passes on only
 * what CheckWebUrl converted, to the hook if one is set, else to a new process. The program name,
 * the hook and the process ids share one mutex, which is not held while the hook or the spawn
 * runs. Finished openers are collected at the next open or in WaitForUrlOpeners.
 */
#include "platform/shell/UrlOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/log/DailyLog.h"
#include "platform/text/Gbk.h"

extern char** environ;

namespace plat {
namespace {

// `mutex` guards the other fields. `running` holds the openers started but not yet collected with
// waitpid; until then a finished one stays a zombie.
struct OpenerState {
  std::mutex mutex;
  std::string program = "xdg-open";
  std::function<bool(const std::string&)> hook;
  std::vector<pid_t> running;
};

OpenerState& State() {
  static OpenerState state;
  return state;
}

bool IsAlpha(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsUnreserved(unsigned char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
// RFC 3986 sub-delims without the single quote, which shells and command
// lines treat as a quote.
bool IsSubDelim(unsigned char c) {
  // strchr also finds the terminating NUL of its string, so a zero byte has to be ruled out
  // separately.
  return std::strchr("!$&()*+,;=", c) != nullptr && c != 0;
}
bool IsGenDelim(unsigned char c) {
  return std::strchr(":/?#[]@", c) != nullptr && c != 0;
}

// `prefix` must be in lower case, since only `text` is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

// "%XX" escapes must carry two hex digits.
bool PercentEscapesValid(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // The bound comes first so that a cut escape at the end fails without reading past it: in
    // "a%4", i is 1 and i + 2 equals the size, 3.
    if (i + 2 >= text.size() || !IsHex(static_cast<unsigned char>(text[i + 1])) ||
        !IsHex(static_cast<unsigned char>(text[i + 2]))) {
      return false;
    }
  }
  return true;
}

// The host of an authority "userinfo@host:port": a name of letters, digits,
// '-' and '.', or an address in brackets; the port, when given, digits.
bool AuthorityValid(std::string_view authority) {
  // Splitting at the last '@' leaves any earlier one in the user part, where it is not allowed:
  // "a@b@host" is refused.
  const size_t at = authority.rfind('@');
  const std::string_view userinfo =
      at == std::string_view::npos ? std::string_view{} : authority.substr(0, at);
  std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
  for (unsigned char c : userinfo) {
    if (!IsUnreserved(c) && !IsSubDelim(c) && c != ':' && c != '%') return false;
  }
  std::string_view host;
  std::string_view port;
  if (!hostPort.empty() && hostPort.front() == '[') {
    const size_t close = hostPort.find(']');
    // A `close` of 1 means empty brackets, "[]".
    if (close == std::string_view::npos || close < 2) return false;
    for (unsigned char c : hostPort.substr(1, close - 1)) {
      if (!IsHex(c) && c != ':' && c != '.') return false;
    }
    host = hostPort.substr(0, close + 1);
    const std::string_view rest = hostPort.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else {
    const size_t colon = hostPort.find(':');
    // Without a colon the count is npos and the whole text is the host. With two, as in "a:1:2",
    // the port is "1:2" and fails the digit test below.
    host = hostPort.substr(0, colon);
    if (colon != std::string_view::npos) port = hostPort.substr(colon + 1);
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    for (unsigned char c : host) {
      if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.') return false;
    }
  }
  // Five digits at most keep `value` far from overflow; 99999 then fails the range test. An empty
  // port, as in "host:", passes with the value 0.
  if (port.size() > 5) return false;
  unsigned value = 0;
  for (unsigned char c : port) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

// Control bytes and quotes of a refused address shown as \xNN in the log,
// so an address cannot forge log lines; cut to a readable length.
std::string LogSafe(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < 200; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  // An escape adds four characters at once, so `out` can reach 203 before the loop stops; the cut
  // brings it back to 200 at most, before the dots.
  if (out.size() >= 200) out = CutGbk(out, 200) + "...";
  return out;
}

void ReapFinished(std::vector<pid_t>& running) {
  for (size_t i = 0; i < running.size();) {
    int status = 0;
    // WNOHANG returns 0 for an opener that is still running, which stays in the list. ECHILD means
    // there is no such child left to wait for; keeping its id would leave the list from ever
    // becoming empty.
    const pid_t done = waitpid(running[i], &status, WNOHANG);
    if (done == running[i] || (done < 0 && errno == ECHILD)) {
      // The last entry fills the gap, and `i` stays put so that the moved entry is tested too.
      running[i] = running.back();
      running.pop_back();
    } else {
      ++i;
    }
  }
}

bool Spawn(const std::string& program, const std::string& url, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // The opener reads nothing from us and inherits none of our files
  // (sockets, logs) beyond its standard output and error.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none;
  sigset_t defaults;
  // Blocked and ignored signals survive an exec. The opener therefore starts with an empty mask
  // and with default handling of SIGPIPE and SIGCHLD, whatever this program has set for itself.
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // argv needs writable strings, so the program and the address are copied; the copies live until
  // the spawn call has returned.
  std::string arg0 = program;
  std::string arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  // A name without '/' is looked up in PATH; one with '/' is used as a path.
  const bool search = program.find('/') == std::string::npos;
  const int result = search ? posix_spawnp(pid, program.c_str(), &actions, &attributes, argv, environ)
                            : posix_spawn(pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno. It is stored after the destroy calls,
  // so they cannot overwrite it before the caller puts it in the log.
  errno = result;
  return result == 0;
}

}  // namespace

const char* DescribeUrlCheck(UrlCheck check) {
  switch (check) {
    case UrlCheck::Ok:
      return "ok";
    case UrlCheck::Empty:
      return "empty address";
    case UrlCheck::TooLong:
      return "address too long";
    case UrlCheck::NotWeb:
      return "not an http or https address";
    case UrlCheck::NoHost:
      return "no valid host";
    case UrlCheck::BadCharacter:
      return "character not allowed in an address";
    case UrlCheck::BadEncoding:
      return "bad escape or text encoding";
  }
  return "unknown";
}

// The tests run from cheap to detailed: length, scheme, characters, escapes, then host. `*out` is
// written only when the result is Ok, and it may be null when just the verdict is wanted.
UrlCheck CheckWebUrl(std::string_view gbkUrl, std::string* out) {
  if (gbkUrl.empty()) return UrlCheck::Empty;
  if (gbkUrl.size() > kMaxWebUrlLength) return UrlCheck::TooLong;
  size_t schemeLength = 0;
  if (StartsWithNoCase(gbkUrl, "https://")) {
    // The length leaves out "://", which is added as 3 when the authority is located.
    schemeLength = 5;
  } else if (StartsWithNoCase(gbkUrl, "http://")) {
    schemeLength = 4;
  } else {
    return UrlCheck::NotWeb;
  }

  // Characters first: whatever the rest says, these never reach the opener.
  std::string converted;
  converted.reserve(gbkUrl.size());
  for (size_t i = 0; i < gbkUrl.size();) {
    const auto c = static_cast<unsigned char>(gbkUrl[i]);
    if (c < 0x80) {
      if (!IsUnreserved(c) && !IsSubDelim(c) && !IsGenDelim(c) && c != '%') return UrlCheck::BadCharacter;
      converted += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < gbkUrl.size() && static_cast<unsigned char>(gbkUrl[end]) >= 0x80) ++end;
    std::string utf8;
    if (!GbkToUtf8(gbkUrl.substr(i, end - i), utf8)) return UrlCheck::BadEncoding;
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Each UTF-8 byte becomes one escape: the GBK bytes D6 D0 are E4 B8 AD in UTF-8 and give
    // "%E4%B8%AD".
    for (unsigned char b : utf8) {
      converted += '%';
      converted += kHex[b >> 4];
      converted += kHex[b & 15];
    }
    i = end;
  }
  // The escapes added above are well formed, so this can fail only through a '%' of the input,
  // such as "%zz" or one standing right before a converted character.
  if (!PercentEscapesValid(converted)) return UrlCheck::BadEncoding;
  // The matched scheme holds letters only, so setting bit 0x20 just lowers their case: "HTTP"
  // becomes "http".
  for (size_t i = 0; i < schemeLength; ++i) {
    converted[i] = static_cast<char>(converted[i] | 0x20);
  }

  const size_t authorityStart = schemeLength + 3;
  size_t authorityEnd = converted.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = converted.size();
  const std::string_view authority =
      std::string_view(converted).substr(authorityStart, authorityEnd - authorityStart);
  // The host may not contain '%', so a host name with GBK characters, escaped by now, is refused
  // here as NoHost.
  if (authority.empty() || !AuthorityValid(authority)) return UrlCheck::NoHost;
  if (out) *out = std::move(converted);
  return UrlCheck::Ok;
}

bool OpenWebUrl(std::string_view gbkUrl) {
  std::string url;
  const UrlCheck check = CheckWebUrl(gbkUrl, &url);
  if (check != UrlCheck::Ok) {
    DailyLogPrintf("Link not opened (%s): \"%s\"", DescribeUrlCheck(check), LogSafe(gbkUrl).c_str());
    return false;
  }
  OpenerState& state = State();
  std::function<bool(const std::string&)> hook;
  std::string program;
  {
    // Copies are taken under the lock and used after it is released. The hook can thus call the
    // setters without a deadlock, and replacing it meanwhile does not destroy the copy being run.
    std::lock_guard lock(state.mutex);
    ReapFinished(state.running);
    hook = state.hook;
    program = state.program;
  }
  if (hook) return hook(url);
  pid_t pid = 0;
  if (!Spawn(program, url, &pid)) {
    DailyLogPrintf("Link not opened: cannot start \"%s\" (%s)", LogSafe(program).c_str(),
                   std::strerror(errno));
    return false;
  }
  std::lock_guard lock(state.mutex);
  // From here on WaitForUrlOpeners counts this process. The true result says only that the opener
  // started; its exit status is dropped when it is collected.
  state.running.push_back(pid);
  return true;
}

void SetUrlOpenerProgram(std::string program) {
  std::lock_guard lock(State().mutex);
  // An empty name brings back the default program.
  State().program = program.empty() ? std::string("xdg-open") : std::move(program);
}

std::string GetUrlOpenerProgram() {
  std::lock_guard lock(State().mutex);
  return State().program;
}

bool WaitForUrlOpeners(int timeoutMs) {
  // Clock-free on purpose: this waits for real processes, whatever clock the
  // program's time runs on.
  const timespec step{0, 2'000'000};
  // `waited` adds up the nominal 2 ms steps, so the real wait can differ. With a time-out of 5 the
  // list is checked at 0, 2, 4 and 6 before giving up; with 0 it is checked once.
  for (int waited = 0;; waited += 2) {
    {
      // The lock is dropped before each sleep, so other threads can open links in the meantime.
      std::lock_guard lock(State().mutex);
      ReapFinished(State().running);
      if (State().running.empty()) return true;
    }
    if (waited >= timeoutMs) return false;
    nanosleep(&step, nullptr);
  }
}

void SetUrlLaunchHook(std::function<bool(const std::string& url)> hook) {
  std::lock_guard lock(State().mutex);
  // An empty function removes the hook, and links go to the opener program again.
  State().hook = std::move(hook);
}

}  // namespace plat
