// A socket that reaches its target through a SOCKS4, SOCKS4A, SOCKS5 or HTTP
// CONNECT proxy, or directly. The handshake runs inside the socket's own
// connect and receive notifications; afterwards it behaves as a plain socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/AsyncSocket.h"
#include "net/ProxyHandshake.h"
#include "platform/msg/Event.h"

class CProxySocket : public CAsyncSocket {
 public:
  CProxySocket() = default;
  ~CProxySocket() override;

  void SetProxyType(int type);
  // Without credentials.
  void SetProxy(int type, const std::string& proxyHost, uint16_t proxyPort);
  void SetProxyWithAuth(int type, const std::string& proxyHost, uint16_t proxyPort, const std::string& user,
                        const std::string& password);

  // Forgets the handshake and the operation, then closes the socket.
  void Close() override;
  // While a handshake runs both fail with EWOULDBLOCK, so the owner cannot
  // disturb it; otherwise as for a plain socket.
  int Receive(void* data, int len) override;
  int Send(const void* data, int len) override;
  void OnReceive(int error) override;
  void OnConnect(int error) override;
  // A proxy that closes during the handshake fails it at once.
  void OnClose(int error) override;

  // A known target address (host order): directly, or through the proxy.
  virtual int ConnectToAddress(uint32_t address, uint16_t port);
  // A dotted address or a name. With a proxy: the result of connecting to
  // the proxy, except that a name left to the proxy gives 1 while pending.
  int Connect(const std::string& host, uint16_t port) override;
  // With a proxy hands this socket's handle to `socket`; without, accepts.
  virtual int AcceptConnection(CAsyncSocket& socket);
  // Starts a BIND: 1 when the connection to the proxy is under way.
  virtual int ListenViaProxy(uint32_t peerAddress);
  virtual int Listen();
  // A failure closed the socket; `operation` is the one that failed.
  virtual void OnProxyOperationFailed(int operation) = 0;
  // The proxy listens for the peer on `address`:`port` (host order).
  virtual void OnProxyListenFinished(uint32_t address, uint16_t port) = 0;

  // The last PROXY_ERROR_ code; reset by every connect, send and receive.
  int GetProxyError() const { return proxyError_; }
  int GetProxyType() const { return type_; }
  // True once a handshake has announced its success (until the next connect).
  bool HandshakeSucceeded() const { return succeeded_; }

  void ResetHandshake();
  void ClearOperation();

 private:
  // Starts the connection to the proxy; false (error 1) when it failed at once.
  bool ConnectToProxy();
  bool SendWhole(const std::vector<uint8_t>& bytes);
  // Reads and feeds reply bytes until the step needs more or the handshake ends.
  void ReadReplies();
  // Sets the error, closes the socket and tells the owner.
  void Fail(ProxyError error);

  std::optional<ProxyHandshake> handshake_;
  int operation_ = PROXY_OP_NONE;
  ProxyTarget target_;
  int proxyError_ = PROXY_ERROR_NONE;
  ProxyType type_ = PROXY_NONE;
  std::string proxyHost_;
  uint16_t proxyPort_ = 0;
  ProxyCredentials credentials_;
  bool succeeded_ = false;
};

class CProxyConnectSocket : public CProxySocket {
 public:
  CProxyConnectSocket();

  void OnSend(int error) override;
  void OnProxyOperationFailed(int) override {}
  void OnProxyListenFinished(uint32_t, uint16_t) override {}

  // Connects through the proxy and waits up to `timeoutSeconds` for the
  // handshake while dispatching the calling thread's messages (one deadline
  // for the whole handshake, however many messages come meanwhile). 1 when
  // the handshake completed; 0 after a failure or the time-out. A null `user` means no credentials. A WM_QUIT
  // met while waiting ends the call with 0 and is posted again, so the
  // caller's loop still ends. `reserved` is not used.
  int ConnectWithTimeout(const std::string& host, uint16_t port, int proxyType, const std::string& proxyHost,
                         uint16_t proxyPort, const char* user, const char* password, int timeoutSeconds,
                         int reserved = 0);

 private:
  plat::Event done_;
};
