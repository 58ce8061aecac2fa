/*
 * Maps the face names the program asks for to ordered lists of font families. A name is first
 * classified by exact byte comparison, and the resulting family then selects both the chain and
 * the last-resort pattern. The tables are constants with static storage, so the returned spans and
 * pointers stay valid.
 */
#include "platform/gdi/FaceAliases.h"

#include <iterator>

namespace plat {

namespace {

constexpr const char* kSongChain[] = {"AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC",
                                      "WenQuanYi Zen Hei"};
constexpr const char* kHeiChain[] = {"WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
                                     "AR PL UMing CN"};
constexpr const char* kYuanChain[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "WenQuanYi Zen Hei",
                                      "AR PL UMing CN"};

}  // namespace

FaceFamily ClassifyFace(std::string_view gbkFace) {
  // The literals are GBK bytes in the program's build, as the names arrive.
  if (gbkFace == "黑体") return FaceFamily::kHei;
  if (gbkFace == "幼圆") return FaceFamily::kYuan;
  return FaceFamily::kSong;
}

std::span<const char* const> FaceChain(FaceFamily family) {
  switch (family) {
    case FaceFamily::kHei:
      return kHeiChain;
    case FaceFamily::kYuan:
      return kYuanChain;
    case FaceFamily::kSong:
      // The shared return below also covers a value outside the enumerators.
      break;
  }
  return kSongChain;
}

const char* FaceFallbackPattern(FaceFamily family) {
  return family == FaceFamily::kSong ? "serif:lang=zh-cn" : "sans-serif:lang=zh-cn";
}

}  // namespace plat
