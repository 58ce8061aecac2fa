// Shared by the skin's tests: the inventory, a resource module loaded with
// the skin's packages the way the program loads them, and readers of the
// file forms the skin holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/PpsImage.h"
#include "engine/core/resources/ResourceModule.h"
#include "platform/base/Bytes.h"
#include "platform/fs/Paths.h"
#include "tools/skin-gen/Inventory.h"

namespace skintest {

inline const std::vector<SkinItem>& Inventory() {
  static std::vector<SkinItem> items = [] {
    std::vector<SkinItem> loaded;
    std::string error;
    EXPECT_TRUE(LoadInventory(SKIN_INVENTORY, loaded, error)) << error;
    return loaded;
  }();
  return items;
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// By the program's (GBK) name; null when the inventory lacks it.
inline const SkinItem* FindItem(const std::string& gbk) {
  for (const SkinItem& item : Inventory())
    if (item.titleGbk == gbk) return &item;
  return nullptr;
}

// The packages as the program's main scene names them, in its loading order.
inline const std::vector<std::string>& ProgramPackages() {
  static const std::vector<std::string> paths = {
      "skins\\frame.pwr",       "skins\\common.pwr",       "skins\\cardmaster.pwr", "skins\\聊天框资源包.pwr",
      "skins\\pwface_dudu.pwr", "skins\\pwfaces_dudu.pwr", "skins\\replay.pwr"};
  return paths;
}

// The program folder pointed at a skin folder, and every package loaded.
class LoadedSkin {
 public:
  explicit LoadedSkin(const std::string& dir) {
    setenv("KVLM_HOME", dir.c_str(), 1);
    plat::ResetProgramDirForTests();
    for (const std::string& path : ProgramPackages()) counts.push_back(module.LoadPackage(path.c_str()));
  }
  ~LoadedSkin() {
    unsetenv("KVLM_HOME");
    plat::ResetProgramDirForTests();
  }
  // The bytes of a resource by the program's name and category, or null.
  ResourceEntry* Entry(const std::string& gbkTitle, const char* category) {
    return module.GetEntry(MakeResourceKey((gbkTitle + category).c_str()));
  }

  ResourceModule module;
  std::vector<int32_t> counts;  // index entries of each package, as loaded
};

// A decoded pps picture.
struct Picture {
  ImageInfo info;
  bool ok = false;
  Picture(const uint8_t* data, size_t size) { ok = DecodePps(data, size, info) != 0; }
  // 0xAARRGGBB of a pixel of a frame.
  uint32_t At(int frame, int x, int y) const {
    size_t index = (static_cast<size_t>(frame) * info.height + y) * info.width + x;
    return plat::GetU32(info.pixels.get(), index * 4);
  }
};

// Width and height from a PNG's header; false when it is not a PNG.
inline bool PngSize(const uint8_t* data, size_t size, int& width, int& height) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 33 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
    return false;
  width = static_cast<int>(plat::GetBE16(data, 16)) << 16 | plat::GetBE16(data, 18);
  height = static_cast<int>(plat::GetBE16(data, 20)) << 16 | plat::GetBE16(data, 22);
  return true;
}

// The sample count of a mono 16-bit PCM WAV file, -1 when it is not one.
inline long WavSamples(const uint8_t* data, size_t size, uint32_t* rate = nullptr) {
  if (size < 44 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVEfmt ", 8) != 0) return -1;
  if (plat::GetU16(data, 20) != 1 || plat::GetU16(data, 22) != 1 || plat::GetU16(data, 34) != 16) return -1;
  if (std::memcmp(data + 36, "data", 4) != 0 || 44 + plat::GetU32(data, 40) > size) return -1;
  if (rate) *rate = plat::GetU32(data, 24);
  return static_cast<long>(plat::GetU32(data, 40) / 2);
}

// The track count of a Standard MIDI file whose chunks all lie inside it, -1
// otherwise.
inline int MidiTracks(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0 || plat::GetBE16(data, 6) != 6) return -1;
  int tracks = plat::GetBE16(data, 10);
  size_t pos = 14;
  for (int i = 0; i < tracks; ++i) {
    if (pos + 8 > size || std::memcmp(data + pos, "MTrk", 4) != 0) return -1;
    size_t length = static_cast<size_t>(plat::GetBE16(data, pos + 4)) << 16 | plat::GetBE16(data, pos + 6);
    pos += 8 + length;
    if (pos > size) return -1;
  }
  return pos == size ? tracks : -1;
}

// The bands of a skinned box's template, found as the box scans frame 0: the
// first transparent row down the centre column, the hole's edges along that
// row and that column.
struct Bands {
  int left = 0, top = 0, right = 0, bottom = 0;  // LW, TH, RW, BH
  bool found = false;
};
inline Bands ScanTemplate(const Picture& p) {
  Bands b;
  const int w = p.info.width, h = p.info.height, cx = w / 2;
  auto alpha = [&](int x, int y) { return p.At(0, x, y) >> 24; };
  int top0 = 0;
  while (top0 < h && alpha(cx, top0) == 0) ++top0;
  int end0 = h;
  while (end0 - 1 > top0 && alpha(cx, end0 - 1) == 0) --end0;
  int my = -1;
  for (int y = top0; y < end0; ++y)
    if (alpha(cx, y) == 0) {
      my = y;
      break;
    }
  if (my < 0) return b;
  int L = cx, R = cx, T = my, B = my;
  while (L - 1 >= 0 && alpha(L - 1, my) == 0) --L;
  while (R < w && alpha(R, my) == 0) ++R;
  while (T - 1 >= 0 && alpha(cx, T - 1) == 0) --T;
  while (B < h && alpha(cx, B) == 0) ++B;
  b = {L, T, w - R, h - B, true};
  return b;
}

}  // namespace skintest
