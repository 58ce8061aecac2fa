// Socket notifications: what the wait of a window's thread sees on the
// sockets registered with WSAAsyncSelect, posted to the window as messages.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/base/Clock.h"
#include "platform/msg/MessageInternal.h"

namespace plat {

namespace msg_internal {

namespace {

QueuePtr QueueOfSocket(int sock) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().sockets.find(sock);
  if (it == Reg().sockets.end()) return nullptr;
  auto q = Reg().queues.find(it->second);
  return q == Reg().queues.end() ? nullptr : q->second;
}

int PendingSocketError(int sock) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

bool ConnectInProgress(int sock) {
  tcp_info info{};
  socklen_t len = sizeof info;
  return getsockopt(sock, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_SYN_SENT;
}

bool IsConnected(int sock) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

int BytesWaiting(int sock) {
  int n = 0;
  return ioctl(sock, FIONREAD, &n) == 0 ? n : 0;
}

// Changes the watch of a socket. The wait that polls it must see the change:
// a wait of another thread is woken to poll again, while the watching thread
// itself (the usual caller: it receives in its own notification handler)
// is not waiting and builds its next poll from the watch as it now stands,
// so no wake-up is spent on it.
template <class Change>
void ChangeWatch(int sock, Change change) {
  // The calling thread's own watch first: no registry lookup.
  QueuePtr own = CurrentQueue();
  if (own) {
    std::lock_guard lock(own->mutex);
    if (SocketWatch* w = FindWatchLocked(*own, sock)) {
      change(*w);
      return;
    }
  }
  QueuePtr q = QueueOfSocket(sock);
  if (!q) return;
  {
    std::lock_guard lock(q->mutex);
    if (SocketWatch* w = FindWatchLocked(*q, sock)) change(*w);
  }
  if (q != own) q->wake.Set();
}

}  // namespace

SocketWatch* FindWatchLocked(ThreadQueue& q, int sock) {
  for (auto& w : q.sockets)
    if (w.sock == sock) return &w;
  return nullptr;
}

// While an FD_READ awaits its receive the socket is still polled (with no
// events) so that a reset is reported at once; a hang-up then waits for the
// receive, or poll would return at once again and again.
bool PollMaskLocked(const SocketWatch& w, short* mask) {
  if (w.closed) return false;
  if (w.connecting) {
    *mask = POLLOUT;
    return true;
  }
  *mask = w.writeArmed ? POLLOUT : 0;
  if (w.inputPosted) return *mask != 0 || !w.hangUpSeen;
  if (w.events & (FD_READ | FD_ACCEPT)) *mask |= POLLIN;
  if (w.events & FD_CLOSE) *mask |= POLLRDHUP;
  return true;
}

// The notifications come in the order a reader needs them: a connect result,
// a reset, FD_WRITE, FD_READ, and FD_CLOSE only once no data is left to read.
void TranslateSocketLocked(SocketWatch& w, short revents, std::vector<Posted>& out) {
  auto post = [&](long event, int error) {
    Posted p{MSG{w.wnd,
                 w.msg,
                 static_cast<WPARAM>(w.sock),
                 MAKELPARAM(static_cast<uint16_t>(event), static_cast<uint16_t>(error)),
                 GetTickCount(),
                 {}},
             nullptr};
    out.push_back(p);
  };
  auto close = [&](int error) {
    w.closed = true;
    if (w.events & FD_CLOSE) post(FD_CLOSE, error);
  };
  if (w.connecting) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
    int error = PendingSocketError(w.sock);
    w.connecting = false;
    if (w.events & FD_CONNECT) post(FD_CONNECT, error);
    if (error != 0) {
      w.closed = true;
      return;
    }
    w.writeArmed = (w.events & FD_WRITE) != 0;
    return;
  }
  if (revents & POLLERR) {
    int error = PendingSocketError(w.sock);
    close(error != 0 ? error : (w.error != 0 ? w.error : ECONNRESET));
    return;
  }
  if (w.writeArmed && (revents & POLLOUT)) {
    w.writeArmed = false;
    if (w.events & FD_WRITE) post(FD_WRITE, 0);
  }
  if (w.inputPosted) {
    w.hangUpSeen = w.hangUpSeen || (revents & POLLHUP);
    return;
  }
  if (!(revents & (POLLIN | POLLRDHUP | POLLHUP))) return;
  if (w.events & FD_ACCEPT) {
    w.inputPosted = true;
    post(FD_ACCEPT, 0);
    return;
  }
  // Bytes still waiting are asked for only once the peer has hung up: that
  // is the one case where readable can mean "closed" instead of "data".
  bool peerDone = (revents & (POLLRDHUP | POLLHUP)) != 0;
  if (!peerDone || BytesWaiting(w.sock) > 0) {
    if (w.events & FD_READ) {
      w.inputPosted = true;
      post(FD_READ, 0);
    }
    return;
  }
  close(w.error);
}

}  // namespace msg_internal

using namespace msg_internal;

int WSAAsyncSelect(int sock, HWND wnd, UINT msg, long events) {
  auto rec = LookupWindow(wnd);
  if (sock < 0 || !rec) return -1;
  QueuePtr q = QueueOf(rec->thread);
  if (!q) return -1;
  {
    std::lock_guard lock(Reg().mutex);
    std::lock_guard qlock(q->mutex);
    std::erase_if(q->sockets, [&](const SocketWatch& w) { return w.sock == sock; });
    if (events == 0) {
      Reg().sockets.erase(sock);
    } else {
      Reg().sockets[sock] = rec->thread;
      SocketWatch w{sock, wnd, msg, events};
      w.connecting = (events & FD_CONNECT) && ConnectInProgress(sock);
      w.writeArmed = !w.connecting && (events & FD_WRITE) && IsConnected(sock);
      q->sockets.push_back(w);
    }
  }
  q->wake.Set();
  return 0;
}

void NoteSocketWouldBlock(int sock) {
  ChangeWatch(sock, [](SocketWatch& w) { w.writeArmed = true; });
}

void NoteSocketReceived(int sock) {
  ChangeWatch(sock, [](SocketWatch& w) {
    w.inputPosted = false;
    w.hangUpSeen = false;
  });
}

void NoteSocketError(int sock, int error) {
  ChangeWatch(sock, [&](SocketWatch& w) { w.error = error; });
}

void ForgetSocket(int sock) {
  QueuePtr q = QueueOfSocket(sock);
  if (!q) return;
  {
    std::lock_guard lock(Reg().mutex);
    std::lock_guard qlock(q->mutex);
    Reg().sockets.erase(sock);
    std::erase_if(q->sockets, [&](const SocketWatch& w) { return w.sock == sock; });
  }
  q->wake.Set();
}

}  // namespace plat
