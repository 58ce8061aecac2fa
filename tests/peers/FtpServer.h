// Real FTP servers for the upload tests, started on 127.0.0.1 with a
// configuration of the test's own, in a folder of their own, and stopped when
// the object goes: pyftpdlib (Debian's python3-pyftpdlib) for plain FTP with
// users, refusals and broken transfers, vsftpd for FTPS. They know nothing of
// the client.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace peers {

struct FtpServerConfig {
  // The root folder's users: anonymous (may write) when `anonymousWrites`,
  // "replay" / "s3cret!" (may write) and "reader" / "look" (may only read).
  bool anonymousWrites = true;
  // After this many bytes of a file the server drops both connections
  // (0: never).
  uint64_t cutAfterBytes = 0;
};

class FtpServer {
 public:
  static constexpr const char* kPython = "/usr/bin/python3";
  // Whether python3 with pyftpdlib is there.
  static bool Available();

  explicit FtpServer(FtpServerConfig config);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  bool Start();
  void Stop();
  uint16_t Port() const { return port_; }
  // The folder the users log in to (a disk path ending in '/').
  const std::string& Root() const { return root_; }
  std::string Log() const;
  const std::string& Error() const { return error_; }

 private:
  FtpServerConfig config_;
  std::string dir_, root_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};

// A self-signed certificate for 127.0.0.1 and localhost made with the openssl
// program: cert.pem and key.pem in `dir`. False when it could not be made.
bool MakeSelfSignedCertificate(const std::string& dir, std::string* certFile, std::string* keyFile);

}  // namespace peers

namespace peers {

// vsftpd (Debian's vsftpd) on 127.0.0.1 with FTPS required: anonymous
// uploads into the folder "pub/" only, over TLS on control and data
// connections with the given certificate and key. Its folder and
// configuration are its own; it runs as the user that starts it.
class VsftpdServer {
 public:
  static constexpr const char* kProgram = "/usr/sbin/vsftpd";
  static bool Installed();

  VsftpdServer(std::string certFile, std::string keyFile);
  ~VsftpdServer();
  VsftpdServer(const VsftpdServer&) = delete;
  VsftpdServer& operator=(const VsftpdServer&) = delete;

  bool Start();
  uint16_t Port() const { return port_; }
  // The login folder (a disk path ending in '/'); uploads go to "pub/".
  const std::string& Root() const { return root_; }
  std::string Log() const;
  const std::string& Error() const { return error_; }

 private:
  std::string certFile_, keyFile_;
  std::string dir_, root_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace peers
