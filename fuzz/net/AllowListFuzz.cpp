// The allow-list decoder on any bytes: the first 16 are the key, the rest the
// file. A decoded list holds only entries the decoder promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "net/AllowList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kAllowListKeySize) return 0;
  std::span<const uint8_t, kAllowListKeySize> key(data, kAllowListKeySize);
  std::span<const uint8_t> file(data + kAllowListKeySize, size - kAllowListKeySize);
  std::vector<std::string> list;
  std::string why;
  const AllowListStatus status = DecodeAllowList(file, key, list, &why);
  if (status != AllowListStatus::Ok) {
    if (!list.empty() || why.empty()) std::abort();
    return 0;
  }
  if (list.size() != file.size() / kAllowListRecordSize) std::abort();
  for (const std::string& e : list) {
    if (e.empty() || e.size() >= kAllowListRecordSize) std::abort();
    for (char c : e)
      if (static_cast<uint8_t>(c) <= 0x20 || c == 0x7F) std::abort();
    // Already lower-cased: a second pass changes nothing (capitals that
    // trail a two-byte character stay).
    std::string again = e;
    LowerCaseGbk(again);
    if (again != e) std::abort();
  }
  return 0;
}
