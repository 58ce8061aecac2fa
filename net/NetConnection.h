// The connection to one peer over TCP: opens or adopts a socket, sends the
// greeting, runs one socket thread per opening that owns a hidden window and
// receives the socket's notifications, cuts the received bytes into frames,
// delivers messages to the owner and responses to the waiting request, sends
// framed messages, and closes everything again.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/ByteStream.h"
#include "net/NetMessage.h"
#include "net/NetPeer.h"
#include "platform/msg/CriticalSection.h"
#include "platform/msg/Event.h"
#include "platform/msg/Message.h"

// Posted to the owner with a NetMessageInfo* (wParam) and a NetMessage*
// (lParam) that the receiver frees (FreeNetMessageData, then both records).
inline constexpr plat::UINT UM_NET_EVENT = plat::WM_USER + 1001;
inline constexpr plat::UINT UM_SOCKET_NOTIFY = 0x2B11;

// The client sends [u32 length][greeting] before any frame.
inline constexpr int HANDSHAKE_GREETING = 0;
// The peer speaks first; its first data is consumed by the handshake.
inline constexpr int HANDSHAKE_WAIT_PEER = 1;

class CNetConnection {
 public:
  // The key is copied; it is never logged.
  CNetConnection(const uint8_t* key, int keyBits, uint32_t cipherFlags, uint32_t compressionFlags,
                 int alwaysCrc, int maxChunk);
  // Closes the connection first if it is open.
  virtual ~CNetConnection();
  CNetConnection(const CNetConnection&) = delete;
  CNetConnection& operator=(const CNetConnection&) = delete;

  // Creates a socket and opens it: a connect that gives up after
  // `timeoutSeconds`. Nonzero on success.
  virtual int Connect(const char* host, int port, int timeoutSeconds, plat::HWND ownerWnd,
                      plat::DWORD ownerThread, int handshakeMode, const void* greeting, int greetingLength,
                      int firstDataWaitMs);
  // Opens an already connected socket, which from then on belongs to the
  // connection (closed by it, on failure too).
  virtual int Attach(int sock, plat::HWND ownerWnd, plat::DWORD ownerThread, int handshakeMode,
                     const void* greeting, int greetingLength, int firstDataWaitMs, const char* host,
                     int port, int timeoutSeconds);
  // Ends a waiting request at once (it reports a time-out), stops the socket
  // thread and waits for it and for running requests, then closes the socket
  // and frees the peers. Harmless when not open. Not for the socket thread.
  virtual void Close();

  // Sends `request` and, when options.responseExpected is set, waits up to
  // `timeoutMs` for its response, which is copied into `response` (the
  // caller frees its data). Zero cipher or compression flags take the
  // connection's own. 1 on success; 0 with *timedOut 1 when the wait ended
  // without a response (time-out or Close).
  virtual int SendRequest(const NetMessageInfo& options, const NetMessage& request, NetMessage* response,
                          int* timedOut, uint32_t timeoutMs, uint32_t cipherFlags, uint32_t compressionFlags,
                          int crcFlag, const char* host = nullptr, int port = 0);

  virtual int GetSocket() const { return socket_.load(); }
  virtual int GetConnectionId() const { return connectionId_.load(); }
  virtual int SetConnectionId(int id) { return connectionId_.exchange(id); }
  virtual int IsConnected() const;
  // Codec parameters for later messages (the key is copied). Returns 1.
  virtual int SetCodecParams(const uint8_t* key, int keyBits, uint32_t cipherFlags,
                             uint32_t compressionFlags);

  // What an opening takes besides the socket (see Connect and Attach).
  struct OpenParams {
    plat::HWND ownerWnd = nullptr;
    plat::DWORD ownerThread = 0;
    int handshakeMode = HANDSHAKE_GREETING;
    const void* greeting = nullptr;
    int greetingLength = 0;
    int firstDataWaitMs = 0;
    const char* host = nullptr;
    int port = 0;
    int timeoutSeconds = 0;
    int skipConnect = 0;  // the socket is connected already
  };

 protected:
  using PeerPtr = std::shared_ptr<NetPeer>;

  // The common opening sequence of Connect and Attach; the socket belongs to
  // the connection from here on, on failure too.
  virtual int Open(int sock, const OpenParams& params);
  virtual void MarkPeersClosing();
  virtual void RemoveAllPeers();
  virtual int CreatePeer(const char* host, int port);
  virtual PeerPtr FindPeer(const char* host, int port);
  virtual PeerPtr GetFirstPeer();
  virtual void SetPeer(const char* host, int port, PeerPtr peer);
  virtual int CreateSocket();
  virtual int ConnectSocket(const char* host, int port, int timeoutSeconds, int skipConnect);
  virtual plat::HWND CreateSocketWindow();
  virtual int WaitThreadReady();
  virtual void Run();

  virtual int DeliverMessage(const uint8_t* buffer, size_t length, NetPeer& peer);
  virtual int DeliverResponse(const uint8_t* buffer, size_t length, NetPeer& peer);
  virtual int OnSocketError();
  virtual int OnSocketClose();
  virtual int OnSocketRead();
  virtual int OnSocketWrite();

  virtual int SendChunks(const CByteStream& records, int32_t messageId, int responseExpected, int crcFlag,
                         NetPeer& peer);
  virtual int SendPacket(const CByteStream& frame);
  virtual int SendRaw(const void* data, int length);
  virtual long RecvBytes(void* buffer, size_t size, int* error);
  virtual long SendBytes(const void* data, size_t size, int* error);
  virtual size_t DrainSocket(std::vector<PeerPtr>& touched);
  virtual size_t SendAll(const uint8_t* data, size_t size);
  virtual size_t GetReadSize() const { return 4096; }
  // Received bytes offered first to a derived class; nonzero = consumed.
  virtual int OnRawData(NetPeer& /*peer*/, const uint8_t* /*data*/, size_t /*length*/) { return 0; }
  virtual int WaitFirstData(int ms, const char* host, int port);
  virtual int SignalFirstData(NetPeer& peer);

 private:
  class PeerDelivery;
  class RunningRequest;

  void CloseLocked();
  // One frame as its head and its chunk (none for a frame in one piece),
  // whole or not at all as far as the peer can tell; 1 when it all went out.
  int SendFrame(const uint8_t* head, size_t headSize, const uint8_t* chunk, size_t chunkSize);
  // Sends both pieces as one run of bytes, waiting out full buffers; the
  // number of bytes sent.
  size_t SendAllPieces(const uint8_t* first, size_t firstSize, const uint8_t* second, size_t secondSize);
  CodecParams GetCodecParams();
  void HandleSocketNotify(plat::LPARAM lParam);
  int CutFrames(NetPeer& peer);
  // The stream can no longer be trusted (a partial frame went out, or a
  // length word made the received bytes unreadable): no further sends, a
  // waiting request ends, one error event, and nothing more read from the
  // peer. The owner closes the connection.
  void BreakConnection();
  void PostEvent(int32_t code);
  void PostToOwner(std::unique_ptr<NetMessageInfo> info, NetMessagePtr message);
  void NotePostFailed();
  int WaitForResponse(NetPeer& peer, int32_t id, uint32_t timeoutMs, NetMessage* response, int* timedOut);

  std::atomic<int> socket_{-1};
  // Set once a send of this opening found the socket connected; cleared when
  // it closes.
  std::atomic<bool> connected_{false};
  std::atomic<int> connectionId_{0};
  const int alwaysCrc_;
  const int maxChunk_;
  std::mutex codecLock_;
  CodecParams codec_;
  int handshakeMode_ = HANDSHAKE_GREETING;
  plat::HWND ownerWnd_ = nullptr;
  plat::DWORD ownerThread_ = 0;

  std::mutex lifecycleLock_;  // Open and Close
  std::thread socketThread_;
  std::atomic<plat::DWORD> socketThreadId_{0};
  std::atomic<bool> threadFailed_{false};
  plat::Event stopEvent_{true, false};
  plat::Event writableEvent_{false, false};
  plat::Event readyEvent_{true, false};

  std::atomic<bool> broken_{false};
  bool overflowReported_ = false;  // socket thread only, reset by Open
  std::mutex sendLock_;            // one frame at a time on the wire
  int64_t bytesReceived_ = 0;
  int32_t readNotifications_ = 0;

  plat::CriticalSection peerLock_;
  std::map<std::string, PeerPtr> peers_;

  std::mutex requestsLock_;
  std::condition_variable requestsIdle_;
  int runningRequests_ = 0;
};
