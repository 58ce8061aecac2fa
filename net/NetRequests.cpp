// The connection's requests and its notifications to the owner.
#include "net/NetConnection.h"
#include "platform/msg/Deadline.h"
#include "platform/msg/PostedRecords.h"

// Counts a SendRequest in progress, so that Close waits for it to leave
// before freeing what it uses.
class CNetConnection::RunningRequest {
 public:
  explicit RunningRequest(CNetConnection& c) : c_(c) {
    std::lock_guard lock(c_.requestsLock_);
    ++c_.runningRequests_;
  }
  ~RunningRequest() {
    std::lock_guard lock(c_.requestsLock_);
    if (--c_.runningRequests_ == 0) c_.requestsIdle_.notify_all();
  }
  RunningRequest(const RunningRequest&) = delete;
  RunningRequest& operator=(const RunningRequest&) = delete;

 private:
  CNetConnection& c_;
};

int CNetConnection::SendRequest(const NetMessageInfo& options, const NetMessage& request,
                                NetMessage* response, int* timedOut, uint32_t timeoutMs, uint32_t cipherFlags,
                                uint32_t compressionFlags, int crcFlag, const char* host, int port) {
  RunningRequest running(*this);
  PeerPtr peer = host ? FindPeer(host, port) : nullptr;
  if (!peer) peer = GetFirstPeer();
  if (!peer || peer->closing.load() >= 1) return 0;
  if (timedOut) *timedOut = 0;

  CodecParams codec = GetCodecParams();
  if (cipherFlags) codec.cipherFlags = cipherFlags;
  if (compressionFlags) codec.compressionFlags = compressionFlags;
  CByteStream records;
  if (!EncodeNetMessage(request, codec, maxChunk_, records)) return 0;

  // Register the expectation, then reset the event, then send: a late answer
  // to an earlier request can then neither take this request's place nor
  // leave the event set for it.
  int32_t id = peer->writer.NextMessageId();
  bool expectResponse = options.responseExpected != 0;
  if (expectResponse) {
    peer->receiver.Responses().ExpectResponse(id);
    peer->event.Reset();
  }
  if (!SendChunks(records, id, options.responseExpected, crcFlag, *peer)) return 0;
  if (!expectResponse) return 1;
  return WaitForResponse(*peer, id, timeoutMs, response, timedOut);
}

int CNetConnection::WaitForResponse(NetPeer& peer, int32_t id, uint32_t timeoutMs, NetMessage* response,
                                    int* timedOut) {
  plat::Deadline deadline = plat::Deadline::After(timeoutMs);
  for (;;) {
    if (plat::WaitForMultipleObjects({&stopEvent_, &peer.event}, deadline.RemainingMs()) !=
        plat::WAIT_OBJECT_0 + 1)
      break;
    std::lock_guard lock(peer.responseLock);
    if (peer.storedResponse && peer.storedResponseId == id) {
      if (response) {
        *response = *peer.storedResponse;
        peer.storedResponse->data = nullptr;  // the data block moves to the caller
      }
      peer.storedResponse.reset();
      peer.storedResponseId = 0;
      return 1;
    }
    peer.event.Reset();
  }
  if (timedOut) *timedOut = 1;
  return 0;
}

int CNetConnection::DeliverResponse(const uint8_t* buffer, size_t length, NetPeer& peer) {
  CodecParams codec = GetCodecParams();
  std::unique_ptr<NetMessageInfo> info;
  NetMessagePtr message;
  if (!DecodeNetMessage(buffer, length, info, message, codec, maxChunk_)) return 0;
  int32_t id = info->messageId;
  // Stored and signalled under the reassembly lock, so that a request that
  // registers a newer id afterwards resets the event after this set.
  peer.receiver.Responses().ClearIfExpected(id, [&] {
    {
      std::lock_guard lock(peer.responseLock);
      peer.storedResponse = std::move(message);
      peer.storedResponseId = id;
    }
    peer.event.Set();
  });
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
    plat::PostThreadMessageWithRecords(ownerThread_, UM_NET_EVENT, infoCopy, messageCopy);
  }
  if (ownerWnd_)
    plat::PostMessageWithRecords(ownerWnd_, UM_NET_EVENT, info, message);
  else if (ownerThread_)
    plat::PostThreadMessageWithRecords(ownerThread_, UM_NET_EVENT, info, message);
}
