/*
 * Opens, uses and closes IPv4 TCP sockets on the loopback address. Functions that make a socket
 * return its descriptor, which the caller then owns and must close, or -1 after closing whatever
 * they had opened. Nothing is kept between calls.
 */
#include "tests/peers/Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace peers {

namespace {

sockaddr_in LoopbackAt(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(kLoopbackAddress);
  return a;
}

}  // namespace

int ListenOnLoopback(const ListenOptions& options, uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Both options go before bind and listen: address reuse is judged at bind, and accepted sockets
  // take their receive buffer from the listener.
  if (options.reuseAddress) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (options.receiveBuffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
  sockaddr_in a = LoopbackAt(options.port);
  socklen_t len = sizeof a;
  // getsockname reads the port back, because with port 0 the kernel picks one during bind.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, options.backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

int ListenOnLoopback(int backlog, uint16_t* port) {
  ListenOptions options;
  options.backlog = backlog;
  return ListenOnLoopback(options, port);
}

// Returns 0 on failure. The port is free only at the moment of the close; another process may take
// it before the caller does.
uint16_t FreeLoopbackPort() {
  uint16_t port = 0;
  int fd = ListenOnLoopback(1, &port);
  if (fd >= 0) ::close(fd);
  return port;
}

int ConnectToLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = LoopbackAt(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int StartLoopbackConnect(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = LoopbackAt(port);
  // EINPROGRESS is the normal answer of a non-blocking connect; the caller learns the outcome
  // later.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int AcceptConnection(int listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

long SendBytes(int sock, const void* data, size_t size) {
  // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE instead of returning
  // -1.
  return static_cast<long>(::send(sock, data, size, MSG_NOSIGNAL));
}

long ReceiveBytes(int sock, void* data, size_t size, bool dontWait) {
  return static_cast<long>(::recv(sock, data, size, dontWait ? MSG_DONTWAIT : 0));
}

void ShutdownSending(int sock) {
  ::shutdown(sock, SHUT_WR);
}

void CloseWithReset(int sock) {
  // Lingering for zero seconds makes close drop unsent data and send a reset instead of a normal
  // end.
  linger hard{1, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(sock);
}

void SetNoDelay(int sock) {
  int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void CloseSocket(int sock) {
  if (sock >= 0) ::close(sock);
}

}  // namespace peers
