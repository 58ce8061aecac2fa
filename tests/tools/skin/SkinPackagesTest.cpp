// The generated skins, drawn and probe, as the program meets them: every
// title of the inventory in its package with its frames and size, found by
// the resource module under the key of its GBK name; the loose files in the
// folders the program reads; the emoticon index; the box templates; and, for
// the drawn skin, that cards read at their smallest size and that the looks
// of a button and the frames of an animation differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/core/resources/ResourceCategory.h"
#include "platform/image/ImageDecoder.h"
#include "platform/profile/Profile.h"
#include "platform/text/Gbk.h"
#include "tests/tools/skin/SkinTestSupport.h"

namespace {

using skintest::FindItem;
using skintest::Inventory;
using skintest::LoadedSkin;
using skintest::Picture;
using skintest::ReadFile;

// Gives the suffix that is joined to a title before the resource key is made. Sound and music
// share one suffix, so an item of kind music with the title "a" is looked up as "a.sound".
// Whatever is neither sound, music nor text counts as a picture.
const char* CategoryOf(const SkinItem& item) {
  if (item.kind == "sound" || item.kind == "music") return ".sound";
  if (item.kind == "text") return ".text";
  return ".imge";
}

// The parameter is the folder of one skin, ending in a slash. Each TEST_P below runs once per
// folder listed in the instantiation.
class SkinPackagesTest : public ::testing::TestWithParam<const char*> {};

// Compares in both directions: looking up each title finds members that are absent, and comparing
// the count finds members the inventory does not list.
TEST_P(SkinPackagesTest, EveryTitleIsInItsPackagesWithItsFramesAndSize) {
  std::map<std::string, int> members;  // package -> inventory members
  for (const SkinItem& item : Inventory())
    for (const std::string& p : item.packages)
      if (item.InPackage()) members[p] += 1;
  // Each package on its own, so that a title is found in the package the
  // inventory names and not in another one loaded before it.
  for (const std::string& path : skintest::ProgramPackages()) {
    // Package paths are relative to the program directory, so the variable and the reset have to
    // come before LoadPackage.
    setenv("KVLM_HOME", GetParam(), 1);
    plat::ResetProgramDirForTests();
    ResourceModule module;
    const int32_t count = module.LoadPackage(path.c_str());
    std::string name8;
    // Drops the first six bytes, the length of "skins\", and converts the rest from GBK, because
    // the inventory's package names are compared in UTF-8.
    ASSERT_TRUE(plat::GbkToUtf8(path.substr(6), name8));
    EXPECT_EQ(count, members[name8]) << name8;
    for (const SkinItem& item : Inventory()) {
      if (std::find(item.packages.begin(), item.packages.end(), name8) == item.packages.end()) continue;
      SCOPED_TRACE(item.title + " in " + name8);
      // The key is made from the bytes of the GBK title; the UTF-8 title serves only for messages
      // here.
      ResourceEntry* entry = module.GetEntry(MakeResourceKey((item.titleGbk + CategoryOf(item)).c_str()));
      ASSERT_NE(entry, nullptr);
      // An entry holds a hash of its extension and not the text, so the expected extension is
      // hashed the same way.
      EXPECT_EQ(entry->extensionHash, HashExtension(item.Extension().c_str()));
      const uint8_t* data = entry->data.data();
      const size_t size = entry->size;
      if (item.Extension() == ".pps") {
        Picture picture(data, size);
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.info.frameCount, item.frames);
        EXPECT_EQ(picture.info.width, item.width);
        EXPECT_EQ(picture.info.height, item.height);
        // Durations must be there exactly when there is more than one frame. A one-frame .pps,
        // which exists for its caps, must not carry the flag.
        EXPECT_EQ((picture.info.flags & IMGF_DURATIONS) != 0, item.frames > 1);
      } else if (item.Extension() == ".png") {
        int w = 0, h = 0;
        ASSERT_TRUE(skintest::PngSize(data, size, w, h));
        EXPECT_EQ(w, item.width);
        EXPECT_EQ(h, item.height);
        EXPECT_EQ(item.frames, 1);
        plat::DecodedImage image;  // and the program's own decoder reads it
        std::string error;
        EXPECT_TRUE(plat::DecodeImage({data, size}, plat::kImagePng, &image, &error)) << error;
        EXPECT_EQ(image.frameCount, 1);
      } else if (item.kind == "sound") {
        long samples = skintest::WavSamples(data, size);
        EXPECT_GT(samples, 0);
      } else if (item.kind == "music") {
        EXPECT_GE(skintest::MidiTracks(data, size), 2);
      } else if (item.kind == "text") {
        EXPECT_GT(size, 0u);
      } else {
        // Any packed item has to match one of the branches above, so a new kind fails here until
        // it gets a check of its own.
        ADD_FAILURE() << "unexpected form " << item.Extension();
      }
    }
  }
  unsetenv("KVLM_HOME");
  plat::ResetProgramDirForTests();
}

TEST_P(SkinPackagesTest, LooseFilesAreInTheFoldersTheProgramReads) {
  const std::filesystem::path dir = GetParam();
  for (const SkinItem& item : Inventory()) {
    if (item.InPackage()) continue;
    SCOPED_TRACE(item.title);
    // For a loose item the first package name is a keyword for a folder, not the name of a package
    // file.
    const std::string place = item.packages[0];
    std::vector<std::filesystem::path> files;
    if (place == "character") {
      // With a count of 0 the list of files would stay empty and the item would pass unchecked. A
      // count of 3 asks for the file in folders 0, 1 and 2.
      ASSERT_GE(item.CharacterCount(), 1);
      for (int c = 0; c < item.CharacterCount(); ++c)
        files.push_back(dir / kSkinCharacterFolder / std::to_string(c) / item.FileName());
    } else if (place == "skins") {
      files.push_back(dir / kSkinPackageFolder / item.FileName());
    } else if (place == "hall-common") {
      files.push_back(dir / kSkinHallCommonFolder / item.FileName());
    } else {
      // The last branch asserts its keyword, so an unknown place fails instead of being searched
      // for in the wave folder.
      ASSERT_EQ(place, "wave");
      files.push_back(dir / kSkinWaveFolder / item.FileName());
    }
    for (const auto& file : files) {
      std::string bytes = ReadFile(file);
      // Stops before the checks below read at fixed offsets into the bytes.
      ASSERT_FALSE(bytes.empty()) << file;
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      if (item.kind == "portrait") {
        int w = 0, h = 0;
        ASSERT_TRUE(skintest::PngSize(data, bytes.size(), w, h)) << file;
        EXPECT_EQ(w, item.width);
        EXPECT_EQ(h, item.height);
      } else if (item.kind == "bitmap") {
        ASSERT_EQ(bytes.substr(0, 2), "BM");
        // BMP header fields: width at byte 18, height at 22, bits per pixel at 28, file size at 2.
        // The height must be positive, which in this format means rows stored from the bottom up.
        EXPECT_EQ(plat::GetI32(data, 18), item.width);
        EXPECT_EQ(plat::GetI32(data, 22), item.height);
        EXPECT_EQ(plat::GetU16(data, 28), 24);
        EXPECT_EQ(plat::GetU32(data, 2), bytes.size());
      } else if (item.kind == "icon") {
        // 22 bytes are the 6-byte icon header and one 16-byte directory entry; 40 more are the
        // bitmap header. This keeps the reads below within the file.
        ASSERT_GE(bytes.size(), 22u + 40u);
        EXPECT_EQ(plat::GetU16(data, 2), 1);  // an icon, not a cursor
        EXPECT_EQ(plat::GetU16(data, 4), 1);
        // The directory stores the width in one byte, so this comparison suits icons up to 255
        // pixels wide.
        EXPECT_EQ(data[6], item.width);
        // Image offset plus image length must be the file's length, so nothing is cut off and
        // nothing trails.
        EXPECT_EQ(plat::GetU32(data, 18) + plat::GetU32(data, 14), bytes.size());
        // The bitmap header starts at byte 22 and has its height 8 bytes in. A 32-pixel icon
        // stores 64 there.
        EXPECT_EQ(plat::GetI32(data, 22 + 8), 2 * item.height);  // colour rows and mask
      } else if (item.kind == "sound") {
        EXPECT_GT(skintest::WavSamples(data, bytes.size()), 0);
      } else {
        EXPECT_EQ(item.kind, "ini");
      }
    }
  }
  // Character 0 is the fallback portrait, so it must exist whatever else does.
  EXPECT_TRUE(std::filesystem::exists(dir / kSkinCharacterFolder / "0" / "32x32.png"));
}

TEST_P(SkinPackagesTest, SkinIniGivesEveryColourAndTheWaitDialogBackground) {
  setenv("KVLM_HOME", GetParam(), 1);
  plat::ResetProgramDirForTests();
  const char* ini = "skins\\skin.ini";
  for (const char* key : {"AdvHeader", "AdvText", "AdvBk", "AdvGrid", "PlayerViewHeader", "PlayerViewText",
                          "TitleText", "WaitBarfg", "WaitBarbg"}) {
    char value[258] = {};
    plat::GetPrivateProfileString("CommColors", key, "", value, sizeof value, ini);
    // Starting at -1 lets a short value fail twice: "10 20" converts two numbers, and b stays
    // outside the range.
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(std::sscanf(value, "%d %d %d", &r, &g, &b), 3) << key << " = " << value;
    EXPECT_TRUE(r >= 0 && r < 256 && g >= 0 && g < 256 && b >= 0 && b < 256) << key;
  }
  char bitmap[258] = {};
  plat::GetPrivateProfileString("BitmapResource", "CommDlgBK", "", bitmap, sizeof bitmap, ini);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(GetParam()) / kSkinPackageFolder / bitmap))
      << bitmap;
  unsetenv("KVLM_HOME");
  plat::ResetProgramDirForTests();
}

// Walks the index as "code=number" entries separated by '|', and asks the skin for the pictures
// that belong to each code.
TEST_P(SkinPackagesTest, EmoticonIndexNamesEmoticonsThatChatCanShow) {
  LoadedSkin skin(GetParam());
  ResourceEntry* index = skin.Entry("表情索引", ".text");
  ASSERT_NE(index, nullptr);
  std::string text(reinterpret_cast<const char*>(index->data.data()), index->size);
  std::set<int> values;
  int entries = 0;
  for (size_t start = 0; start < text.size();) {
    // The last entry may end without a bar. In "x=1|y=2" the first entry ends at 3; the second
    // finds no bar, ends at the length 7, and start becomes 8, which ends the loop. A bar at the
    // very end adds no empty entry.
    size_t end = std::min(text.find('|', start), text.size());
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    size_t eq = entry.find('=');
    ASSERT_NE(eq, std::string::npos) << entry;
    const std::string code = entry.substr(0, eq);
    ++entries;
    // Chat reads an emoticon as '#' and four bytes; a code that began with
    // two digits or a letter would be read as text or as a colour tag.
    ASSERT_EQ(code.size(), 4u) << code;
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(code[0])) &&
                 std::isdigit(static_cast<unsigned char>(code[1])));
    EXPECT_FALSE(std::isalpha(static_cast<unsigned char>(code[0])));
    // insert reports false for a number already seen, so two codes may not share one.
    EXPECT_TRUE(values.insert(std::atoi(entry.c_str() + eq + 1)).second) << entry;
    // Each code names two pictures, "zez" plus the code for the moving one and "pwfs" plus the
    // code for the still one. Only the first needs several frames.
    ResourceEntry* animation = skin.Entry("zez" + code, ".imge");
    ResourceEntry* still = skin.Entry("pwfs" + code, ".imge");
    ASSERT_NE(animation, nullptr) << code;
    ASSERT_NE(still, nullptr) << code;
    Picture moving(animation->data.data(), animation->size);
    EXPECT_TRUE(moving.ok && moving.info.frameCount > 1) << "zez" << code << " loops as an animation";
  }
  // An index without entries would pass the loop untouched, so the number of entries is checked
  // after it.
  EXPECT_GE(entries, 20);
  // The pictures other screens pass by name are emoticons of the index.
  for (const char* name :
       {"zez打牌", "zez疑问", "zez抱歉", "zez大哭", "zez没钱", "zez财神", "zez胜利", "zez加油"})
    EXPECT_NE(text.find(std::string(name).substr(3) + "="), std::string::npos) << name;
}

TEST_P(SkinPackagesTest, BoxTemplatesScanToBandsThatHoldTheTitleAndCloseButton) {
  LoadedSkin skin(GetParam());
  for (const char* name : {"系统信息框模板", "系统通知框模板"}) {
    SCOPED_TRACE(name);
    ResourceEntry* entry = skin.Entry(name, ".imge");
    ASSERT_NE(entry, nullptr);
    Picture p(entry->data.data(), entry->size);
    ASSERT_TRUE(p.ok);
    // The bands are measured from the pixels and then compared with the arguments the inventory
    // gives for the same template.
    skintest::Bands bands = skintest::ScanTemplate(p);
    ASSERT_TRUE(bands.found);
    const SkinItem* item = FindItem(name);
    // The default of -1 makes a missing argument fail, where a default of 0 could match an empty
    // band.
    EXPECT_EQ(bands.top, item->IntArg("title", -1));
    EXPECT_EQ(bands.left, item->IntArg("edge", -1));
    EXPECT_EQ(bands.right, item->IntArg("edge", -1));
    EXPECT_EQ(bands.bottom, item->IntArg("edge", -1));
    // At least one column must remain between the side bands.
    EXPECT_GT(p.info.width - bands.left - bands.right, 0);
    // The background frame is opaque, so an empty centre never shows through.
    for (int y = 0; y < p.info.height; ++y)
      for (int x = 0; x < p.info.width; ++x) ASSERT_EQ(p.At(1, x, y) >> 24, 0xffu) << x << "," << y;
  }
  // The message box draws a 12-pixel title at y 6 and puts its close button
  // on the top band.
  ResourceEntry* box = skin.Entry("系统信息框模板", ".imge");
  ResourceEntry* close = skin.Entry("系统信息框_关闭", ".imge");
  ASSERT_TRUE(box && close);
  Picture boxPicture(box->data.data(), box->size), closePicture(close->data.data(), close->size);
  // The title's y of 6 plus 14 rows for its text asks for a top band of 20 or more.
  EXPECT_GE(skintest::ScanTemplate(boxPicture).top, 6 + 14);
  // The band must be at least one row higher than the button: a band of 24 takes a button of up to
  // 23.
  EXPECT_LE(closePicture.info.height + 1, skintest::ScanTemplate(boxPicture).top);
}

TEST_P(SkinPackagesTest, ThreeSliceImagesCarryCapsThatLeaveAMiddle) {
  LoadedSkin skin(GetParam());
  for (const SkinItem& item : Inventory()) {
    if (!item.args.count("cap")) continue;
    SCOPED_TRACE(item.title);
    ResourceEntry* entry = skin.Entry(item.titleGbk, ".imge");
    ASSERT_NE(entry, nullptr);
    Picture p(entry->data.data(), entry->size);
    ASSERT_TRUE(p.ok);
    // The cap is worked out from the origin, so the picture must say that it carries one.
    ASSERT_TRUE(p.info.flags & IMGF_ORIGIN);
    bool vertical = item.TextArg("dir") == "v";
    int size = vertical ? p.info.height : p.info.width;
    // The origin is stored relative to the middle, rounded up. With a size of 18 and an origin of
    // -4 the cap is 9 - 4 = 5, and 2 * 5 < 18 leaves 8 pixels to stretch.
    int cap = (size + 1) / 2 + (vertical ? p.info.originY : p.info.originX);
    EXPECT_EQ(cap, item.IntArg("cap", 0));
    EXPECT_GT(cap, 0);
    // Strictly less, so at least one pixel is left between the caps: a size of 10 with caps of 5
    // fails.
    EXPECT_LT(2 * cap, size);
  }
}

// The order matters: the naming function calls index 0 "Drawn" and any other "Probe".
INSTANTIATE_TEST_SUITE_P(Skins, SkinPackagesTest, ::testing::Values(SKIN_DIR "/", PROBE_SKIN_DIR "/"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Drawn" : "Probe"); });

// ---- the drawn skin

class DrawnSkinTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one loads the skin afresh.
  DrawnSkinTest() : skin_(SKIN_DIR "/") {}
  // Returns null both when the title is missing and when its data does not decode, so callers
  // check the pointer before use. The title is passed in GBK.
  std::unique_ptr<Picture> Get(const std::string& gbk) {
    ResourceEntry* entry = skin_.Entry(gbk, ".imge");
    if (!entry) return nullptr;
    auto p = std::make_unique<Picture>(entry->data.data(), entry->size);
    // The move is needed because the conditional operator makes a new unique_ptr here, and p
    // cannot be copied.
    return p->ok ? std::move(p) : nullptr;
  }
  // Frames lie one after the other at 4 bytes a pixel, so frame a starts at a * n; at 50 x 68, n
  // is 13600 and frame 2 starts at 27200. Both numbers must be below the frame count, as nothing
  // checks them here.
  static bool FramesEqual(const Picture& p, int a, int b) {
    size_t n = static_cast<size_t>(p.info.width) * p.info.height * 4;
    return std::memcmp(p.info.pixels.get() + a * n, p.info.pixels.get() + b * n, n) == 0;
  }
  LoadedSkin skin_;
};

TEST_F(DrawnSkinTest, CardsReadAtTheSmallestSize) {
  auto faces = Get("牌正面50x68");
  ASSERT_NE(faces, nullptr);
  // The card counter shows the top-left 12 x 28 pixels of a face: rank and
  // suit must be there, red for diamonds, hearts and the big joker, black for
  // clubs, spades and the small joker.
  for (int frame = 0; frame < 54; ++frame) {
    SCOPED_TRACE(frame);
    int red = 0, black = 0;
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 12; ++x) {
        uint32_t p = faces->At(frame, x, y);
        int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (r > 150 && g < 90 && b < 90) ++red;
        // Black also has to be opaque, otherwise transparent pixels with dark colour values would
        // count as ink.
        if (r < 90 && g < 90 && b < 90 && (p >> 24) == 0xff) ++black;
      }
    // Each suit takes 13 frames, and the first and third suits are red. Frame 30 gives 30 / 13 =
    // 2, so red; 52 is the black joker and 53 the red one.
    bool redCard = frame == 53 || (frame < 52 && (frame / 13 == 0 || frame / 13 == 2));
    // The corner has 12 * 28 = 336 pixels. The limits leave room for a few stray pixels of the
    // other colour.
    EXPECT_GT(redCard ? red : black, 25) << "ink of the corner";
    EXPECT_LT(redCard ? black : red, 10) << "no ink of the other colour";
    // Comparing with the earlier frames only covers each pair of faces once, over the whole
    // picture and not just the corner.
    for (int other = 0; other < frame; ++other) EXPECT_FALSE(FramesEqual(*faces, frame, other)) << other;
  }
}

TEST_F(DrawnSkinTest, ButtonLooksAndAnimationFramesDiffer) {
  int checked = 0;
  for (const SkinItem& item : Inventory()) {
    if (!item.InPackage() || item.kind != "image" || item.frames < 2) continue;
    auto p = Get(item.titleGbk);
    ASSERT_NE(p, nullptr) << item.title;
    if (item.recipe == "button") {
      // Compares all six pairs of looks. It reads frames 0 to 3, relying on a button having four.
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
          EXPECT_FALSE(FramesEqual(*p, a, b)) << item.title << " looks " << a << ", " << b;
    } else if (item.args.count("ms")) {
      // One frame that differs from the first is enough, since an animation may repeat frames.
      bool moves = false;
      for (int f = 1; f < item.frames && !moves; ++f) moves = !FramesEqual(*p, 0, f);
      EXPECT_TRUE(moves) << item.title << " moves";
    }
    ++checked;
  }
  // Guards against a filter that lets too little through. Pictures with several frames count even
  // if neither branch above compares them.
  EXPECT_GT(checked, 100);
}

TEST_F(DrawnSkinTest, SoundsAreShortAndAudible) {
  for (const SkinItem& item : Inventory()) {
    if (item.kind != "sound" || !item.InPackage()) continue;
    ResourceEntry* entry = skin_.Entry(item.titleGbk, ".sound");
    ASSERT_NE(entry, nullptr) << item.title;
    uint32_t rate = 0;
    long samples = skintest::WavSamples(entry->data.data(), entry->size, &rate);
    ASSERT_GT(samples, 0) << item.title;
    // The limit follows the file's own rate: at 22050 samples a second it is 44100 samples.
    EXPECT_LE(samples, static_cast<long>(rate) * 2) << item.title << " lasts at most 2 s";
    int peak = 0;
    // Reads 16-bit samples from byte 44, just after the plain WAV header, so sample 10 is at byte
    // 64. The value widens to int before abs, so -32768 does not overflow.
    for (long i = 0; i < samples; ++i)
      peak = std::max(peak, std::abs(static_cast<int16_t>(plat::GetU16(entry->data.data(), 44 + i * 2))));
    // 16000 is a little under half of the 16-bit full scale of 32767.
    EXPECT_GT(peak, 16000) << item.title;
  }
}

}  // namespace
