/*
 * Thin wrappers that turn the platform layer's answers into C-style results: 1 or 0 for success, 0
 * or -1 for a connection.
 */
#include "net/SocketUtils.h"

#include <cerrno>
#include <cstring>

#include "platform/msg/Message.h"
#include "platform/net/Socket.h"

int ResolveAddress(const char* host, int port, plat::Ipv4Endpoint* address) {
  // The range test runs before the cast, so port 65536 is refused instead of wrapping to 0.
  if ((host && strlen(host) > 127) || port < 0 || port > 0xFFFF ||
      !plat::ResolveIpv4(host, static_cast<uint16_t>(port), address)) {
    errno = EINVAL;
    return 0;
  }
  return 1;
}

int GetSocketConnectTime(int sock) {
  return sock >= 0 && plat::IsStreamConnected(sock) ? 0 : -1;
}

int IsSocketConnected(int sock) {
  return GetSocketConnectTime(sock) != -1 ? 1 : 0;
}

int RegisterSocketWindowClass() {
  return plat::RegisterClass(kSocketWindowClass, plat::DefWindowProc) ? 1 : 0;
}

int UnregisterSocketWindowClass() {
  return plat::UnregisterClass(kSocketWindowClass) ? 1 : 0;
}
