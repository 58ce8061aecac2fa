// Loopback sockets for the test peers and the tests that talk to them: every
// peer listens on 127.0.0.1 only, on a port the kernel picks.
#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace peers {

// 127.0.0.1 with `port` (host order), ready for bind or connect.
sockaddr_in LoopbackAddress(uint16_t port);

// A listening socket on 127.0.0.1 and a free port, with *port set to it; -1
// when it cannot be had.
int ListenOnLoopback(int backlog, uint16_t* port);

// A port of 127.0.0.1 that was free a moment ago: nothing listens on it, so
// a connect is refused, and a peer started now can take it.
uint16_t FreeLoopbackPort();

// A blocking socket connected to 127.0.0.1:`port`, or -1.
int ConnectToLoopback(uint16_t port);

}  // namespace peers
