// Real proxies from Debian started for one test: each gets a folder of its own
// under the temp folder, a configuration written there and a free port of
// 127.0.0.1, and is stopped (SIGTERM, then SIGKILL) when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace peers {

enum class DaemonKind {
  kMicrosocks,  // SOCKS5, user and password optional
  kDante,       // SOCKS4 and SOCKS5 without authentication
  kTinyproxy,   // HTTP CONNECT, Basic authentication optional
  kNcatHttp,    // HTTP CONNECT, Basic authentication optional
};

class ProxyDaemon {
 public:
  ProxyDaemon(DaemonKind kind, std::string user = "", std::string password = "");
  ~ProxyDaemon();
  ProxyDaemon(const ProxyDaemon&) = delete;
  ProxyDaemon& operator=(const ProxyDaemon&) = delete;

  // The program's path, empty when it is not installed.
  static std::string Program(DaemonKind kind);
  // Starts it and waits until it accepts connections; false with Error().
  bool Start();
  void Stop();
  uint16_t Port() const { return port_; }
  const std::string& Error() const { return error_; }
  // What the daemon wrote to its log and its standard streams.
  std::string Log() const;

 private:
  std::vector<std::string> Arguments();
  bool WriteConfig(const std::string& name, const std::string& text);

  DaemonKind kind_;
  std::string user_, password_;
  std::string dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace peers
