// The socket helpers of the connection library: address lookup, the
// connected check, and the class of the hidden socket windows.
#pragma once

#include <cstdint>

#include "platform/net/Socket.h"

// The class name of the socket threads' hidden windows.
inline constexpr const char kSocketWindowClass[] = "Krx Socket Window";

// IPv4 address and port. An empty host is the any address; a dotted address
// is taken as it stands; otherwise the first address the name resolves to.
// Host names of up to 127 characters. 0 (errno EINVAL) when the name does not
// resolve or the port is outside 0..65535.
int ResolveAddress(const char* host, int port, plat::Ipv4Endpoint* address);

// -1 for no socket (any negative descriptor; 0 is a valid descriptor here) or
// a socket without a connected peer; otherwise the seconds since the
// connection was made as far as the system tells, which is 0 here: callers
// only tell -1 from the rest.
int GetSocketConnectTime(int sock);
int IsSocketConnected(int sock);

// Registers the socket window class with the default window procedure; 0 when
// it already is. Connections register it on demand, so the call at start-up
// is optional here.
int RegisterSocketWindowClass();
int UnregisterSocketWindowClass();
