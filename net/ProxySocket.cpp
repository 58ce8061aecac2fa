/*
 * Runs a proxy handshake inside the notifications of an asynchronous socket and keeps it from the
 * owner. Connect, ConnectToAddress and ListenViaProxy record target_ and operation_ while the
 * socket connects to the proxy; OnConnect then sends the first request, and OnReceive feeds the
 * replies to the handshake through ReadReplies. While operation_ is set, Receive and Send turn the
 * owner away, so the handshake itself uses the CAsyncSocket versions. Success clears operation_
 * and raises OnSend or OnAccept; failure goes through Fail. CProxyConnectSocket makes a blocking
 * call of this by dispatching messages while it waits.
 */
#include "net/ProxySocket.h"

#include <cerrno>
#include <vector>

#include "net/KrxLog.h"
#include "platform/msg/Deadline.h"

namespace {

constexpr int kListenBacklog = 5;

bool IsProxyType(int type) {
  return type >= PROXY_NONE && type <= PROXY_HTTP;
}

}  // namespace

CProxySocket::~CProxySocket() {
  WipeSecret(credentials_.password);
}

// A number outside the enum becomes PROXY_NONE, which means a direct connection.
void CProxySocket::SetProxyType(int type) {
  type_ = IsProxyType(type) ? static_cast<ProxyType>(type) : PROXY_NONE;
}

void CProxySocket::SetProxy(int type, const std::string& proxyHost, uint16_t proxyPort) {
  SetProxyType(type);
  proxyHost_ = proxyHost;
  proxyPort_ = proxyPort;
  // Wiped first, because assigning empty credentials need not overwrite the old characters.
  WipeSecret(credentials_.password);
  credentials_ = {};
}

void CProxySocket::SetProxyWithAuth(int type, const std::string& proxyHost, uint16_t proxyPort,
                                    const std::string& user, const std::string& password) {
  // Must come first: SetProxy clears the credentials, so setting them before it would lose them.
  SetProxy(type, proxyHost, proxyPort);
  credentials_ = {true, user, password};
}

void CProxySocket::ResetHandshake() {
  handshake_.reset();
}

void CProxySocket::ClearOperation() {
  handshake_.reset();
  operation_ = PROXY_OP_NONE;
}

void CProxySocket::Close() {
  ResetHandshake();
  ClearOperation();
  CAsyncSocket::Close();
}

// EWOULDBLOCK looks to the owner like an ordinary socket that is not ready. The proxy error is
// reset even when the call is refused.
int CProxySocket::Receive(void* data, int len) {
  proxyError_ = PROXY_ERROR_NONE;
  if (operation_ != PROXY_OP_NONE) {
    SetLastError(EWOULDBLOCK);
    return SOCKET_ERROR;
  }
  return CAsyncSocket::Receive(data, len);
}

int CProxySocket::Send(const void* data, int len) {
  proxyError_ = PROXY_ERROR_NONE;
  if (operation_ != PROXY_OP_NONE) {
    SetLastError(EWOULDBLOCK);
    return SOCKET_ERROR;
  }
  return CAsyncSocket::Send(data, len);
}

// EWOULDBLOCK means the connection is under way, so it counts as started; the outcome arrives in
// OnConnect.
bool CProxySocket::ConnectToProxy() {
  if (CAsyncSocket::Connect(proxyHost_, proxyPort_) || GetLastError() == EWOULDBLOCK) return true;
  proxyError_ = PROXY_ERROR_NO_CONNECTION;
  return false;
}

int CProxySocket::Connect(const std::string& host, uint16_t port) {
  proxyError_ = PROXY_ERROR_NONE;
  succeeded_ = false;
  if (type_ == PROXY_NONE) return CAsyncSocket::Connect(host, port);
  uint32_t address = 0;
  if (ResolveHost(host, address)) {
    int result = ConnectToAddress(address, port);
    // ConnectToAddress leaves the host in target_ empty, so the name is filled in after it, and
    // only if the connection was started.
    if (result || GetLastError() == EWOULDBLOCK) target_.host = host;  // the HTTP request names it
    return result;
  }
  if (type_ == PROXY_SOCKS4) {
    // SOCKS4 carries only addresses.
    proxyError_ = PROXY_ERROR_CANNOT_RESOLVE;
    SetLastError(EINVAL);
    return 0;
  }
  if (!ConnectToProxy()) return 0;
  // Address 0 makes the encoders send the name for the proxy to resolve.
  target_ = {host, 0, port};
  operation_ = PROXY_OP_CONNECT;
  return 1;
}

// Through a proxy it returns the raw connect result: 0 with EWOULDBLOCK is a pending connection
// with operation_ set, so the caller must check GetLastError before treating 0 as failure.
int CProxySocket::ConnectToAddress(uint32_t address, uint16_t port) {
  proxyError_ = PROXY_ERROR_NONE;
  succeeded_ = false;
  if (type_ == PROXY_NONE) return CAsyncSocket::ConnectAddress(address, port);
  int result = CAsyncSocket::Connect(proxyHost_, proxyPort_);
  if (!result && GetLastError() != EWOULDBLOCK) {
    proxyError_ = PROXY_ERROR_NO_CONNECTION;
    return 0;
  }
  target_ = {"", address, port};
  operation_ = PROXY_OP_CONNECT;
  return result;
}

int CProxySocket::ListenViaProxy(uint32_t peerAddress) {
  proxyError_ = PROXY_ERROR_NONE;
  succeeded_ = false;
  if (!ConnectToProxy()) return 0;
  target_ = {"", peerAddress, 0};
  operation_ = PROXY_OP_LISTEN;
  return 1;
}

int CProxySocket::Listen() {
  return CAsyncSocket::Listen(kListenBacklog);
}

int CProxySocket::AcceptConnection(CAsyncSocket& socket) {
  if (type_ == PROXY_NONE) return CAsyncSocket::Accept(socket) ? 1 : 0;
  // Through a proxy the connection to the proxy is the accepted connection.
  return socket.Attach(Detach()) ? 1 : 0;
}

void CProxySocket::OnConnect(int error) {
  CAsyncSocket::OnConnect(error);
  if (operation_ == PROXY_OP_NONE) return;
  if (error != 0) {
    // The owner learns of it as of any other failure of the operation.
    Fail(PROXY_ERROR_NO_CONNECTION);
    return;
  }
  // A further connect notification must not restart a handshake that is already running.
  if (handshake_ && handshake_->Started()) return;
  // The handshake gets its own copies of the target and credentials.
  handshake_.emplace(type_, static_cast<ProxyOperation>(operation_), target_, credentials_);
  if (!SendWhole(handshake_->Start())) Fail(PROXY_ERROR_REQUEST_FAILED);
}

void CProxySocket::OnReceive(int error) {
  CAsyncSocket::OnReceive(error);
  if (operation_ == PROXY_OP_NONE) return;
  if (!handshake_ || !handshake_->Started()) {
    Fail(PROXY_ERROR_REQUEST_FAILED);  // a reply before the request
    return;
  }
  ReadReplies();
}

// During a handshake the owner hears of the close through OnProxyOperationFailed, and the base
// class handler is not called.
void CProxySocket::OnClose(int error) {
  if (operation_ == PROXY_OP_NONE) {
    CAsyncSocket::OnClose(error);
    return;
  }
  Fail(handshake_ ? handshake_->ReadFailedError() : PROXY_ERROR_REQUEST_FAILED);
}

void CProxySocket::ReadReplies() {
  std::vector<uint8_t> buffer;
  // handshake_ is tested on each pass because OnProxyListenFinished runs owner code, which may
  // close the socket and so destroy the handshake.
  while (handshake_ && handshake_->Wanted() > 0) {
    buffer.resize(handshake_->Wanted());
    int n = CAsyncSocket::Receive(buffer.data(), static_cast<int>(buffer.size()));
    // The part of the reply read so far stays in the handshake, and the next receive notification
    // goes on from there.
    if (n == SOCKET_ERROR && GetLastError() == EWOULDBLOCK) return;
    if (n <= 0) {
      Fail(handshake_->ReadFailedError());
      return;
    }
    ProxyHandshake::Step step = handshake_->Feed({buffer.data(), static_cast<size_t>(n)});
    // Sent before the next read, since the proxy answers only after it has this message.
    if (!step.send.empty() && !SendWhole(step.send)) {
      Fail(PROXY_ERROR_REQUEST_FAILED);
      return;
    }
    switch (step.event) {
      case ProxyHandshake::Event::kNone:
        break;
      case ProxyHandshake::Event::kFailed:
        Fail(step.error);
        return;
      case ProxyHandshake::Event::kConnected:
        // Cleared before OnSend, or a Send made from there would fail with EWOULDBLOCK. succeeded_
        // is also set first, because CProxyConnectSocket::OnSend tests it.
        ClearOperation();
        succeeded_ = true;
        OnSend(0);
        return;
      case ProxyHandshake::Event::kListenFinished: {
        uint32_t address = step.address;
        uint16_t proxyPort = 0;
        // An address of 0 means the proxy's own.
        if (!address && !GetPeerName(address, proxyPort)) {
          Fail(PROXY_ERROR_REQUEST_FAILED);
          return;
        }
        OnProxyListenFinished(address, step.port);
        // Does not return: the loop goes on to read the second reply, which announces the peer.
        break;
      }
      case ProxyHandshake::Event::kAccepted:
        ClearOperation();
        succeeded_ = true;
        OnAccept(0);
        return;
    }
  }
}

// A partial send counts as failure, as no remainder is kept: 10 of 13 bytes taken gives false. So
// does an empty message, which is how the encoders report a refusal.
bool CProxySocket::SendWhole(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  int n = CAsyncSocket::Send(bytes.data(), static_cast<int>(bytes.size()));
  return n == static_cast<int>(bytes.size());
}

void CProxySocket::Fail(ProxyError error) {
  // Saved because Close resets operation_, while the owner must be told which operation failed.
  // Close also destroys the handshake, so callers return right after Fail. proxyError_ survives
  // for the owner to read in the callback.
  int operation = operation_;
  proxyError_ = error;
  // Names the proxy and the reason only: credentials never reach the log.
  KrxLogPrintf("proxy %s:%u (type %d) operation %d failed, error %d", proxyHost_.c_str(),
               static_cast<unsigned>(proxyPort_), static_cast<int>(type_), operation,
               static_cast<int>(error));
  Close();
  OnProxyOperationFailed(operation);
}

CProxyConnectSocket::CProxyConnectSocket() : done_(false, false) {}

void CProxyConnectSocket::OnSend(int error) {
  CProxySocket::OnSend(error);
  // Done once the handshake announced its success; a direct connection is
  // done when the socket first becomes writable.
  bool direct = GetProxyType() == PROXY_NONE && error == 0;
  if (HandshakeSucceeded() || direct) done_.Set();
}

int CProxyConnectSocket::ConnectWithTimeout(const std::string& host, uint16_t port, int proxyType,
                                            const std::string& proxyHost, uint16_t proxyPort,
                                            const char* user, const char* password, int timeoutSeconds,
                                            int /*reserved*/) {
  switch (proxyType) {
    case PROXY_NONE:
      SetProxyType(PROXY_NONE);
      break;
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A:
      SetProxy(proxyType, proxyHost, proxyPort);
      break;
    case PROXY_SOCKS5:
    case PROXY_HTTP:
      if (user)
        SetProxyWithAuth(proxyType, proxyHost, proxyPort, user, password ? password : "");
      else
        SetProxy(proxyType, proxyHost, proxyPort);
      break;
    default:
      return 0;
  }
  if (!Create()) return 0;
  // Cleared before connecting, so a signal left from an earlier call cannot end this wait.
  done_.Reset();
  Connect(host, port);

  // One deadline for the whole handshake: a proxy that keeps a message
  // coming (a byte at a time) must not hold the caller beyond it.
  uint32_t waitMs = timeoutSeconds > 0 ? static_cast<uint32_t>(timeoutSeconds) * 1000u : 0;
  plat::Deadline deadline = plat::Deadline::After(waitMs);
  for (;;) {
    plat::MSG msg;
    // Empties the queue before each wait, since the handlers that set done_ may run from a
    // dispatched message.
    while (plat::PeekMessage(&msg, plat::PM_REMOVE)) {
      if (msg.message == plat::WM_QUIT) {
        Close();
        plat::PostQuitMessage(static_cast<int>(msg.wParam));  // the caller's loop must still end
        return 0;
      }
      plat::DispatchMessage(&msg);
    }
    uint32_t woke = plat::MsgWaitForMultipleObjects({&done_}, deadline.RemainingMs());
    if (woke == plat::WAIT_OBJECT_0) return 1;
    // Passed() is tested too, because a steady flow of messages could keep the wait from ever
    // reporting a time-out. Any other wake-up goes round to dispatch again.
    if (woke == plat::WAIT_TIMEOUT || deadline.Passed()) {
      Close();
      return 0;
    }
  }
}
