/*
 * Gathers the fragments of the one expected response in order and hands over the buffer at the
 * last one. ExpectResponse starts the wait, TakeFragment fills the buffer and ClearIfExpected lets
 * the caller store the result. completedId_ keeps the finished id once expectedId_ is cleared, so
 * the storing step still recognises it.
 */
#include "net/ResponseReassembler.h"

// The caller must hold lock_; locking it again here would deadlock.
void CResponseReassembler::ExpectLocked(int32_t id) {
  expectedId_ = id;
  lastFragment_ = 0;
  completedId_ = 0;
  buffer_.Resize(0);
}

void CResponseReassembler::ExpectResponse(int32_t id) {
  std::lock_guard guard(lock_);
  ExpectLocked(id);
}

void CResponseReassembler::GetExpectedResponse(int32_t* id, int32_t* lastFragment) const {
  std::lock_guard guard(lock_);
  *id = expectedId_;
  *lastFragment = lastFragment_;
}

FragmentResult CResponseReassembler::TakeFragment(const PacketView& packet, const PacketContext& context,
                                                  CByteStream& completed) {
  const NetPacketHeader& header = packet.header;
  std::lock_guard guard(lock_);
  if (expectedId_ == 0) return FragmentResult::kFault;
  if (header.messageId < expectedId_) return FragmentResult::kIgnored;
  if (header.messageId > expectedId_) {
    ExpectLocked(0);
    return FragmentResult::kFault;
  }
  // With lastFragment_ at 2, fragment 2 is a repeat, 3 is taken and 4 is a gap.
  if (header.fragment < lastFragment_ + 1) return FragmentResult::kIgnored;
  if (header.fragment > lastFragment_ + 1 || !AppendFragment(buffer_, packet, context)) {
    ExpectLocked(0);
    return FragmentResult::kFault;
  }
  ++lastFragment_;
  if (!header.lastFragment) return FragmentResult::kTaken;
  // Swapped, not moved: both buffers keep their storage for the next message.
  completed.Swap(buffer_);
  // Saved first, because ExpectLocked zeroes both ids.
  int32_t id = expectedId_;
  ExpectLocked(0);
  completedId_ = id;
  return FragmentResult::kCompleted;
}

bool CResponseReassembler::ClearIfExpected(int32_t id, const std::function<void()>& store) {
  std::lock_guard guard(lock_);
  if (id == 0 || (id != expectedId_ && id != completedId_)) return false;
  store();
  ExpectLocked(0);
  return true;
}
