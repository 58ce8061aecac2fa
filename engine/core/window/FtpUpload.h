// A background upload of one local file to an FTP server, with a window
// message when it has ended (the frame uploads saved tournament replays with
// it).
//
// The connection follows the upload settings: FTPS (explicit TLS with the
// server's certificate checked) unless they allow plain FTP. They are read
// from the program's ini, section "FTP":
//   Security = tls (the default) | tls-if-offered | plain
//   CaFile   = a PEM file of certificates to trust instead of the system's
//   Port     = 21 by default
//   Passive  = 0 (active mode, the default) or 1
// The user name and password are wiped from the request once the transfer
// has ended, and never logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/inet/FtpUpload.h"
#include "platform/msg/Event.h"
#include "platform/msg/Message.h"

struct FtpUploadOptions {
  plat::FtpSecurity security = plat::FtpSecurity::Tls;
  std::string caFile;  // a disk path
  uint16_t port = 21;
  bool passive = false;
};

// Reads the settings above from `iniPath` (missing keys keep their
// defaults); false, with the defaults, when a value cannot be read.
bool ReadFtpUploadOptions(const char* iniPath, FtpUploadOptions* options);
// The settings that StartFtpUpload uses (the defaults until set).
void SetFtpUploadOptions(const FtpUploadOptions& options);
FtpUploadOptions GetFtpUploadOptions();

// The parameter block of one upload, handed to the worker. Text fields are
// zero-terminated GBK strings, cut on character boundaries.
struct FtpUploadRequest {
  plat::HWND notifyWindow = nullptr;  // null: no message
  uint32_t notifyMessage = 0;
  std::atomic<int32_t> done{0};  // 1 once the upload has ended
  char host[64] = {};
  char remoteFolder[260] = {};  // a prefix of the remote path, with its own separator
  char remoteFile[260] = {};
  char localFile[260] = {};
  char user[32] = {};
  char password[32] = {};
  FtpUploadOptions options;

  FtpUploadRequest() = default;
  FtpUploadRequest(const FtpUploadRequest&) = delete;
  FtpUploadRequest& operator=(const FtpUploadRequest&) = delete;
  ~FtpUploadRequest() { WipeCredentials(); }
  void WipeCredentials();
};

// What the receiver of the result message does with wParam: it owns the
// request (lParam is the result, 1 stored, 0 not).
inline std::unique_ptr<FtpUploadRequest> AdoptFtpUploadRequest(plat::WPARAM wParam) {
  return std::unique_ptr<FtpUploadRequest>(reinterpret_cast<FtpUploadRequest*>(wParam));
}

// The running upload. The worker runs on by itself; the handle only lets a
// caller wait for its end.
class FtpUploadHandle {
 public:
  FtpUploadHandle() = default;
  explicit operator bool() const { return finished_ != nullptr; }
  // True once the worker has ended (it posted its message or freed the
  // request); false after `ms` without that, or for an empty handle.
  bool Wait(uint32_t ms) const;

 private:
  friend FtpUploadHandle StartFtpUpload(const char*, const char*, const char*, const char*, const char*,
                                        const char*, plat::HWND, uint32_t);
  std::shared_ptr<plat::Event> finished_;
};

// Starts the worker on a new request carrying copies of the texts and the
// current settings. An empty handle when no thread could be started (the
// request is then freed and nothing is posted).
FtpUploadHandle StartFtpUpload(const char* localFile, const char* server, const char* remoteFolder,
                               const char* remoteName, const char* user, const char* password,
                               plat::HWND notifyWindow, uint32_t notifyMessage);

// The worker: uploads, sets the done flag, then posts (notify message,
// wParam = the request, lParam = the result) to the notify window, which then
// owns the request; without a notify window, or when the post fails (the
// window is gone), the worker frees the request itself. Returns 0.
uint32_t FtpUploadThread(std::unique_ptr<FtpUploadRequest> request);

// True when the local file was stored on the server under remote folder +
// remote file name (cut to 259 bytes).
bool FtpUploadFile(FtpUploadRequest* request);
