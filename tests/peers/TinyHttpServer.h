// A small HTTP/1.1 server on 127.0.0.1 for the web view's tests: fixed
// responses by path, one request per connection, and a log of every request
// that reached it (method, path, Host header, body), so a test can prove that
// a navigation never got here.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class TinyHttpServer {
 public:
  struct Response {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::string location;  // for a redirect
  };
  struct Request {
    std::string method, path, host, contentType, body;
  };

  TinyHttpServer() = default;
  ~TinyHttpServer();
  TinyHttpServer(const TinyHttpServer&) = delete;
  TinyHttpServer& operator=(const TinyHttpServer&) = delete;

  // Paths are matched without their query; unknown paths get a 404.
  void Route(const std::string& path, Response response);
  bool Start();
  void Stop();
  uint16_t Port() const { return port_; }
  std::vector<Request> Requests() const;
  // Whether a request for `path` (without query) came.
  bool Saw(const std::string& path) const;

 private:
  void Run();
  void Serve(int fd);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Response> routes_;
  std::vector<Request> requests_;
};

}  // namespace peers
