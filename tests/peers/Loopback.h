// Loopback sockets for the test peers and the tests that talk to them: every
// peer listens on 127.0.0.1 only, on a port the kernel picks unless it asks
// for one. The peers speak their bytes through these few calls, so that they
// stay independent of the client's own socket layer; socket descriptors are
// plain ints, results follow the system calls (-1 with errno set).
#pragma once

#include <cstddef>
#include <cstdint>

namespace peers {

// 127.0.0.1, host order.
inline constexpr uint32_t kLoopbackAddress = 0x7F000001;

struct ListenOptions {
  int backlog = 8;
  uint16_t port = 0;  // 0: a free port
  bool reuseAddress = false;
  int receiveBuffer = 0;  // bytes; 0 keeps the system's size
};

// A listening socket on 127.0.0.1, with *port set to its port; -1 when it
// cannot be had.
int ListenOnLoopback(const ListenOptions& options, uint16_t* port);
int ListenOnLoopback(int backlog, uint16_t* port);

// A port of 127.0.0.1 that was free a moment ago: nothing listens on it, so
// a connect is refused, and a peer started now can take it.
uint16_t FreeLoopbackPort();

// A blocking socket connected to 127.0.0.1:`port`, or -1.
int ConnectToLoopback(uint16_t port);
// A non-blocking socket whose connect to 127.0.0.1:`port` has been started
// (it may still be under way), or -1.
int StartLoopbackConnect(uint16_t port);

// The next connection of a listener (close-on-exec), or -1.
int AcceptConnection(int listener);

// One send that never raises SIGPIPE: the byte count or -1.
long SendBytes(int sock, const void* data, size_t size);
// One receive: the byte count, 0 when the peer closed, or -1. With dontWait
// it does not block even on a blocking socket.
long ReceiveBytes(int sock, void* data, size_t size, bool dontWait = false);
// Ends this side's sending (the peer reads an orderly close).
void ShutdownSending(int sock);
// Closes with a reset instead of an orderly close.
void CloseWithReset(int sock);
// Sends small writes at once.
void SetNoDelay(int sock);
void CloseSocket(int sock);

}  // namespace peers
