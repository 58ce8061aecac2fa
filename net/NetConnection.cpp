// The connection's lifecycle (opening, the socket thread's start, closing),
// its sending side and its peers.
#include "net/NetConnection.h"

#include <cerrno>

#include "net/SocketUtils.h"
#include "platform/base/Bytes.h"
#include "platform/net/Socket.h"

namespace {

std::atomic<int> g_connectionCounter{0};

}  // namespace

CNetConnection::CNetConnection(const uint8_t* key, int keyBits, uint32_t cipherFlags,
                               uint32_t compressionFlags, int alwaysCrc, int maxChunk)
    : alwaysCrc_(alwaysCrc), maxChunk_(maxChunk) {
  SetCodecParams(key, keyBits, cipherFlags, compressionFlags);
}

CNetConnection::~CNetConnection() {
  Close();
}

int CNetConnection::SetCodecParams(const uint8_t* key, int keyBits, uint32_t cipherFlags,
                                   uint32_t compressionFlags) {
  CodecParams codec(key, keyBits, cipherFlags, compressionFlags);
  std::lock_guard lock(codecLock_);
  codec_ = codec;
  return 1;
}

CodecParams CNetConnection::GetCodecParams() {
  std::lock_guard lock(codecLock_);
  return codec_;
}

int CNetConnection::IsConnected() const {
  return IsSocketConnected(socket_.load());
}

int CNetConnection::Connect(const char* host, int port, int timeoutSeconds, plat::HWND ownerWnd,
                            plat::DWORD ownerThread, int handshakeMode, const void* greeting,
                            int greetingLength, int firstDataWaitMs) {
  int sock = CreateSocket();
  if (sock < 0) return 0;
  return Open(sock, OpenParams{ownerWnd, ownerThread, handshakeMode, greeting, greetingLength,
                               firstDataWaitMs, host, port, timeoutSeconds, 0});
}

int CNetConnection::Attach(int sock, plat::HWND ownerWnd, plat::DWORD ownerThread, int handshakeMode,
                           const void* greeting, int greetingLength, int firstDataWaitMs, const char* host,
                           int port, int timeoutSeconds) {
  if (sock < 0) return 0;
  return Open(sock, OpenParams{ownerWnd, ownerThread, handshakeMode, greeting, greetingLength,
                               firstDataWaitMs, host, port, timeoutSeconds, 1});
}

int CNetConnection::CreateSocket() {
  return plat::CreateTcpSocket();
}

int CNetConnection::ConnectSocket(const char* host, int port, int timeoutSeconds, int skipConnect) {
  int sock = socket_.load();
  if (skipConnect) return plat::SetNonBlocking(sock) ? 1 : 0;
  plat::Ipv4Endpoint address;
  if (!ResolveAddress(host, port, &address)) return 0;
  uint32_t timeoutMs = timeoutSeconds > 0 ? static_cast<uint32_t>(timeoutSeconds) * 1000u : 0;
  return plat::ConnectWithin(sock, address, timeoutMs) == 0 ? 1 : 0;
}

int CNetConnection::Open(int sock, const OpenParams& params) {
  std::lock_guard lifecycle(lifecycleLock_);
  CloseLocked();
  ownerWnd_ = params.ownerWnd;
  ownerThread_ = params.ownerThread;
  handshakeMode_ = params.handshakeMode;
  stopEvent_.Reset();
  writableEvent_.Reset();
  readyEvent_.Reset();
  threadFailed_ = false;
  broken_ = false;
  overflowReported_ = false;
  socket_ = sock;
  connectionId_ = g_connectionCounter.fetch_add(1) + 1;

  if (!ConnectSocket(params.host, params.port, params.timeoutSeconds, params.skipConnect) ||
      !CreatePeer(params.host, params.port)) {
    CloseLocked();
    return 0;
  }
  // The socket thread starts before the greeting goes out so that a send
  // that meets a full buffer gets its FD_WRITE; the peer sees the same bytes.
  socketThread_ = std::thread([this] { Run(); });
  if (!WaitThreadReady() ||
      (params.handshakeMode == HANDSHAKE_GREETING && !SendRaw(params.greeting, params.greetingLength))) {
    CloseLocked();
    return 0;
  }
  if (params.handshakeMode == HANDSHAKE_WAIT_PEER)
    return WaitFirstData(params.firstDataWaitMs, params.host, params.port);
  return 1;
}

void CNetConnection::Close() {
  std::lock_guard lifecycle(lifecycleLock_);
  CloseLocked();
}

void CNetConnection::CloseLocked() {
  connected_ = false;
  stopEvent_.Set();
  MarkPeersClosing();
  if (socketThread_.joinable()) {
    // Straight to the socket thread's queue: a post to a window that is not
    // (or no longer) there would go to the caller's own queue and end its
    // message loop instead. A thread that never got its window has ended.
    plat::PostThreadMessage(socketThreadId_.load(), plat::WM_QUIT, 0, 0);
    socketThread_.join();
  }
  {
    // Requests wake at once on the stop event; none starts on a closing peer.
    std::unique_lock lock(requestsLock_);
    requestsIdle_.wait(lock, [&] { return runningRequests_ == 0; });
  }
  plat::CloseSocket(socket_.exchange(-1));
  connectionId_ = 0;
  bytesReceived_ = 0;
  readNotifications_ = 0;
  RemoveAllPeers();
}

int CNetConnection::WaitThreadReady() {
  // The thread sets the ready event once its window and notifications are in
  // place, or at once when it could not set them up.
  if (plat::WaitForMultipleObjects({&readyEvent_, &stopEvent_}, 5000) != plat::WAIT_OBJECT_0) return 0;
  return threadFailed_ ? 0 : 1;
}

plat::HWND CNetConnection::CreateSocketWindow() {
  RegisterSocketWindowClass();
  return plat::CreateWindowEx(kSocketWindowClass);
}

long CNetConnection::SendBytes(const void* data, size_t size, int* error) {
  return plat::SendSome(socket_.load(), data, size, error);
}

size_t CNetConnection::SendAll(const uint8_t* data, size_t size) {
  return SendAllPieces(data, size, nullptr, 0);
}

size_t CNetConnection::SendAllPieces(const uint8_t* first, size_t firstSize, const uint8_t* second,
                                     size_t secondSize) {
  const size_t size = firstSize + secondSize;
  size_t sent = 0;
  while (sent < size) {
    int error = 0;
    long n;
    if (sent < firstSize && secondSize)
      n = plat::SendSomeGathered(socket_.load(), first + sent, firstSize - sent, second, secondSize, &error);
    else if (sent < firstSize)
      n = SendBytes(first + sent, firstSize - sent, &error);
    else
      n = SendBytes(second + (sent - firstSize), size - sent, &error);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && error == EINTR) continue;
    // A full buffer: wait for FD_WRITE, at most a second, unless closing.
    if (n < 0 && error == EWOULDBLOCK &&
        plat::WaitForMultipleObjects({&stopEvent_, &writableEvent_}, 1000) == plat::WAIT_OBJECT_0 + 1)
      continue;
    break;
  }
  return sent;
}

int CNetConnection::SendRaw(const void* data, int length) {
  if (length < 0 || (length > 0 && !data) || socket_.load() < 0 || !IsConnected()) return 0;
  CByteStream buffer;
  uint8_t word[4];
  plat::PutU32(word, 0, static_cast<uint32_t>(length));
  buffer.Append(word, sizeof word);
  if (length > 0) buffer.Append(data, static_cast<size_t>(length));
  return SendPacket(buffer);
}

int CNetConnection::SendChunks(const CByteStream& records, int32_t messageId, int responseExpected,
                               int crcFlag, NetPeer& peer) {
  // Once the socket was seen connected it is taken as such for the rest of
  // the opening: a peer that went away since is reported by the send itself,
  // so no system call asks again for every message.
  if (socket_.load() < 0) return 0;
  if (!connected_) {
    if (!IsConnected()) return 0;
    connected_ = true;
  }
  return peer.writer.SendFragmentPieces(
      records.GetData(), records.GetSize(), messageId, responseExpected, crcFlag == 1 || alwaysCrc_ != 0,
      [&](const uint8_t* head, size_t headSize, const uint8_t* chunk, size_t chunkSize) {
        return SendFrame(head, headSize, chunk, chunkSize) == 1;
      });
}

int CNetConnection::SendPacket(const CByteStream& frame) {
  return SendFrame(frame.GetData(), frame.GetSize(), nullptr, 0);
}

int CNetConnection::SendFrame(const uint8_t* head, size_t headSize, const uint8_t* chunk, size_t chunkSize) {
  std::lock_guard lock(sendLock_);
  if (broken_) return 0;
  size_t sent = SendAllPieces(head, headSize, chunk, chunkSize);
  if (sent == headSize + chunkSize) return 1;
  // Part of the frame is out: the peer would misread every later frame.
  if (sent > 0) BreakConnection();
  return 0;
}

void CNetConnection::BreakConnection() {
  if (broken_.exchange(true)) return;
  MarkPeersClosing();
  stopEvent_.Set();  // a waiting request can no longer be answered
  PostEvent(NET_EVENT_ERROR);
}

int CNetConnection::WaitFirstData(int ms, const char* host, int port) {
  PeerPtr peer = FindPeer(host, port);
  if (!peer) return 0;
  uint32_t wait = ms < 0 ? 0 : static_cast<uint32_t>(ms);
  bool set = plat::WaitForMultipleObjects({&peer->event, &stopEvent_}, wait) == plat::WAIT_OBJECT_0;
  peer->event.Reset();
  return set ? 1 : 0;
}

int CNetConnection::SignalFirstData(NetPeer& peer) {
  if (handshakeMode_ != HANDSHAKE_WAIT_PEER) return 0;
  peer.event.Set();
  return 1;
}

int CNetConnection::CreatePeer(const char* host, int port) {
  auto peer = std::make_shared<NetPeer>();
  if (!peer->event.Valid()) return 0;
  SetPeer(host, port, std::move(peer));
  return 1;
}

void CNetConnection::SetPeer(const char* host, int port, PeerPtr peer) {
  plat::CriticalSectionLock lock(peerLock_);
  peers_[FormatPeerKey(host, port)] = std::move(peer);
}

CNetConnection::PeerPtr CNetConnection::FindPeer(const char* host, int port) {
  plat::CriticalSectionLock lock(peerLock_);
  auto it = peers_.find(FormatPeerKey(host, port));
  return it == peers_.end() ? nullptr : it->second;
}

CNetConnection::PeerPtr CNetConnection::GetFirstPeer() {
  plat::CriticalSectionLock lock(peerLock_);
  return peers_.empty() ? nullptr : peers_.begin()->second;
}

void CNetConnection::MarkPeersClosing() {
  plat::CriticalSectionLock lock(peerLock_);
  for (auto& [key, peer] : peers_) ++peer->closing;
}

void CNetConnection::RemoveAllPeers() {
  plat::CriticalSectionLock lock(peerLock_);
  peers_.clear();
}
