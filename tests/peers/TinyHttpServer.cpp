/*
 * Serves fixed answers over HTTP on a loopback port and remembers what was asked. Start() opens
 * the listener and a single thread that accepts, serves and closes one connection at a time. The
 * test's thread adds routes and reads the recorded requests while that thread runs, so mutex_
 * guards both collections. Stop() raises a flag that the thread checks between connections, and
 * the destructor calls it too.
 */
#include "tests/peers/TinyHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/peers/Loopback.h"

namespace peers {

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// Reads until `fd` has given `want` bytes in all or 3 s passed.
bool ReadMore(int fd, std::string& buf) {
  // One wait of up to 3 s and one recv of at most 4096 bytes, appended to `buf`. False means
  // time-out, close or error; callers loop until they have enough.
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 3000) <= 0) return false;
  char chunk[4096];
  const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buf.append(chunk, static_cast<size_t>(n));
  return true;
}

}  // namespace

TinyHttpServer::~TinyHttpServer() {
  Stop();
}

// Works while the server runs, and a second call for the same path replaces the answer. The path
// is looked up without its query, so it should be given without one.
void TinyHttpServer::Route(const std::string& path, Response response) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(response);
}

bool TinyHttpServer::Start() {
  listener_ = ListenOnLoopback(16, &port_);
  if (listener_ < 0) return false;
  // The listener exists before the thread starts, so a client may connect as soon as Start()
  // returns true.
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TinyHttpServer::Stop() {
  stop_ = true;
  // Joined before the close, because the thread still polls and accepts on listener_. A second
  // call finds nothing to join or close.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

std::vector<TinyHttpServer::Request> TinyHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool TinyHttpServer::Saw(const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const Request& r : requests_)
    if (r.path.substr(0, r.path.find('?')) == path) return true;
  return false;
}

void TinyHttpServer::Run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms limit bounds how long an idle server takes to notice stop_.
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    Serve(fd);
    close(fd);
  }
}

void TinyHttpServer::Serve(int fd) {
  std::string buf;
  size_t headEnd;
  // Reads until the blank line that ends the headers. A head that is too long, or a client that
  // stops, is dropped without an answer or a record.
  while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos)
    if (buf.size() > 65536 || !ReadMore(fd, buf)) return;
  Request req;
  const std::string head = buf.substr(0, headEnd);
  const size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  // The path lies between the first and last space: in "GET /a HTTP/1.1" these are at 3 and 6,
  // which gives "/a". A line with only one space is rejected.
  const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  req.method = line.substr(0, sp1);
  req.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t length = 0;
  // `at` stands on the line break before a header, so the header starts at at + 2. The loop ends
  // when no further break is found, or at once if there are no headers.
  for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string h = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    const size_t colon = h.find(':');
    if (colon != std::string::npos) {
      const std::string name = Lower(h.substr(0, colon));
      std::string value = h.substr(colon + 1);
      while (!value.empty() && value[0] == ' ') value.erase(0, 1);
      if (name == "host") req.host = value;
      if (name == "content-type") req.contentType = value;
      if (name == "content-length") length = std::strtoul(value.c_str(), nullptr, 10);
    }
    at = next;
  }
  // The 4 skips the blank line's bytes: a head of 100 with a length of 5 needs 109 bytes. If the
  // client stops early, the body is what arrived.
  while (buf.size() < headEnd + 4 + length)
    if (!ReadMore(fd, buf)) break;
  req.body = buf.substr(headEnd + 4, length);
  Response resp;
  resp.status = 404;
  resp.body = "not here";
  {
    // Recorded before the answer is sent, so a client that has its answer will find its request in
    // Requests(). The lock ends before the sending, so a slow client does not block the test's
    // calls.
    std::lock_guard lock(mutex_);
    requests_.push_back(req);
    // Without a '?' find gives npos and substr keeps the whole path; "/a?x=1" is looked up as
    // "/a".
    auto it = routes_.find(req.path.substr(0, req.path.find('?')));
    if (it != routes_.end()) resp = it->second;
  }
  std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + Reason(resp.status) + "\r\n";
  out += "Content-Type: " + resp.contentType + "\r\n";
  out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
  if (!resp.location.empty()) out += "Location: " + resp.location + "\r\n";
  out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + resp.body;
  for (size_t sent = 0; sent < out.size();) {
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE, which would end the test.
    const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace peers
