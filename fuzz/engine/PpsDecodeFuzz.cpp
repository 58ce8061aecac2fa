// Feeds arbitrary bytes to the pps decoder. Whatever it accepts must survive
// a re-encode and decode with the same pixels (planes keep everything except
// the alpha bytes of a true-colour image without IMGF_ALPHA, so those go raw).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/PpsImage.h"
#include "platform/log/DailyLog.h"

// Refused inputs would each add a daily-log line; fuzzing writes no logs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetLogFilesEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageInfo image;
  if (DecodePps(data, size, image) == 0) return 0;
  const bool planesKeepAll = IsPalettedImage(image) || (image.flags & IMGF_ALPHA);
  std::vector<uint8_t> again = EncodePps(image, image.palette.get(), planesKeepAll ? PPS_SMALLEST : PPS_RAW);
  ImageInfo copy;
  if (again.empty() || DecodePps(again.data(), again.size(), copy) != image.byteSize ||
      std::memcmp(copy.pixels.get(), image.pixels.get(), image.byteSize) != 0)
    std::abort();
  return 0;
}
