// An X server for the tests that need one: Xvfb on a display number it picks
// itself (-displayfd), stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace peers {

class XvfbServer {
 public:
  static constexpr const char* kProgram = "/usr/bin/Xvfb";
  static bool Installed();
  // A started server for a test suite; null when Xvfb is missing or did not
  // start (the suite's tests then skip).
  static std::unique_ptr<XvfbServer> Launch();

  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Start();
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace peers
