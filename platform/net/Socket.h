// IPv4 stream sockets for the connection library: creation, a connect that
// honours its time-out, sends that never raise SIGPIPE, receives, and name
// lookup. Sends and receives tell the message layer what they met, so that
// its socket notifications (WSAAsyncSelect) follow them: a receive re-enables
// FD_READ, a send that would block arms FD_WRITE, and a hard error becomes the
// error of FD_CLOSE. Errors are errno values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// An IPv4 address and port, both in host order (127.0.0.1 is 0x7F000001).
struct Ipv4Endpoint {
  uint32_t address = 0;  // 0 is the any address
  uint16_t port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

inline constexpr uint32_t kIpv4Any = 0;
inline constexpr uint32_t kIpv4Loopback = 0x7F000001;

// A non-blocking, close-on-exec TCP socket, or -1 (errno set).
int CreateTcpSocket();
// Makes an adopted socket non-blocking, as notifications require. False on
// failure.
bool SetNonBlocking(int sock);
// Drops the socket's notifications, then closes it. -1 is ignored.
void CloseSocket(int sock);

// Sends small writes at once (no Nagle delay), for request/reply handshakes.
void SetNoDelay(int sock);

// Starts a connect without waiting: 0 when connected at once, EWOULDBLOCK
// while it is under way, else the error.
int StartConnect(int sock, const Ipv4Endpoint& to);

// Starts a connect and waits up to `timeoutMs` on the program clock for it to
// complete. 0 once the socket is connected (writable and SO_ERROR 0), else
// the error: ETIMEDOUT when the time ran out, ECONNREFUSED and the like when
// the attempt failed.
int ConnectWithin(int sock, const Ipv4Endpoint& to, uint32_t timeoutMs);

// One send of up to `size` bytes. The byte count, or -1 with *error set
// (EWOULDBLOCK when the socket buffer is full).
long SendSome(int sock, const void* data, size_t size, int* error);
// The same for two pieces sent as one run of bytes (a frame's head and its
// chunk), in one system call.
long SendSomeGathered(int sock, const void* first, size_t firstSize, const void* second, size_t secondSize,
                      int* error);
// One receive. The byte count (0 when the peer closed), or -1 with *error set
// (EWOULDBLOCK when nothing is waiting).
long ReceiveSome(int sock, void* data, size_t size, int* error);

// The IPv4 address of `host` (dotted, or the first address the name resolves
// to) with `port`. An empty or null host is the any address. False when the
// name does not resolve.
bool ResolveIpv4(const char* host, uint16_t port, Ipv4Endpoint* out);

// Listens with the given backlog: 0 or the error.
int ListenOn(int sock, int backlog);
// The next connection as a non-blocking socket, or -1 with *error set
// (EWOULDBLOCK when none waits). FD_ACCEPT comes again after each call.
int AcceptFrom(int sock, int* error);
// The connected peer's IPv4 address and port.
bool PeerName(int sock, Ipv4Endpoint* peer);

// Whether the socket has a connected peer.
bool IsStreamConnected(int sock);

}  // namespace plat
