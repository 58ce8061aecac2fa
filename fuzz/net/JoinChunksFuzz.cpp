// Chunk records as they arrive from the peer, joined back together.
#include <cstddef>
#include <cstdint>

#include "net/KrxLog.h"
#include "net/MessageChunks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KrxLogInit(nullptr, KRXLOG_CRLF);  // no log files from fuzzing
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CByteStream out;
  int records = JoinMessageChunks(data, size, out, kMaxChunkBytes);
  if (records == 0 && out.GetSize() != 0) __builtin_trap();
  return 0;
}
