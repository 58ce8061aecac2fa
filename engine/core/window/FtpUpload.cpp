/*
 * Runs one FTP upload on a detached thread. StartFtpUpload copies the caller's texts and the
 * current settings into a heap request; FtpUploadThread passes it to FtpUploadFile and then hands
 * it to the notify window or frees it. One side owns the request at a time, so after a successful
 * post the worker must not touch it. The settings are shared under g_optionsMutex, and the handle
 * and the worker share just the finished event.
 */
#include "engine/core/window/FtpUpload.h"

#include <string.h>

#include <mutex>
#include <string>
#include <thread>

#include "platform/profile/Profile.h"
#include "platform/text/Gbk.h"

namespace {

std::mutex g_optionsMutex;
FtpUploadOptions g_options;

// The temporary unique_ptr that comes back is dropped at once, which deletes the request.
void DiscardRequest(plat::WPARAM wParam, plat::LPARAM) {
  AdoptFtpUploadRequest(wParam);
}

// Folds ASCII letters only. The loop stops at the end of the shorter text, so the last comparison
// is what tells "tls" from "tls-if-offered" (the zero against '-').
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

void FtpUploadRequest::WipeCredentials() {
  // A plain memset just before destruction could be removed as a dead store; explicit_bzero may
  // not be.
  explicit_bzero(user, sizeof user);
  explicit_bzero(password, sizeof password);
}

bool ReadFtpUploadOptions(const char* iniPath, FtpUploadOptions* options) {
  FtpUploadOptions o;
  // One bad value discards the good ones too: "plain" with port 70000 gives the TLS defaults, not
  // plain FTP on port 21.
  bool ok = true;
  char text[260] = {};
  plat::GetPrivateProfileString("FTP", "Security", "tls", text, sizeof text, iniPath);
  if (EqualsNoCase(text, "tls")) {
    o.security = plat::FtpSecurity::Tls;
  } else if (EqualsNoCase(text, "tls-if-offered")) {
    o.security = plat::FtpSecurity::TlsIfOffered;
  } else if (EqualsNoCase(text, "plain")) {
    o.security = plat::FtpSecurity::Plain;
  } else {
    ok = false;
  }
  plat::GetPrivateProfileString("FTP", "CaFile", "", text, sizeof text, iniPath);
  o.caFile = text;
  const uint32_t port = plat::GetPrivateProfileInt("FTP", "Port", 21, iniPath);
  if (port == 0 || port > 65535) {
    ok = false;
  } else {
    o.port = static_cast<uint16_t>(port);
  }
  const uint32_t passive = plat::GetPrivateProfileInt("FTP", "Passive", 0, iniPath);
  if (passive > 1) ok = false;
  o.passive = passive == 1;
  *options = ok ? o : FtpUploadOptions{};
  return ok;
}

void SetFtpUploadOptions(const FtpUploadOptions& options) {
  std::lock_guard lock(g_optionsMutex);
  g_options = options;
}

FtpUploadOptions GetFtpUploadOptions() {
  std::lock_guard lock(g_optionsMutex);
  return g_options;
}

bool FtpUploadHandle::Wait(uint32_t ms) const {
  return finished_ && plat::WaitForSingleObject(*finished_, ms) == plat::WAIT_OBJECT_0;
}

FtpUploadHandle StartFtpUpload(const char* localFile, const char* server, const char* remoteFolder,
                               const char* remoteName, const char* user, const char* password,
                               plat::HWND notifyWindow, uint32_t notifyMessage) {
  auto request = std::make_unique<FtpUploadRequest>();
  request->notifyWindow = notifyWindow;
  request->notifyMessage = notifyMessage;
  auto copy = [](char* field, size_t size, const char* text) {
    plat::CopyGbk(field, size, text ? text : "");
  };
  copy(request->localFile, sizeof request->localFile, localFile);
  copy(request->host, sizeof request->host, server);
  copy(request->remoteFolder, sizeof request->remoteFolder, remoteFolder);
  copy(request->remoteFile, sizeof request->remoteFile, remoteName);
  copy(request->user, sizeof request->user, user);
  copy(request->password, sizeof request->password, password);
  request->options = GetFtpUploadOptions();

  FtpUploadHandle handle;
  handle.finished_ = std::make_shared<plat::Event>(true, false);
  try {
    // If the thread cannot start, the closure still owns the request and destroys it with itself.
    std::thread([request = std::move(request), finished = handle.finished_]() mutable {
      FtpUploadThread(std::move(request));
      // Set last, when the request has already been posted or freed.
      finished->Set();
    }).detach();
  } catch (const std::system_error&) {
    return {};
  }
  return handle;
}

uint32_t FtpUploadThread(std::unique_ptr<FtpUploadRequest> request) {
  const bool stored = FtpUploadFile(request.get());
  request->WipeCredentials();
  // Written before the post, since afterwards the receiver may already have deleted the request.
  request->done = 1;
  if (request->notifyWindow &&
      plat::PostMessage(request->notifyWindow, request->notifyMessage,
                        reinterpret_cast<plat::WPARAM>(request.get()), stored ? 1 : 0, &DiscardRequest))
    request.release();  // the receiver's now
  return 0;
}

bool FtpUploadFile(FtpUploadRequest* request) {
  char remotePath[260] = {};
  // Joined as they stand: "replays/" and "a.rep" give "replays/a.rep", while "replays" would give
  // "replaysa.rep".
  std::string path = std::string(request->remoteFolder) + request->remoteFile;
  plat::CopyGbk(remotePath, sizeof remotePath, path);
  plat::FtpTransfer t;
  t.host = request->host;
  t.port = request->options.port;
  t.remotePath = remotePath;
  t.localFile = request->localFile;
  t.user = request->user;
  t.password = request->password;
  t.security = request->options.security;
  t.caFile = request->options.caFile;
  t.passive = request->options.passive;
  return plat::FtpPutFile(t) == plat::FtpResult::Ok;
}
