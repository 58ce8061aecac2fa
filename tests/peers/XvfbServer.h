// An X server for the tests that need one: Xvfb on a display number it picks
// itself (-displayfd), stopped when the object goes. Header-only, so that a
// suite needs no library of peers for it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

extern char** environ;

namespace peers {

class XvfbServer {
 public:
  static constexpr const char* kProgram = "/usr/bin/Xvfb";
  static bool Installed() { return access(kProgram, X_OK) == 0; }
  // A started server for a test suite; null when Xvfb is missing or did not
  // start (the suite's tests then skip).
  static std::unique_ptr<XvfbServer> Launch() {
    if (!Installed()) return nullptr;
    auto server = std::make_unique<XvfbServer>();
    if (!server->Start()) return nullptr;
    return server;
  }

  XvfbServer() = default;
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts Xvfb and reads the display number it took from a pipe.
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {kProgram,      "-displayfd", fd.c_str(), "-screen",  "0",
                          "1024x768x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, kProgram, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]);
      return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    name_ = ":" + number;
    return true;
  }
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace peers
