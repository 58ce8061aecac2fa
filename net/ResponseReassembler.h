// The response expectation of a peer and the reassembly of the response.
// The requesting thread sets the expectation while the socket thread fills
// it, so both sides work under one lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "net/ByteStream.h"
#include "net/MessageReassembler.h"

class CResponseReassembler {
 public:
  // Expects the response to message `id` (0: none), empties the buffer and
  // sets the last fragment to 0.
  void ExpectResponse(int32_t id);
  void GetExpectedResponse(int32_t* id, int32_t* lastFragment) const;

  // Takes a response frame. Checking it against the expectation and
  // appending it happen in one lock section, so an expectation registered
  // meanwhile never receives a fragment of an older response. Nothing
  // expected, or a newer id than expected, is a fault (a newer id also clears
  // the expectation); an older id is ignored (an abandoned request's late
  // answer), as is a repeated fragment; a gap clears the expectation and is a
  // fault. On kCompleted `completed` holds the whole buffer and the
  // expectation has ended, whether or not the buffer decodes: a later
  // fragment of that response continues nothing and is a fault, so no
  // response can be made of late fragments alone.
  FragmentResult TakeFragment(const PacketView& packet, const PacketContext& context, CByteStream& completed);

  // While `id` is still the expected response, or the one that has just
  // completed and no newer request has replaced: runs `store` and clears the
  // expectation, under the lock, and returns true. A response that a newer
  // request has replaced meanwhile is left alone: false. `store` may take the
  // lock of the stored response; no one may hold that lock while calling in
  // here, so the two are always taken in this order.
  bool ClearIfExpected(int32_t id, const std::function<void()>& store);

 private:
  void ExpectLocked(int32_t id);

  mutable std::mutex lock_;
  int32_t expectedId_ = 0;
  int32_t lastFragment_ = 0;
  // The response that completed last, until it is stored or a newer
  // expectation replaces it.
  int32_t completedId_ = 0;
  CByteStream buffer_;
};
