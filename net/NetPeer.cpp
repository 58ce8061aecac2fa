/*
 * Builds a peer's text key; a null host with port 80 gives ":80".
 */
#include "net/NetPeer.h"

#include <string_view>

std::string FormatPeerKey(const char* host, int port) {
  std::string_view name = host ? std::string_view(host) : std::string_view();
  std::string key(name.substr(0, 31));
  key += ':';
  key += std::to_string(port);
  return key;
}
