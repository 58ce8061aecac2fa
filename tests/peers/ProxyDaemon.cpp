/*
 * Runs an installed proxy program as a child process and reports when it can be used. Start()
 * makes the folder, picks the port, has Arguments() build the command line and any configuration
 * from both, spawns the program, then polls the port until a connect succeeds. pid_ holds a child
 * that has not been reaped yet and is -1 otherwise, which lets Stop() be called at any time. The
 * folder outlives Stop(), so Log() still works until the destructor removes it.
 */
#include "tests/peers/ProxyDaemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/peers/FakeProxy.h"
#include "tests/peers/Loopback.h"

extern char** environ;

namespace peers {

namespace {

namespace fs = std::filesystem;

// A successful probe is a real connection that the daemon sees opened and closed, so the daemon
// must go on serving after it.
bool Accepts(uint16_t port) {
  int fd = ConnectToLoopback(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A file that cannot be opened yields an empty string, which lets Log() join files that may not
// exist.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ProxyDaemon::ProxyDaemon(DaemonKind kind, std::string user, std::string password)
    : kind_(kind), user_(std::move(user)), password_(std::move(password)) {}

// The daemon is stopped first so that it no longer writes into the folder being removed. The
// error_code overload reports a failed removal without throwing out of the destructor.
ProxyDaemon::~ProxyDaemon() {
  Stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

std::string ProxyDaemon::Program(DaemonKind kind) {
  const char* path = "";
  switch (kind) {
    case DaemonKind::kMicrosocks:
      path = "/usr/bin/microsocks";
      break;
    case DaemonKind::kDante:
      path = "/usr/sbin/danted";
      break;
    case DaemonKind::kTinyproxy:
      path = "/usr/bin/tinyproxy";
      break;
    case DaemonKind::kNcatHttp:
      path = "/usr/bin/ncat";
      break;
  }
  return ::access(path, X_OK) == 0 ? path : "";
}

bool ProxyDaemon::WriteConfig(const std::string& name, const std::string& text) {
  std::ofstream out(fs::path(dir_) / name);
  out << text;
  return static_cast<bool>(out);
}

// Needs dir_ and port_ set. For Dante and Tinyproxy it also writes proxy.conf, so it has to run
// before the spawn. The first element is the program's path and serves as argv[0].
std::vector<std::string> ProxyDaemon::Arguments() {
  std::string port = std::to_string(port_);
  std::string conf = (fs::path(dir_) / "proxy.conf").string();
  std::string log = (fs::path(dir_) / "proxy.log").string();
  switch (kind_) {
    case DaemonKind::kMicrosocks: {
      std::vector<std::string> args{Program(kind_), "-i", "127.0.0.1", "-p", port};
      if (!user_.empty()) args.insert(args.end(), {"-u", user_, "-P", password_});
      return args;
    }
    case DaemonKind::kDante:
      WriteConfig("proxy.conf",
                  "logoutput: " + log + "\ninternal: 127.0.0.1 port = " + port +
                      "\nexternal: 127.0.0.1\nclientmethod: none\nsocksmethod: none\n"
                      "user.privileged: root\nuser.unprivileged: root\n"
                      "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                      "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect\n}\n");
      return {Program(kind_), "-f", conf, "-p", (fs::path(dir_) / "proxy.pid").string(), "-N", "1"};
    case DaemonKind::kTinyproxy: {
      std::string text = "Port " + port + "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\nLogFile \"" +
                         log + "\"\nLogLevel Info\nMaxClients 8\n";
      if (!user_.empty()) text += "BasicAuth " + user_ + " " + password_ + "\n";
      WriteConfig("proxy.conf", text);
      // -d keeps Tinyproxy in the foreground; if it went to the background, pid_ would name a
      // process that had already ended.
      return {Program(kind_), "-d", "-c", conf};
    }
    case DaemonKind::kNcatHttp: {
      // -k keeps ncat listening after a connection ends; without it the readiness probe in Start()
      // would use up its only one.
      std::vector<std::string> args{Program(kind_), "-l", "-k", "127.0.0.1", port, "--proxy-type", "http"};
      if (!user_.empty()) args.insert(args.end(), {"--proxy-auth", user_ + ":" + password_});
      return args;
    }
  }
  return {};
}

bool ProxyDaemon::Start() {
  if (Program(kind_).empty()) {
    error_ = "not installed";
    return false;
  }
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/kvlm-proxy-XXXXXX";
  if (!::mkdtemp(pattern)) {
    error_ = "no temp folder";
    return false;
  }
  dir_ = pattern;
  ::chmod(dir_.c_str(), 0755);  // a daemon that drops privileges still writes its log
  port_ = FreeLoopbackPort();
  std::vector<std::string> args = Arguments();
  // These pointers lead into the strings of `args`, which must stay alive and unchanged until the
  // spawn. posix_spawn finds the end of the list by the null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string out = (fs::path(dir_) / "output.log").string();
  // The order counts: descriptor 1 is opened on the file first, then copied to 2, so both streams
  // share one file and one offset.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    error_ = "cannot start " + args[0];
    return false;
  }
  // At most 250 rounds with a 20 ms sleep, about 5 s.
  for (int waitedMs = 0; waitedMs < 5000; waitedMs += 20) {
    if (Accepts(port_)) return true;
    int status = 0;
    // waitpid has reaped the child here, so its number may be used again; clearing pid_ keeps
    // Stop() from signalling a stranger.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = args[0] + " ended at start: " + Log();
      return false;
    }
    ::usleep(20000);
  }
  error_ = args[0] + " does not listen: " + Log();
  Stop();
  return false;
}

void ProxyDaemon::Stop() {
  // Also keeps kill() from getting 0 or -1, which would signal a whole process group or every
  // process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Up to 100 rounds of 20 ms, about 2 s to end by itself. After SIGKILL the wait blocks, so no
  // zombie is left.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    ::usleep(20000);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ProxyDaemon::Log() const {
  return ReadFile(fs::path(dir_) / "output.log") + ReadFile(fs::path(dir_) / "proxy.log");
}

}  // namespace peers
