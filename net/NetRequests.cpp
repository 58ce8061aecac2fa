// The connection's requests: a message sent and, when a response is
// expected, the wait for it.
#include "net/NetConnection.h"
#include "platform/msg/Deadline.h"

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
