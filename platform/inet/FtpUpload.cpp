#include "platform/inet/FtpUpload.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <string.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fs/Files.h"

namespace plat {

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsUnreserved(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// ftp://host:port/<path>, every byte of the path but the unreserved ones
// escaped, so that libcurl sends it back as the same bytes.
std::string BuildUrl(const FtpTransfer& t) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "ftp://" + std::string(t.host) + ":" + std::to_string(t.port) + "/";
  for (char ch : t.remotePath) {
    const auto c = static_cast<uint8_t>(ch);
    if (IsUnreserved(c)) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
  return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}

FtpResult ResultOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return FtpResult::Ok;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return FtpResult::BadRequest;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_WEIRD_SERVER_REPLY:
      return FtpResult::Connect;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return FtpResult::Tls;
    case CURLE_LOGIN_DENIED:
      return FtpResult::Login;
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
      return FtpResult::Refused;
    case CURLE_READ_ERROR:
      return FtpResult::NoLocalFile;
    default:
      return FtpResult::Transfer;
  }
}

}  // namespace

const char* FtpResultName(FtpResult result) {
  switch (result) {
    case FtpResult::Ok:
      return "stored";
    case FtpResult::BadRequest:
      return "bad request";
    case FtpResult::NoLocalFile:
      return "no local file";
    case FtpResult::Connect:
      return "no connection";
    case FtpResult::Tls:
      return "TLS refused";
    case FtpResult::Login:
      return "login refused";
    case FtpResult::Refused:
      return "store refused";
    case FtpResult::Transfer:
      return "transfer broken";
  }
  return "?";
}

FtpResult FtpPutFile(const FtpTransfer& t) {
  if (t.host.empty() || t.host.size() > 253 || t.port == 0) return FtpResult::BadRequest;
  for (char c : t.host)
    if (!IsHostByte(c)) return FtpResult::BadRequest;
  if (t.remotePath.empty() || t.remotePath.back() == '/') return FtpResult::BadRequest;
  // A line break would end the STOR command and start another.
  for (char c : t.remotePath)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) return FtpResult::BadRequest;
  for (std::string_view s : {t.user, t.password})
    for (char c : s)
      if (c == '\r' || c == '\n' || c == '\0') return FtpResult::BadRequest;

  std::unique_ptr<std::FILE, FileClose> file(OpenFile(t.localFile, "rb"));
  struct stat st {};
  if (!file || fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return FtpResult::NoLocalFile;

  InitCurlOnce();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return FtpResult::Transfer;
  CURL* c = curl.get();
  const std::string url = BuildUrl(t);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadFromFile);
  curl_easy_setopt(c, CURLOPT_READDATA, file.get());
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // binary (TYPE I)
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  // Over TLS the data connection is always a passive one: this libcurl
  // cannot open an active data connection once the control connection is
  // TLS (it loses the local address to offer).
  if (!t.passive && t.security == FtpSecurity::Plain) curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(t.connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>((t.stallTimeoutMs + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((t.stallTimeoutMs + 999) / 1000));
  if (!t.user.empty()) {
    // libcurl keeps copies of its own; these go at once.
    std::string user(t.user), password(t.password);
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    explicit_bzero(user.data(), user.size());
    explicit_bzero(password.data(), password.size());
  }
  switch (t.security) {
    case FtpSecurity::Tls:
      curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      break;
    case FtpSecurity::TlsIfOffered:
      curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
      break;
    case FtpSecurity::Plain:
      curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
      break;
  }
  // "AUTH TLS" (RFC 4217) first: "AUTH SSL" makes some servers protect the
  // data connections in a way of their own.
  curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
  // TLS 1.2: over TLS 1.3 this libcurl loses the end of an upload on the data
  // connection now and then (the server's late session tickets).
  curl_easy_setopt(
      c, CURLOPT_SSLVERSION,
      static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!t.caFile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, t.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) return ResultOf(code);
  curl_off_t sent = 0;
  curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
  // The file changed under the transfer: what was stored is not the file.
  if (sent != static_cast<curl_off_t>(st.st_size)) return FtpResult::Transfer;
  return FtpResult::Ok;
}

}  // namespace plat
