/*
 * Wraps the system's socket calls so that errors come back as values instead of through errno.
 * Addresses and ports are in host order for callers and are swapped to network order only at the
 * system call. An `error` argument is written only on failure, so callers must test the return
 * value first.
 */
#include "platform/netif/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace plat::netif {

namespace {

int Normalized(int error) {
  return error == EAGAIN || error == EINPROGRESS ? EWOULDBLOCK : error;
}

sockaddr_in Ipv4(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

}  // namespace

int OpenStreamSocket(int& error) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    error = errno;
    return -1;
  }
  // Handshake requests and replies are small; send them at once.
  int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return sock;
}

int StartConnect(int sock, uint32_t address, uint16_t port) {
  sockaddr_in a = Ipv4(address, port);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
  // A non-blocking connect normally answers EINPROGRESS, returned here as EWOULDBLOCK; the caller
  // still has to wait for the outcome.
  return Normalized(errno);
}

long SendBytes(int sock, const void* data, size_t len, int& error) {
  // The kernel may take fewer than `len` bytes, so the caller must send the rest itself.
  ssize_t n = ::send(sock, data, len, MSG_NOSIGNAL);
  if (n < 0) error = Normalized(errno);
  return n;
}

long ReceiveBytes(int sock, void* data, size_t len, int& error) {
  // A count of 0 means that the peer closed its side; `error` stays untouched then.
  ssize_t n = ::recv(sock, data, len, 0);
  if (n < 0) error = Normalized(errno);
  return n;
}

int ListenOn(int sock, int backlog) {
  return ::listen(sock, backlog) == 0 ? 0 : errno;
}

int AcceptFrom(int sock, int& error) {
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both flags
  // are asked for here.
  int peer = ::accept4(sock, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (peer < 0) error = Normalized(errno);
  return peer;
}

void CloseSocket(int sock) {
  if (sock >= 0) ::close(sock);
}

bool PeerName(int sock, uint32_t& address, uint16_t& port) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
    return false;
  address = ntohl(a.sin_addr.s_addr);
  port = ntohs(a.sin_port);
  return true;
}

bool ResolveIpv4(const std::string& host, uint32_t& address) {
  in_addr dotted{};
  // A dotted address is settled here without asking the resolver. An empty host fails this test
  // and is refused below, before any lookup.
  if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
    address = ntohl(dotted.s_addr);
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  address = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(list);
  return true;
}

}  // namespace plat::netif
