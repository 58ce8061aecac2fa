// Non-blocking IPv4 stream sockets for the proxy socket: open, connect,
// send, receive, listen, accept, peer name and IPv4 name lookup. Errors are
// errno values; EWOULDBLOCK stands for every "try again later", including a
// connect in progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::netif {

// A non-blocking, close-on-exec stream socket, or -1 with `error`.
int OpenStreamSocket(int& error);
// 0 when connected at once, EWOULDBLOCK while pending, else the error.
int StartConnect(int sock, uint32_t address, uint16_t port);
// Byte counts, or -1 with `error`. A send never raises SIGPIPE.
long SendBytes(int sock, const void* data, size_t len, int& error);
long ReceiveBytes(int sock, void* data, size_t len, int& error);
int ListenOn(int sock, int backlog);
// The accepted non-blocking socket, or -1 with `error`.
int AcceptFrom(int sock, int& error);
void CloseSocket(int sock);
bool PeerName(int sock, uint32_t& address, uint16_t& port);
// A dotted IPv4 address, else the first IPv4 address of the name (host order).
bool ResolveIpv4(const std::string& host, uint32_t& address);

}  // namespace plat::netif
