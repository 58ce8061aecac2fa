// Storing one local file on an FTP server, on libcurl. The call blocks until
// the transfer has ended; it is meant for a worker thread.
//
// The connection is FTPS (explicit TLS 1.2, "AUTH TLS" on the control
// connection and protected data connections, the server's certificate checked
// against the system's authorities or the given file, and its name against
// the host) unless the security setting says otherwise. Credentials are handed over
// for the one transfer and never logged; empty user name means an anonymous
// login.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

enum class FtpSecurity {
  Tls,           // TLS or nothing: a server that does not offer it is refused
  TlsIfOffered,  // TLS when the server offers it, plain FTP otherwise
  Plain,         // plain FTP, only where the setting says so
};

struct FtpTransfer {
  std::string_view host;  // a name or IPv4 address: letters, digits, '.', '-'
  uint16_t port = 21;
  // The remote path, relative to the login folder ("replays/a.rep"); sent as
  // it stands (GBK bytes) in one STOR command.
  std::string_view remotePath;
  std::string_view localFile;  // a program path (GBK, '\' or '/')
  std::string_view user;
  std::string_view password;
  FtpSecurity security = FtpSecurity::Tls;
  // A PEM file of the certificates to trust instead of the system's (a
  // server's own certificate, for one that signs for itself); a disk path.
  std::string caFile;
  // Active mode (the server connects back, PORT/EPRT) unless passive; over
  // TLS always passive (see FtpUpload.cpp).
  bool passive = false;
  uint32_t connectTimeoutMs = 15000;
  // A transfer slower than 1 byte/s for this long is given up.
  uint32_t stallTimeoutMs = 30000;
};

enum class FtpResult {
  Ok,
  BadRequest,   // a host or path that cannot be sent
  NoLocalFile,  // the local file cannot be opened or read
  Connect,      // no connection to the server (or a time-out)
  Tls,          // TLS was required and refused, or the certificate failed
  Login,        // user name or password refused
  Refused,      // the server refused to store the file
  Transfer,     // the transfer broke off
};

FtpResult FtpPutFile(const FtpTransfer& transfer);
const char* FtpResultName(FtpResult result);

}  // namespace plat
