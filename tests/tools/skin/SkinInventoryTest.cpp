// The skin's inventory against what the program reads: the frame counts of
// the pictures it asks for by frame, the card sets, the packages it loads,
// and a loader that refuses broken lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/skin-gen/Inventory.h"

namespace {

const std::vector<SkinItem>& Inventory() {
  static std::vector<SkinItem> items = [] {
    std::vector<SkinItem> loaded;
    std::string error;
    EXPECT_TRUE(LoadInventory(SKIN_INVENTORY, loaded, error)) << error;
    return loaded;
  }();
  return items;
}

// By the program's (GBK) name; null when the inventory lacks it.
const SkinItem* Find(const std::string& gbk) {
  for (const SkinItem& item : Inventory())
    if (item.titleGbk == gbk) return &item;
  return nullptr;
}

size_t Utf8Length(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(SkinInventoryTest, HoldsThePicturesTheProgramReadsByFrame) {
  // Frames the program picks, and how many it needs at least.
  struct Case {
    const char* title;
    int frames;
    bool atLeast;
  };
  const Case cases[] = {
      {"PlayerBoardSmall", 4, false},      // side, side lit, bottom/top, lit
      {"Player_MatchScore", 2, false},     // normal, on turn
      {"bit_SystemBar", 3, false},         // top, middle, bottom slices
      {"UserListBlock", 3, false},         // hovered, two parities
      {"MatchListBlock", 5, false},        // highlighted, row kinds 1-4 (5 shares 1)
      {"chat", 5, false},                  // bubbles of the four places, frame 2 spare
      {"bit_cardrank", 15, false},         // faces 2..A, small and big joker
      {"word_waitmatchstart", 18, false},  // one glyph per character
      {"word_washturn", 6, false},         //
      {"word_resttable", 11, false},       //
      {"digit_Pen", 12, false},            // digits, "+" at 10, "-" at 11
      {"牌角", 54, false},                 // one corner per face
      {"结果框名次", 4, true},             // finishing places
      {"rank", 4, true},                   //
      {"bit_Duan", 10, true},              // one frame per rank
      {"箭头右", 2, false},                // normal, hover
      {"箭头左", 2, false},                //
      {"复选框", 2, false},                // clear, ticked
      {"Rep_Rrogressbar", 2, false},       // groove, fill
      {"ScrollBar_VertBtn", 3, false},     // thumb normal, hover, pressed
      {"ScrollBar_HorzBtn", 3, false},     //
      {"系统信息框模板", 2, false},        // template, background
      {"系统通知框模板", 2, false},        //
      {"抓分数字_黄", 10, false},          // digits
  };
  for (const Case& c : cases) {
    const SkinItem* item = Find(c.title);
    ASSERT_NE(item, nullptr) << c.title;
    if (c.atLeast)
      EXPECT_GE(item->frames, c.frames) << item->title;
    else
      EXPECT_EQ(item->frames, c.frames) << item->title;
  }
}

TEST(SkinInventoryTest, EveryButtonHasFourLooksAndEveryDigitSetTenDigits) {
  int buttons = 0, digitSets = 0;
  for (const SkinItem& item : Inventory()) {
    if (item.recipe == "button") {
      ++buttons;
      EXPECT_EQ(item.frames, 4) << item.title << " (normal, hover, pressed, disabled)";
    }
    if (item.recipe == "digits" || item.recipe == "glyphs") {
      EXPECT_EQ(static_cast<size_t>(item.frames), Utf8Length(item.text))
          << item.title << ": a frame per character";
      if (item.text.starts_with("0123456789")) {
        ++digitSets;
        EXPECT_GE(item.frames, 10) << item.title;
      }
    }
  }
  EXPECT_GE(buttons, 70);
  EXPECT_GE(digitSets, 12);
}

TEST(SkinInventoryTest, CardSetsComeAtFourSizes) {
  for (const char* size : {"50x68", "71x96", "82x110", "98x132"}) {
    const SkinItem* face = Find(std::string("牌正面") + size);
    const SkinItem* back = Find(std::string("牌背面") + size);
    ASSERT_NE(face, nullptr) << size;
    ASSERT_NE(back, nullptr) << size;
    EXPECT_EQ(face->frames, 54);
    EXPECT_EQ(back->frames, 1);
    const std::string dims = std::to_string(face->width) + "x" + std::to_string(face->height);
    EXPECT_EQ(dims, size);
    EXPECT_EQ(back->width, face->width);
    EXPECT_EQ(back->height, face->height);
  }
  // The card counter finds the small cards wherever it loads its skin from.
  const SkinItem* small = Find("牌正面50x68");
  std::set<std::string> places(small->packages.begin(), small->packages.end());
  EXPECT_TRUE(places.count("common.pwr") && places.count("cardmaster.pwr") && places.count("replay.pwr"));
}

TEST(SkinInventoryTest, PackagesAreTheOnesTheProgramLoads) {
  std::set<std::string> got;
  for (const std::string& name : InventoryPackages(Inventory())) got.insert(name);
  const std::set<std::string> want = {"frame.pwr",       "common.pwr",
                                      "cardmaster.pwr",  reinterpret_cast<const char*>(u8"聊天框资源包.pwr"),
                                      "pwface_dudu.pwr", "pwfaces_dudu.pwr",
                                      "replay.pwr"};
  EXPECT_EQ(got, want);
}

TEST(SkinInventoryTest, ExtensionsFollowFramesAndCaps) {
  EXPECT_EQ(Find("TablePatten")->Extension(), ".png");
  EXPECT_EQ(Find("PlayerBoardSmall")->Extension(), ".pps");
  EXPECT_EQ(Find("ScrollBar_VertBack")->Extension(), ".pps");  // one frame, but caps in the hotspot
  EXPECT_EQ(Find("SndHitButton")->Extension(), ".wav");
  EXPECT_EQ(Find("default")->Extension(), ".mid");
  EXPECT_EQ(Find("表情索引")->Extension(), ".txt");
  EXPECT_EQ(Find("CommDlgBK")->Extension(), ".bmp");
  EXPECT_EQ(Find("replayico")->Extension(), ".ico");
}

TEST(SkinInventoryTest, TitlesThatDifferOnlyInCaseAreTwoResources) {
  ASSERT_NE(Find("Snd_msg"), nullptr);
  ASSERT_NE(Find("snd_msg"), nullptr);
  EXPECT_NE(Find("Snd_msg"), Find("snd_msg"));
}

class SkinInventoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() / ("skin-inventory-" + std::to_string(getpid()) + ".tsv"))
                .string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  bool Load(const std::string& body, std::string& error) {
    std::ofstream(path_, std::ios::binary) << "# comment\n" << kHeader << body;
    std::vector<SkinItem> items;
    return LoadInventory(path_, items, error);
  }
  static constexpr const char* kHeader =
      "title\tpackage\tkind\tframes\twidth\theight\trecipe\ttext\targs\tshows\tuse\n";
  std::string path_;
};

TEST_F(SkinInventoryFileTest, RefusesBrokenLinesNamingTheLine) {
  struct Case {
    const char* what;
    const char* line;
  };
  const Case cases[] = {
      {"ten columns", "a\tcommon.pwr\timage\t1\t4\t4\tbutton\t\t\tshows\n"},
      {"frame count 0", "a\tcommon.pwr\timage\t0\t4\t4\tbutton\t\t\tshows\tuse\n"},
      {"frame count not a number", "a\tcommon.pwr\timage\t4x\t4\t4\tbutton\t\t\tshows\tuse\n"},
      {"image without a size", "a\tcommon.pwr\timage\t1\t0\t4\tbutton\t\t\tshows\tuse\n"},
      {"unknown kind", "a\tcommon.pwr\tvideo\t1\t4\t4\tbutton\t\t\tshows\tuse\n"},
      {"argument without '='", "a\tcommon.pwr\timage\t1\t4\t4\tbutton\t\tstyle\tshows\tuse\n"},
      {"no recipe", "a\tcommon.pwr\timage\t1\t4\t4\t\t\t\tshows\tuse\n"},
      {"title with no GBK form", "\xF0\x9F\x82\xA1\tcommon.pwr\timage\t1\t4\t4\tbutton\t\t\tshows\tuse\n"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Load(c.line, error)) << c.what;
    EXPECT_NE(error.find(":3:"), std::string::npos) << c.what << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(Load(
      "a\tcommon.pwr\timage\t1\t4\t4\tbutton\t\t\ts\tu\na\tcommon.pwr\timage\t1\t4\t4\tbutton\t\t\ts\tu\n",
      error));
  EXPECT_NE(error.find("twice"), std::string::npos) << error;
}

TEST_F(SkinInventoryFileTest, ReadsArgumentsBreaksAndSeveralPackages) {
  std::ofstream(path_, std::ios::binary)
      << kHeader
      << "x\tcardmaster.pwr,replay.pwr\timage\t3\t8\t6\tnotice\tone\\ntwo\tms=120;style=gold\ts\tu\r\n";
  std::vector<SkinItem> items;
  std::string error;
  ASSERT_TRUE(LoadInventory(path_, items, error)) << error;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].packages, (std::vector<std::string>{"cardmaster.pwr", "replay.pwr"}));
  EXPECT_EQ(items[0].text, "one\ntwo");
  EXPECT_EQ(items[0].IntArg("ms", 0), 120);
  EXPECT_EQ(items[0].TextArg("style"), "gold");
  EXPECT_EQ(items[0].use, "u");  // the carriage return is not part of the last column
  EXPECT_EQ(items[0].Extension(), ".pps");
}

}  // namespace
