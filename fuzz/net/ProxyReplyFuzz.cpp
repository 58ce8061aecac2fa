// Proxy replies from the network: the first byte picks the proxy kind, the
// operation and whether credentials are set, the second the piece size; the
// rest is what the proxy sends, fed as the client reads it.
#include <cstddef>
#include <cstdint>

#include "net/ProxyHandshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const ProxyType kTypes[] = {PROXY_SOCKS4, PROXY_SOCKS4A, PROXY_SOCKS5, PROXY_HTTP};
  ProxyType type = kTypes[data[0] & 3];
  ProxyOperation op = (data[0] & 4) ? PROXY_OP_LISTEN : PROXY_OP_CONNECT;
  ProxyCredentials credentials;
  if (data[0] & 8) credentials = {true, "user", "password"};
  ProxyTarget target{"target.example", (data[0] & 16) ? 0x7F000001u : 0u, 31159};
  size_t piece = data[1] ? data[1] : 1;

  ProxyHandshake handshake(type, op, target, credentials);
  handshake.Start();
  size_t at = 2;
  while (at < size && handshake.Wanted() > 0) {
    size_t n = handshake.Wanted();
    if (n > piece) n = piece;
    if (n > size - at) n = size - at;
    ProxyHandshake::Step step = handshake.Feed({data + at, n});
    at += n;
    if (step.event == ProxyHandshake::Event::kFailed || step.event == ProxyHandshake::Event::kConnected ||
        step.event == ProxyHandshake::Event::kAccepted)
      break;
  }
  return 0;
}
