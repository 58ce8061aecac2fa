/*
 * Turns socket readiness into virtual calls by way of messages to a hidden window. Create or
 * Attach makes the window and sets sock_, Watch ties the socket's events to that window, and
 * HandleNotification passes a message on to the matching On... method. ConnectAddress sets
 * connectPending_ and the first notification clears it, so that OnConnect comes before the other
 * events.
 */
#include "net/AsyncSocket.h"

#include <cerrno>

#include "platform/net/Socket.h"

namespace {

// The private message of each socket's hidden window.
constexpr plat::UINT kSocketNotify = plat::WM_USER + 0x373;
constexpr long kStreamEvents = plat::FD_READ | plat::FD_WRITE | plat::FD_CONNECT | plat::FD_CLOSE;
constexpr long kListenEvents = plat::FD_ACCEPT | plat::FD_CLOSE;

}  // namespace

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() {
  // The socket is closed before the window that its notifications are sent to goes away.
  CAsyncSocket::Close();
  if (wnd_) plat::DestroyWindow(wnd_);
}

bool CAsyncSocket::EnsureWindow() {
  if (!wnd_) {
    // The handler captures this, so the window must not outlive the object; the destructor
    // destroys it.
    wnd_ = plat::CreateWindowWithProc(
        [this](plat::HWND, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
          return msg == kSocketNotify ? HandleNotification(wParam, lParam) : 0;
        });
  }
  return wnd_ != nullptr;
}

bool CAsyncSocket::Create() {
  if (!EnsureWindow()) return false;
  // The qualified call bypasses a derived class's Close. The window is kept and serves the new
  // socket, whose events are not watched until ConnectAddress or Listen picks them.
  CAsyncSocket::Close();
  sock_ = plat::CreateTcpSocket();
  if (sock_ < 0) {
    SetLastError(errno);
    return false;
  }
  // Handshake requests and replies are small; send them at once.
  plat::SetNoDelay(sock_);
  return true;
}

bool CAsyncSocket::ResolveHost(const std::string& host, uint32_t& address) {
  plat::Ipv4Endpoint resolved;
  if (host.empty() || !plat::ResolveIpv4(host.c_str(), 0, &resolved)) return false;
  address = resolved.address;
  return true;
}

int CAsyncSocket::Connect(const std::string& host, uint16_t port) {
  uint32_t address = 0;
  if (!ResolveHost(host, address)) {
    SetLastError(EINVAL);
    return 0;
  }
  return ConnectAddress(address, port);
}

int CAsyncSocket::ConnectAddress(uint32_t address, uint16_t port) {
  if (sock_ < 0) {
    SetLastError(ENOTSOCK);
    return 0;
  }
  int result = plat::StartConnect(sock_, plat::Ipv4Endpoint{address, port});
  // EWOULDBLOCK means that the connect is under way; other non-zero results are final, and
  // connectPending_ stays false for them.
  if (result != 0 && result != EWOULDBLOCK) {
    SetLastError(result);
    return 0;
  }
  // The notifications are watched only once the connect is under way, so
  // that its completion is what FD_CONNECT reports.
  if (!Watch(kStreamEvents)) return 0;
  connectPending_ = true;
  if (result == EWOULDBLOCK) {
    SetLastError(EWOULDBLOCK);
    return 0;
  }
  // Connected at once: the owner still gets its connect notification.
  plat::PostMessage(wnd_, kSocketNotify, static_cast<plat::WPARAM>(sock_),
                    plat::MAKELPARAM(plat::FD_CONNECT, 0));
  return 1;
}

int CAsyncSocket::Send(const void* data, int len) {
  if (sock_ < 0 || len < 0) {
    SetLastError(ENOTSOCK);
    return SOCKET_ERROR;
  }
  int error = 0;
  long n = plat::SendSome(sock_, data, static_cast<size_t>(len), &error);
  // A success leaves lastError_ as it was, so the error is worth reading only after SOCKET_ERROR.
  if (n >= 0) return static_cast<int>(n);
  SetLastError(error);
  return SOCKET_ERROR;
}

int CAsyncSocket::Receive(void* data, int len) {
  if (sock_ < 0 || len < 0) {
    SetLastError(ENOTSOCK);
    return SOCKET_ERROR;
  }
  int error = 0;
  long n = plat::ReceiveSome(sock_, data, static_cast<size_t>(len), &error);
  if (n >= 0) return static_cast<int>(n);
  SetLastError(error);
  return SOCKET_ERROR;
}

// A repeated call does nothing. The window stays for the next socket, and OnClose is not called
// from here.
void CAsyncSocket::Close() {
  if (sock_ < 0) return;
  // The registration goes before the descriptor can be reused.
  plat::CloseSocket(sock_);
  sock_ = INVALID_SOCKET;
  connectPending_ = false;
}

int CAsyncSocket::Listen(int backlog) {
  int error = sock_ < 0 ? ENOTSOCK : plat::ListenOn(sock_, backlog);
  if (error != 0 || !Watch(kListenEvents)) {
    // When listening worked but Watch failed, error is still 0, so EINVAL is reported.
    SetLastError(error ? error : EINVAL);
    return 0;
  }
  return 1;
}

bool CAsyncSocket::Accept(CAsyncSocket& peer) {
  int error = 0;
  int sock = sock_ < 0 ? -1 : plat::AcceptFrom(sock_, &error);
  if (sock < 0) {
    SetLastError(sock_ < 0 ? ENOTSOCK : error);
    return false;
  }
  // The accepted socket replaces any that peer held, and its notifications go to peer's own
  // window.
  return peer.Attach(sock);
}

bool CAsyncSocket::GetPeerName(uint32_t& address, uint16_t& port) const {
  plat::Ipv4Endpoint peer;
  if (sock_ < 0 || !plat::PeerName(sock_, &peer)) return false;
  address = peer.address;
  port = peer.port;
  return true;
}

// An attached socket is taken as connected: connectPending_ is false here, so OnConnect is not
// called for it.
bool CAsyncSocket::Attach(int sock) {
  if (sock < 0 || !EnsureWindow()) return false;
  CAsyncSocket::Close();
  sock_ = sock;
  return Watch(kStreamEvents);
}

int CAsyncSocket::Detach() {
  int sock = sock_;
  // Unwatch reads sock_, so it has to run before the handle is cleared.
  if (sock >= 0) Unwatch();
  sock_ = INVALID_SOCKET;
  connectPending_ = false;
  return sock;
}

bool CAsyncSocket::Watch(long events) {
  if (plat::WSAAsyncSelect(sock_, wnd_, kSocketNotify, events) == 0) return true;
  SetLastError(EINVAL);
  return false;
}

void CAsyncSocket::Unwatch() {
  plat::ForgetSocket(sock_);
}

plat::LRESULT CAsyncSocket::HandleNotification(plat::WPARAM wParam, plat::LPARAM lParam) {
  // A notification still queued for a socket closed since then is dropped.
  if (sock_ < 0 || static_cast<int>(wParam) != sock_) return 0;
  int error = plat::WSAGETSELECTERROR(lParam);
  uint16_t event = plat::WSAGETSELECTEVENT(lParam);
  if (connectPending_) {
    // A connect that completed before its socket was watched shows up as
    // the first other notification; the owner still hears of it first.
    connectPending_ = false;
    // An error on FD_READ or FD_WRITE does not count as a failed connect: OnConnect gets 0 and the
    // error goes to the event's own method. If FD_WRITE comes first, the owner sees OnConnect(0),
    // then OnSend.
    bool failed = (event == plat::FD_CONNECT || event == plat::FD_CLOSE) && error != 0;
    OnConnect(failed ? error : 0);
    // OnConnect may have closed or replaced the socket, so the handle is compared again before the
    // event is passed on. After a failed connect the event ends here, and OnClose does not follow
    // from it.
    if (failed || sock_ < 0 || static_cast<int>(wParam) != sock_) return 0;
  }
  switch (event) {
    case plat::FD_READ:
      OnReceive(error);
      break;
    case plat::FD_WRITE:
      OnSend(error);
      break;
    case plat::FD_ACCEPT:
      OnAccept(error);
      break;
    case plat::FD_CLOSE:
      OnClose(error);
      break;
    default:
      break;  // FD_CONNECT was delivered above, or came late
  }
  return 0;
}

// The defaults do nothing, so a derived class overrides just the events it needs.
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnClose(int) {}
