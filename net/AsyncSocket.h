// A non-blocking IPv4 stream socket whose readiness arrives as notifications
// (OnConnect, OnReceive, OnSend, OnAccept, OnClose) on the thread that
// created it, through a hidden window of that thread. Results follow the
// socket conventions of the callers: 1/0 or a byte count / SOCKET_ERROR,
// with the reason in GetLastError() (an errno value; EWOULDBLOCK while a
// connect or a read or write has to wait).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/msg/Message.h"

class CAsyncSocket {
 public:
  static constexpr int SOCKET_ERROR = -1;
  static constexpr int INVALID_SOCKET = -1;

  CAsyncSocket();
  virtual ~CAsyncSocket();
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // A stream socket with all notifications; false when it could not be made.
  bool Create();
  // Starts a connect to a dotted address or a name. 1 when connected at once;
  // 0 otherwise, with EWOULDBLOCK while the connect is pending.
  virtual int Connect(const std::string& host, uint16_t port);
  // The same for an IPv4 address in host order.
  int ConnectAddress(uint32_t address, uint16_t port);
  virtual int Send(const void* data, int len);
  virtual int Receive(void* data, int len);
  virtual void Close();
  int Listen(int backlog);
  bool Accept(CAsyncSocket& peer);

  // The address and port (host order) of the connected peer.
  bool GetPeerName(uint32_t& address, uint16_t& port) const;
  int GetSocketHandle() const { return sock_; }
  // Takes over a handle (with notifications on this thread) / gives it up
  // (without closing it), for handing a connected socket to another owner.
  bool Attach(int sock);
  int Detach();

  int GetLastError() const { return lastError_; }
  void SetLastError(int error) { lastError_ = error; }

  virtual void OnConnect(int error);
  virtual void OnReceive(int error);
  virtual void OnSend(int error);
  virtual void OnAccept(int error);
  virtual void OnClose(int error);

  // Resolves a dotted address or a name to an IPv4 address in host order.
  static bool ResolveHost(const std::string& host, uint32_t& address);

 private:
  // The hidden window of this thread that receives the notifications.
  bool EnsureWindow();
  bool Watch(long events);
  void Unwatch();
  plat::LRESULT HandleNotification(plat::WPARAM wParam, plat::LPARAM lParam);

  int sock_ = INVALID_SOCKET;
  plat::HWND wnd_ = nullptr;
  int lastError_ = 0;
  bool connectPending_ = false;  // OnConnect not yet delivered
};
