// The state a connection keeps per peer: the frame layer's sending counters
// and receiving side, the stored response of the request that waits, and the
// event that wakes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "net/FrameWriter.h"
#include "net/NetMessage.h"
#include "net/PacketReceiver.h"
#include "platform/msg/Event.h"

struct NetPeer {
  // 1 or more: the connection is closing or broken; no new send starts.
  std::atomic<int32_t> closing{0};
  // Manual reset: wakes a waiting request, or the first-data wait.
  plat::Event event{true, false};
  // The response that arrived for storedResponseId, guarded by responseLock.
  std::mutex responseLock;
  NetMessagePtr storedResponse;
  int32_t storedResponseId = 0;
  CPacketReceiver receiver;
  CFrameWriter writer;
};

// "host:port", the host cut to 31 characters; a null host counts as empty.
std::string FormatPeerKey(const char* host, int port);
