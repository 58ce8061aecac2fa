// The probe skin that screen tests draw with: every frame of every picture a
// colour of its own, written down in probe-colours.tsv, templates with a
// transparent cross, sounds of distinct pitch; and the same bytes on every
// run of the generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "platform/image/ImageDecoder.h"
#include "tests/support/ChildProcess.h"
#include "tests/tools/skin/SkinTestSupport.h"

namespace {

using skintest::Inventory;
using skintest::LoadedSkin;
using skintest::Picture;
using skintest::ReadFile;

struct ProbeColour {
  uint32_t fill = 0, border = 0;
};

// (title, character, frame) -> colours, from the map the generator wrote.
std::map<std::tuple<std::string, int, int>, ProbeColour> ReadColourMap() {
  // Rows are keyed by title, character and frame; the package column is read just to step past it.
  // A key that occurs twice keeps its last row.
  std::map<std::tuple<std::string, int, int>, ProbeColour> map;
  std::istringstream in(ReadFile(std::filesystem::path(PROBE_SKIN_DIR) / "probe-colours.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' carry no row, and std::stoi would throw on their
    // empty columns.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    std::string title, package, character, frame, fill, border;
    std::getline(cols, title, '\t');
    std::getline(cols, package, '\t');
    std::getline(cols, character, '\t');
    std::getline(cols, frame, '\t');
    std::getline(cols, fill, '\t');
    std::getline(cols, border, '\t');
    // substr(1) drops the character in front of the hex digits, so a field such as "#12ab34"
    // becomes 0x12ab34. Colours hold no alpha, which is why the tests mask or shift it away before
    // comparing.
    map[{title, std::stoi(character), std::stoi(frame)}] = {
        static_cast<uint32_t>(std::stoul(fill.substr(1), nullptr, 16)),
        static_cast<uint32_t>(std::stoul(border.substr(1), nullptr, 16))};
  }
  return map;
}

TEST(SkinProbeTest, EveryFrameShowsItsOwnColourInsideItsBorder) {
  auto map = ReadColourMap();
  std::set<uint32_t> fills;
  // insert reports false for a fill already in the set, so two frames sharing a colour fail here.
  // Without that uniqueness a wrong frame could still match the expected colour.
  for (const auto& [key, colour] : map) EXPECT_TRUE(fills.insert(colour.fill).second) << std::get<0>(key);
  for (uint32_t fill : fills) EXPECT_NE(fill, 0xff00ffu) << "the colour key is never a probe colour";

  // While this object lives, KVLM_HOME points at the probe skin. Its destructor unsets the
  // variable, so each test builds its own.
  LoadedSkin skin(PROBE_SKIN_DIR "/");
  int frames = 0;
  for (const SkinItem& item : Inventory()) {
    if (!item.InPackage() || item.kind != "image") continue;
    SCOPED_TRACE(item.title);
    ResourceEntry* entry = skin.Entry(item.titleGbk, ".imge");
    ASSERT_NE(entry, nullptr);
    if (item.Extension() == ".png") continue;  // single frames: checked through the pps ones and the size
    Picture p(entry->data.data(), entry->size);
    ASSERT_TRUE(p.ok);
    for (int f = 0; f < item.frames; ++f) {
      // Items checked here are looked up under character 0; other character numbers occur just for
      // the portraits of the next test.
      auto it = map.find({item.title, 0, f});
      ASSERT_NE(it, map.end()) << f;
      // A one-pixel border needs at least 3 pixels each way to leave an inside: in a 3x3 frame
      // that is (1, 1) alone. Anything thinner is expected to show its fill in the corner too.
      const bool thin = item.width < 3 || item.height < 3;
      EXPECT_EQ(p.At(f, 1, 1) & 0xffffff, it->second.fill) << f;
      EXPECT_EQ(p.At(f, 0, 0) & 0xffffff, thin ? it->second.fill : it->second.border) << f;
      // The opposite corner must be opaque, which also shows that the picture really extends to
      // the inventory's width and height.
      EXPECT_EQ(p.At(f, item.width - 1, item.height - 1) >> 24, 0xffu);
      ++frames;
    }
  }
  // A floor on the count, so that an empty inventory or a filter that skips everything cannot
  // pass.
  EXPECT_GT(frames, 900);
}

TEST(SkinProbeTest, SingleFramesReadThroughTheProgramsDecodersShowTheirColours) {
  auto map = ReadColourMap();
  LoadedSkin skin(PROBE_SKIN_DIR "/");
  int checked = 0;
  // The ASSERTs in this lambda return from the lambda alone: a bad picture fails the test, but the
  // items after it are still checked.
  auto check = [&](const SkinItem& item, int character, const std::string& bytes, int type) {
    SCOPED_TRACE(item.title + " " + std::to_string(character));
    plat::DecodedImage image;
    std::string error;
    ASSERT_TRUE(plat::DecodeImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, type,
                                  &image, &error))
        << error;
    ASSERT_EQ(image.frameCount, 1);
    ASSERT_EQ(image.width, item.width);
    ASSERT_EQ(image.height, item.height);
    // rgb below steps four bytes per pixel, so a paletted picture would be misread.
    ASSERT_FALSE(image.paletted);
    auto it = map.find({item.title, character, 0});
    ASSERT_NE(it, map.end());
    // Pixels lie in memory as blue, green, red: bytes 10 20 30 (hex) give 0x302010, the order the
    // colour map uses.
    auto rgb = [&](int x, int y) {
      const uint8_t* p = image.Frame(0) + (static_cast<size_t>(y) * image.width + x) * 4;
      return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
    };
    const bool thin = item.width < 3 || item.height < 3;
    EXPECT_EQ(rgb(1, 1), it->second.fill);
    EXPECT_EQ(rgb(0, 0), thin ? it->second.fill : it->second.border);
    // Reached just when no ASSERT above has returned, so the final count covers pictures that
    // decoded at the right size.
    ++checked;
  };
  for (const SkinItem& item : Inventory()) {
    const std::string ext = item.Extension();
    if (ext != ".png" && ext != ".bmp" && ext != ".ico") continue;
    const int type = ext == ".png" ? plat::kImagePng : ext == ".bmp" ? plat::kImageBmp : plat::kImageIco;
    if (item.InPackage()) {
      ResourceEntry* entry = skin.Entry(item.titleGbk, ".imge");
      ASSERT_NE(entry, nullptr) << item.title;
      check(item, 0, std::string(reinterpret_cast<const char*>(entry->data.data()), entry->size), type);
    } else if (item.kind == "portrait") {
      // A portrait is one file per character, in a folder named by the character's number, and
      // each is looked up under that number.
      for (int c = 0; c < item.CharacterCount(); ++c)
        check(item, c,
              ReadFile(std::filesystem::path(PROBE_SKIN_DIR) / kSkinCharacterFolder / std::to_string(c) /
                       item.FileName()),
              type);
    } else {
      // What is left lies loose on disk, and its first package name picks the folder. The list
      // must not be empty here.
      const char* folder = item.packages[0] == "skins" ? kSkinPackageFolder : kSkinHallCommonFolder;
      check(item, 0, ReadFile(std::filesystem::path(PROBE_SKIN_DIR) / folder / item.FileName()), type);
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(SkinProbeTest, TemplatesHaveATransparentCrossInFrameZero) {
  LoadedSkin skin(PROBE_SKIN_DIR "/");
  for (const char* name : {"系统信息框模板", "系统通知框模板"}) {
    SCOPED_TRACE(name);
    const SkinItem* item = skintest::FindItem(name);
    ResourceEntry* entry = skin.Entry(name, ".imge");
    // Both pointers are dereferenced below, so the test has to stop here if either is null.
    ASSERT_TRUE(item && entry);
    Picture p(entry->data.data(), entry->size);
    ASSERT_TRUE(p.ok);
    const int w = item->width, h = item->height, band = item->IntArg("title", 0),
              edge = item->IntArg("edge", 0);
    // cy is the middle of the hole between the title band and the bottom edge: with h = 200, band
    // = 30 and edge = 10 it is (30 + 200 - 10) / 2 = 110.
    const int cx = w / 2, cy = (band + h - edge) / 2;
    // The bar along the top of the hole, the bar through its middle, the stem.
    EXPECT_EQ(p.At(0, edge, band) >> 24, 0u);
    EXPECT_EQ(p.At(0, w - edge - 1, band) >> 24, 0u);
    EXPECT_EQ(p.At(0, edge, cy) >> 24, 0u);
    EXPECT_EQ(p.At(0, cx, h - edge - 1) >> 24, 0u);
    // Off the cross the template is opaque, inside the hole's box too.
    EXPECT_EQ(p.At(0, edge + 2, band + 4) >> 24, 0xffu);
    // The stem has to end exactly at the hole's top and bottom. ScanTemplate walks the centre
    // column until it meets an opaque pixel, so a longer stem would give it a smaller top or
    // bottom band.
    EXPECT_EQ(p.At(0, cx, band - 1) >> 24, 0xffu);
    EXPECT_EQ(p.At(0, cx, h - edge) >> 24, 0xffu);
    // Frame 1 is opaque where frame 0 has its cross, so the cross is not repeated there.
    EXPECT_EQ(p.At(1, cx, cy) >> 24, 0xffu);
  }
}

TEST(SkinProbeTest, SoundsHaveAPitchEach) {
  LoadedSkin skin(PROBE_SKIN_DIR "/");
  std::set<int> pitches;
  for (const SkinItem& item : Inventory()) {
    if (item.kind != "sound" || !item.InPackage()) continue;
    ResourceEntry* entry = skin.Entry(item.titleGbk, ".sound");
    ASSERT_NE(entry, nullptr) << item.title;
    uint32_t rate = 0;
    long samples = skintest::WavSamples(entry->data.data(), entry->size, &rate);
    // Rejects the -1 of a file that is not mono 16-bit PCM, and keeps the division by samples
    // below from dividing by zero.
    ASSERT_GT(samples, 0);
    int crossings = 0;
    // Pitch is measured by counting sign changes between neighbouring samples, with zero counted
    // as positive. Samples are two bytes each and start after the 44-byte header.
    for (long i = 1; i < samples; ++i) {
      int16_t a = static_cast<int16_t>(plat::GetU16(entry->data.data(), 44 + (i - 1) * 2));
      int16_t b = static_cast<int16_t>(plat::GetU16(entry->data.data(), 44 + i * 2));
      crossings += (a < 0) != (b < 0);
    }
    // A cycle crosses zero twice, so half the crossings over the duration is the frequency,
    // rounded to the nearest 25 Hz. At 22050 Hz, 440 crossings in 11025 samples make 440 Hz, which
    // rounds to 450. Two sounds inside one 25 Hz step therefore count as the same pitch.
    int hz = static_cast<int>(std::lround(crossings / 2.0 * rate / samples / 25.0)) * 25;
    EXPECT_TRUE(pitches.insert(hz).second) << item.title << " at " << hz << " Hz";
  }
  EXPECT_GE(pitches.size(), 25u);
}

// Runs the generator; its exit code, -1 when it did not exit normally.
int RunSkinGen(const std::string& out) {
  return support::RunProgram(
      {SKIN_GEN, "--inventory", SKIN_INVENTORY, "--out", out, "--probe", "--jobs", "3"});
}

// Relative path -> bytes of every file under `dir`.
std::map<std::string, std::string> Tree(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  // skin.stamp is left out, so it affects neither the file counts nor the comparison. Relative
  // paths let trees under different roots be compared.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename() != "skin.stamp")
      files[std::filesystem::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  return files;
}

TEST(SkinProbeTest, IsTheSameOnEveryRun) {
  // mkdtemp replaces the X's in this buffer, so the string must be mutable, and the paths are
  // built from it afterwards.
  std::string base = (std::filesystem::temp_directory_path() / "skin-probe-XXXXXX").string();
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const std::filesystem::path a = std::filesystem::path(base) / "a", b = std::filesystem::path(base) / "b";
  ASSERT_EQ(RunSkinGen(a.string()), 0);
  ASSERT_EQ(RunSkinGen(b.string()), 0);
  // All three trees are held in memory, so the temporary folder can go before the comparisons.
  auto first = Tree(a), second = Tree(b), built = Tree(PROBE_SKIN_DIR);
  std::filesystem::remove_all(base);
  EXPECT_GT(first.size(), 30u);
  EXPECT_TRUE(first == second) << "two runs differ";
  // With equal counts, finding each name of the first tree in the built one proves that the two
  // hold the same names.
  ASSERT_EQ(first.size(), built.size());
  for (const auto& [name, bytes] : first) {
    auto it = built.find(name);
    ASSERT_NE(it, built.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs from the build's probe skin";
  }
}

}  // namespace
