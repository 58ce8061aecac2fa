/*
 * Wraps non-blocking IPv4 TCP sockets in calls that return errno values, with EAGAIN turned into
 * EWOULDBLOCK where a transfer, accept or started connect would have to wait. Endpoints hold
 * address and port in host byte order and are converted at the system calls. Sends, receives and
 * accepts also report their outcome to the socket's watch in the message layer, which decides from
 * it when to post the next notification; a system call that bypasses these functions leaves that
 * watch out of date.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/msg/Deadline.h"
#include "platform/msg/Message.h"

namespace plat {

int CreateTcpSocket() {
  return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool SetNonBlocking(int sock) {
  int flags = fcntl(sock, F_GETFL);
  return flags >= 0 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
}

void CloseSocket(int sock) {
  if (sock < 0) return;
  // The watch goes before the descriptor: once closed, the number can be given to a new socket,
  // whose watch a late call would remove.
  ForgetSocket(sock);
  close(sock);
}

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(e.port);
  a.sin_addr.s_addr = htonl(e.address);
  return a;
}

int PendingError(int sock) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

}  // namespace

void SetNoDelay(int sock) {
  int one = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int StartConnect(int sock, const Ipv4Endpoint& to) {
  sockaddr_in address = ToSockaddr(to);
  if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
  return errno == EINPROGRESS || errno == EAGAIN ? EWOULDBLOCK : errno;
}

// The socket must be non-blocking, or connect itself could outlast the time-out. The deadline is
// fixed once, so a poll interrupted after 2000 of 5000 ms goes on for about 3000.
int ConnectWithin(int sock, const Ipv4Endpoint& to, uint32_t timeoutMs) {
  sockaddr_in address = ToSockaddr(to);
  if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  Deadline deadline = Deadline::After(timeoutMs);
  for (;;) {
    pollfd p{sock, POLLOUT, 0};
    int n = poll(&p, 1, PollTimeoutFor(deadline));
    if (n < 0 && errno != EINTR) return errno;
    // Poll also reports a failed connect as ready; only the socket's pending error tells the two
    // apart, with 0 for success.
    if (n > 0) return PendingError(sock);
    if (deadline.Passed()) return ETIMEDOUT;
  }
}

namespace {

// A full send buffer arms the watch for one FD_WRITE; without that the sender would not hear when
// there is room again. Other errors except EINTR are kept for a later FD_CLOSE.
long SendResult(int sock, ssize_t n, int* error) {
  if (n >= 0) return static_cast<long>(n);
  *error = errno == EAGAIN ? EWOULDBLOCK : errno;
  if (*error == EWOULDBLOCK)
    NoteSocketWouldBlock(sock);
  else if (*error != EINTR)
    NoteSocketError(sock, *error);
  return -1;
}

}  // namespace

long SendSome(int sock, const void* data, size_t size, int* error) {
  return SendResult(sock, send(sock, data, size, MSG_NOSIGNAL), error);
}

long SendSomeGathered(int sock, const void* first, size_t firstSize, const void* second, size_t secondSize,
                      int* error) {
  // The count returned runs over both pieces: with sizes 10 and 100, a result of 40 means that 30
  // bytes of the second went out.
  iovec pieces[2] = {{const_cast<void*>(first), firstSize}, {const_cast<void*>(second), secondSize}};
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = 2;
  return SendResult(sock, sendmsg(sock, &message, MSG_NOSIGNAL), error);
}

long ReceiveSome(int sock, void* data, size_t size, int* error) {
  ssize_t n = recv(sock, data, size, 0);
  // Saved first, since the call below may change errno.
  int err = errno;
  // Made even when nothing was received: until then the watch does not poll for input, and no
  // further FD_READ would come.
  NoteSocketReceived(sock);
  if (n >= 0) return static_cast<long>(n);
  *error = err == EAGAIN ? EWOULDBLOCK : err;
  if (*error != EWOULDBLOCK && *error != EINTR) NoteSocketError(sock, *error);
  return -1;
}

bool ResolveIpv4(const char* host, uint16_t port, Ipv4Endpoint* out) {
  *out = Ipv4Endpoint{kIpv4Any, port};
  if (!host || !*host) return true;
  in_addr dotted{};
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    out->address = ntohl(dotted.s_addr);
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  // Only the first address found is used.
  out->address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return true;
}

int ListenOn(int sock, int backlog) {
  return listen(sock, backlog) == 0 ? 0 : errno;
}

int AcceptFrom(int sock, int* error) {
  int peer = accept4(sock, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  int err = errno;
  NoteSocketReceived(sock);
  if (peer < 0) *error = err == EAGAIN ? EWOULDBLOCK : err;
  return peer;
}

bool PeerName(int sock, Ipv4Endpoint* peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return false;
  *peer = Ipv4Endpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
  return true;
}

bool IsStreamConnected(int sock) {
  if (sock < 0) return false;
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

}  // namespace plat
