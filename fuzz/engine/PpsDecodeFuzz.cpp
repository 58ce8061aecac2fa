// Feeds arbitrary bytes to the pps decoder. Whatever it accepts must survive
// a re-encode and decode with the same pixels (planes keep everything except
// the alpha bytes of a true-colour image without IMGF_ALPHA, so those go raw).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/PpsImage.h"

// Refusals go to the daily log; keep it out of the build folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string home = (std::filesystem::temp_directory_path() / "kvlm-fuzz-pps/").string();
  std::filesystem::create_directories(home);
  setenv("KVLM_HOME", home.c_str(), 0);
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
