/*
 * Starts a program with posix_spawn, optionally reads its standard output through a pipe, and
 * collects its exit code. A positive pid_ means a child is still to be waited for; Wait sets it to
 * -1, so the destructor does not signal or wait for that child again.
 */
#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace support {

ChildProcess::ChildProcess(std::vector<std::string> args, bool captureOutput) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  if (!captureOutput) {
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end: while it is open, ReadLine would never see the end of the
  // output.
  close(fds[1]);
  out_ = fdopen(fds[0], "r");
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    Wait();
  }
  if (out_) fclose(out_);
}

std::string ChildProcess::ReadLine() {
  char line[256] = {};
  if (!out_ || !fgets(line, sizeof line, out_)) return "";
  std::string s(line);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  const bool waited = waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(std::vector<std::string> args) {
  return ChildProcess(std::move(args), false).Wait();
}

}  // namespace support
