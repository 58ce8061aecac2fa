// Programs that tests and benchmarks start: the program is args[0], started
// with the argument vector as given (no shell), and the test's environment.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace support {

// A program that runs beside the test, with its standard output on a pipe the
// test reads when `captureOutput` is set (otherwise it shares the test's).
// When the object goes, a program still running is stopped with SIGTERM and
// waited for.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args, bool captureOutput = true);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The process id while it runs and has not been waited for, else -1.
  pid_t Pid() const { return pid_; }
  // The next line of its output without the newline; "" at the end of the
  // output or without a pipe.
  std::string ReadLine();
  // Waits for it to end: its exit code, -1 when it did not start or did not
  // exit normally.
  int Wait();

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// Runs the program to its end: its exit code, -1 when it could not start or
// did not exit normally.
int RunProgram(std::vector<std::string> args);

}  // namespace support
