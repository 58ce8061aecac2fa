// The connection's receiving side, on the socket thread: its message loop,
// the reads and the frames cut from them, and the delivery of messages,
// responses and events to the owner and the waiting request.
#include <algorithm>

#include "net/KrxLog.h"
#include "net/NetConnection.h"
#include "net/NetPacket.h"
#include "platform/msg/PostedRecords.h"
#include "platform/net/Socket.h"

// Hands reassembled buffers of one peer to the connection's delivery.
class CNetConnection::PeerDelivery final : public PacketDelivery {
 public:
  PeerDelivery(CNetConnection& connection, NetPeer& peer) : connection_(connection), peer_(peer) {}
  int DeliverMessage(const uint8_t* buffer, size_t length) override {
    return connection_.DeliverMessage(buffer, length, peer_);
  }
  int DeliverResponse(const uint8_t* buffer, size_t length) override {
    return connection_.DeliverResponse(buffer, length, peer_);
  }

 private:
  CNetConnection& connection_;
  NetPeer& peer_;
};

void CNetConnection::Run() {
  socketThreadId_ = plat::GetCurrentThreadId();
  plat::HWND wnd = CreateSocketWindow();
  int sock = socket_.load();
  if (!wnd || plat::WSAAsyncSelect(sock, wnd, UM_SOCKET_NOTIFY,
                                   plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE) != 0) {
    if (wnd) plat::DestroyWindow(wnd);
    threadFailed_ = true;
    readyEvent_.Set();
    return;
  }
  readyEvent_.Set();
  plat::MSG msg;
  while (plat::GetMessage(&msg)) {
    if (msg.message == UM_SOCKET_NOTIFY)
      HandleSocketNotify(msg.lParam);
    else
      plat::DispatchMessage(&msg);
  }
  plat::WSAAsyncSelect(sock, wnd, 0, 0);
  plat::DestroyWindow(wnd);
}

void CNetConnection::HandleSocketNotify(plat::LPARAM lParam) {
  if (plat::WSAGETSELECTERROR(lParam) != 0) {
    OnSocketError();
    return;
  }
  switch (plat::WSAGETSELECTEVENT(lParam)) {
    case plat::FD_READ:
      if (!OnSocketRead()) OnSocketError();
      break;
    case plat::FD_WRITE:
      OnSocketWrite();
      break;
    case plat::FD_CLOSE:
      OnSocketClose();
      break;
    default:
      break;
  }
}

int CNetConnection::OnSocketWrite() {
  writableEvent_.Set();
  return 1;
}

int CNetConnection::OnSocketRead() {
  ++readNotifications_;
  std::vector<PeerPtr> touched;
  bytesReceived_ += static_cast<int64_t>(DrainSocket(touched));
  int result = 1;
  for (const PeerPtr& peer : touched) {
    if (broken_) {
      peer->receiver.Cutter().Clear();
      continue;
    }
    if (readNotifications_ == 1 && SignalFirstData(*peer)) {
      peer->receiver.Cutter().Clear();
      continue;
    }
    if (!CutFrames(*peer)) result = 0;
  }
  return result;
}

int CNetConnection::CutFrames(NetPeer& peer) {
  PeerDelivery delivery(*this, peer);
  PacketContext context{static_cast<uint32_t>(socket_.load()), connectionId_.load()};
  int result = 1;
  for (;;) {
    bool refused = false;
    int cut = peer.receiver.Cutter().CutFrames([&](const uint8_t* frame, int32_t length) {
      if (ValidatePacket(frame, length) && peer.receiver.HandlePacket(frame, length, context, delivery))
        return 1;
      refused = true;
      return 0;
    });
    if (cut) return result;
    if (!refused) {
      // A length word outside the frame bounds: nothing after it can be
      // found again, so the stream is given up instead of faulting on every
      // read that follows.
      BreakConnection();
      return 1;
    }
    // A refused frame is a fault reported once for this read; the frames
    // behind it are still handled now rather than left waiting.
    result = 0;
  }
}

size_t CNetConnection::DrainSocket(std::vector<PeerPtr>& touched) {
  // One notification reads at most this much before its frames are cut, so a
  // peer that never stops sending cannot grow the receive buffer without
  // bound; data still waiting brings FD_READ again.
  constexpr size_t kMaxDrainBytes = 1 << 20;
  const size_t readSize = GetReadSize();
  // The peers change only while the socket thread is not running.
  PeerPtr peer = FindPeer("", 0);
  if (!peer) peer = GetFirstPeer();
  std::vector<uint8_t> discard;
  size_t total = 0;
  while (total < kMaxDrainBytes) {
    int error = 0;
    // The bytes are received straight into the peer's receive buffer.
    uint8_t* at = nullptr;
    if (peer) {
      at = peer->receiver.Cutter().PrepareAppend(readSize);
    } else {
      discard.resize(readSize);
      at = discard.data();
    }
    long n = RecvBytes(at, readSize, &error);
    const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
    if (peer) {
      peer->receiver.Cutter().CommitAppend(got);
      // Bytes a derived class takes do not stay in the receive buffer.
      if (got && OnRawData(*peer, at, got)) peer->receiver.Cutter().CommitAppend(0);
      if (got && std::find(touched.begin(), touched.end(), peer) == touched.end()) touched.push_back(peer);
    }
    total += got;
    // A short read emptied the socket: asking again would only meet
    // EWOULDBLOCK. Bytes that arrive later bring FD_READ again.
    if (got < readSize) break;
  }
  return total;
}

long CNetConnection::RecvBytes(void* buffer, size_t size, int* error) {
  return plat::ReceiveSome(socket_.load(), buffer, size, error);
}

int CNetConnection::DeliverResponse(const uint8_t* buffer, size_t length, NetPeer& peer) {
  CodecParams codec = GetCodecParams();
  std::unique_ptr<NetMessageInfo> info;
  NetMessagePtr message;
  if (!DecodeNetMessage(buffer, length, info, message, codec, maxChunk_)) return 0;
  int32_t id = info->messageId;
  // Stored under the reassembly lock, so that a request that registers a
  // newer id afterwards never finds this response taken for its own; then
  // signalled once that lock is let go, since the woken requester takes it
  // for its next request at once. A set that reaches a newer request is
  // harmless: its wait finds no response under its id and waits again.
  bool stored = peer.receiver.Responses().ClearIfExpected(id, [&] {
    std::lock_guard lock(peer.responseLock);
    peer.storedResponse = std::move(message);
    peer.storedResponseId = id;
  });
  if (stored) peer.event.Set();
  return 1;
}

int CNetConnection::DeliverMessage(const uint8_t* buffer, size_t length, NetPeer& /*peer*/) {
  CodecParams codec = GetCodecParams();
  std::unique_ptr<NetMessageInfo> info;
  NetMessagePtr message;
  if (!DecodeNetMessage(buffer, length, info, message, codec, maxChunk_)) return 0;
  PostToOwner(std::move(info), std::move(message));
  return 1;
}

int CNetConnection::OnSocketClose() {
  if (!broken_) PostEvent(NET_EVENT_CLOSED);
  return 1;
}

int CNetConnection::OnSocketError() {
  if (!broken_) PostEvent(NET_EVENT_ERROR);
  return 1;
}

void CNetConnection::PostEvent(int32_t code) {
  if (!ownerWnd_ && !ownerThread_) return;
  auto info = std::make_unique<NetMessageInfo>();
  info->socket = static_cast<uint32_t>(socket_.load());
  info->connectionId = connectionId_.load();
  NetMessagePtr message(new NetMessage);
  message->header.code = code;
  PostToOwner(std::move(info), std::move(message));
}

namespace {

NetMessagePtr CopyMessage(const NetMessage& source) {
  NetMessagePtr copy(new NetMessage);
  CopyNetMessage(copy.get(), &source);
  return copy;
}

}  // namespace

void CNetConnection::PostToOwner(std::unique_ptr<NetMessageInfo> info, NetMessagePtr message) {
  // Records whose post fails are freed here by their unique_ptrs.
  if (ownerWnd_ && ownerThread_) {
    // Each receiver frees what it receives, so each gets its own copy.
    auto infoCopy = std::make_unique<NetMessageInfo>(*info);
    NetMessagePtr messageCopy = CopyMessage(*message);
    if (!plat::PostThreadMessageWithRecords(ownerThread_, UM_NET_EVENT, infoCopy, messageCopy))
      NotePostFailed();
  }
  bool posted = true;
  if (ownerWnd_)
    posted = plat::PostMessageWithRecords(ownerWnd_, UM_NET_EVENT, info, message);
  else if (ownerThread_)
    posted = plat::PostThreadMessageWithRecords(ownerThread_, UM_NET_EVENT, info, message);
  if (!posted) NotePostFailed();
}

void CNetConnection::NotePostFailed() {
  // A receiver that is still there refused the post: its queue is full (it
  // has not taken its messages for a while). The event is lost, its records
  // freed; the log says so once per opening, not once per event.
  bool ownerThere = ownerWnd_ ? plat::IsWindow(ownerWnd_) : plat::HasThreadQueue(ownerThread_);
  if (!ownerThere || overflowReported_) return;
  overflowReported_ = true;
  KrxLogPrintf("connection %d: the owner's message queue is full; network events are dropped",
               connectionId_.load());
}
