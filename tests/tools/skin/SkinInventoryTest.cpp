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

#include "tests/tools/skin/SkinTestSupport.h"
#include "tools/skin-gen/Inventory.h"

namespace {

using skintest::FindItem;
using skintest::Inventory;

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
    const SkinItem* item = FindItem(c.title);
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
    const SkinItem* face = FindItem(std::string("牌正面") + size);
    const SkinItem* back = FindItem(std::string("牌背面") + size);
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
  const SkinItem* small = FindItem("牌正面50x68");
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
  EXPECT_EQ(FindItem("TablePatten")->Extension(), ".png");
  EXPECT_EQ(FindItem("PlayerBoardSmall")->Extension(), ".pps");
  EXPECT_EQ(FindItem("ScrollBar_VertBack")->Extension(), ".pps");  // one frame, but caps in the hotspot
  EXPECT_EQ(FindItem("SndHitButton")->Extension(), ".wav");
  EXPECT_EQ(FindItem("default")->Extension(), ".mid");
  EXPECT_EQ(FindItem("表情索引")->Extension(), ".txt");
  EXPECT_EQ(FindItem("CommDlgBK")->Extension(), ".bmp");
  EXPECT_EQ(FindItem("replayico")->Extension(), ".ico");
}

TEST(SkinInventoryTest, PicturesHoldWhatTheProgramDrawsOnThem) {
  // Sizes the program's layout relies on; 0 leaves a side free.
  struct Case {
    const char* title;
    int minW, minH, maxW, maxH;
    const char* why;
  };
  const Case cases[] = {
      {"Frame_Top", 0, 25, 0, 25, "the views start at y 25 whatever the caption's height"},
      {"Frame_Left", 4, 0, 4, 0, "the views keep a 4-pixel margin"},
      {"Frame_Right", 4, 0, 4, 0, "the views keep a 4-pixel margin"},
      {"Frame_Bottom", 0, 4, 0, 4, "the views keep a 4-pixel margin"},
      {"PlayerBoardSmall", 112, 33, 0, 0, "the 32 x 30 portrait at (80, height - 33)"},
      {"UserListBlock", 0, 31, 0, 0, "a portrait's top 30 rows at y + 1"},
      {"复选框", 0, 16, 0, 0, "the label canvas is as high as the box, its 12-pixel text at y 4"},
      {"chat", 172, 125, 0, 0, "the 160 x 80 text canvas at (12, 20) or (12, 45)"},
      {"bit_cardmaster", 16 * 13 + 10 + 16, 14 * 7 + 30 + 13, 0, 0,
       "14 columns of 16 from x 10, 8 rows of 14 from y 30"},
      {"bit_cardmaster_player", 12 * 9 + 13 + 12, 28 * 2 + 20 + 28, 0, 0, "10 x 3 corners of 12 x 28"},
      {"结算框_有奖", 504 + 12, 284 + 16, 0, 0, "the close button at (504, 20), OK at y 284"},
      {"bit_playerdetail", 10 + 135, 290 + 14, 0, 0,
       "the 135 x 270 portrait at (10, 10), the buy button at y 290"},
      {"bit_systemboard", 200 + 32, 163 + 14, 0, 0, "OK and Cancel centred at x 145 and 200, y 163"},
      {"bit_gamesetboard", 176 + 32, 177 + 14, 0, 0, "OK and Cancel at x 84 and 176, y 177"},
      {"MatchResultDlg", 140 + 110, 140 + 50, 0, 0, "the 220 x 100 prize text centred at (140, 140)"},
      {"游戏信息框", 80 + 4 * 14 + 28, 40 + 32, 0, 0,
       "\"%d分\" in pen digits at (80, 10), the corner at (85, 40)"},
      {"word_waitmatchstart", 0, 0, 40, 42, "glyphs of a 40 x 42 cell"},
      {"word_washturn", 0, 0, 40, 42, "glyphs of a 40 x 42 cell"},
      {"word_resttable", 0, 0, 40, 42, "glyphs of a 40 x 42 cell"},
      {"zez向前翻页", 0, 0, 36, 36, "a cell of the emoticon grid (pitch 36)"},
      {"zez向后翻页", 0, 0, 36, 36, "a cell of the emoticon grid (pitch 36)"},
      {"系统通知框_头像背景", 34, 34, 0, 0, "a frame around a 32 x 32 portrait"},
      {"快速设银图标", 0, 0, 23, 23, "menu icons up to 23 pixels keep their size"},
      {"保险箱图标", 0, 0, 23, 23, "menu icons up to 23 pixels keep their size"},
      {"保险箱框线", 0, 0, 366 - 5, 0, "drawn at x 5 inside the 366-pixel safe box"},
      {"保险箱广告", 0, 0, 366, 0, "centred in the 366-pixel safe box"},
  };
  for (const Case& c : cases) {
    const SkinItem* item = FindItem(c.title);
    ASSERT_NE(item, nullptr) << c.title;
    SCOPED_TRACE(item->title + ": " + c.why);
    if (c.minW) {
      EXPECT_GE(item->width, c.minW);
    }
    if (c.minH) {
      EXPECT_GE(item->height, c.minH);
    }
    if (c.maxW) {
      EXPECT_LE(item->width, c.maxW);
    }
    if (c.maxH) {
      EXPECT_LE(item->height, c.maxH);
    }
  }
}

TEST(SkinInventoryTest, GlyphsBesideDigitsFillTheirCells) {
  // A number's cell is twice a digit frame wide: a one-byte glyph takes half
  // of it (a digit's width), a two-byte glyph all of it.
  struct Case {
    const char* digits;
    const char* glyph;
    int cells;  // 1 for a two-byte character, 0 for a one-byte sign
  };
  const Case cases[] = {
      {"digit_Pen", "str_分", 1},
      {"digit_restcard", "word_zhang", 1},
      {"ScoreDigit", "ScoreUnite", 1},
      {"ScoreDigitMatch", "ScoreUniteMatch", 1},
      {"digit_MatchRank", "char_第", 1},
      {"digit_MatchRank", "char_名", 1},
      {"抓分数字_黄", "抓分数字_黄_加号", 0},
      {"抓分数字_黄", "抓分数字_黄_减号", 0},
  };
  for (const Case& c : cases) {
    const SkinItem* digits = FindItem(c.digits);
    const SkinItem* glyph = FindItem(c.glyph);
    ASSERT_TRUE(digits && glyph) << c.glyph;
    EXPECT_EQ(glyph->width, c.cells ? 2 * digits->width : digits->width) << glyph->title;
    EXPECT_EQ(glyph->height, digits->height) << glyph->title;
  }
}

TEST(SkinInventoryTest, RowsOfButtonsFitTheirBoards) {
  // The input bar: its button row at y 6, the input field at y 32.
  const SkinItem* bar = FindItem("SystemInputBar");
  EXPECT_GE(bar->height, 32 + FindItem("InputBoxBkg")->height);
  for (const char* name : {"btnFace", "qz清屏按钮", "qz截屏按钮", "qz投诉按钮", "qz保险箱按钮"})
    EXPECT_LE(6 + FindItem(name)->height, 32) << name;
  // The replay board: play at x 30, reset, back and forward 15 apart, the bar
  // 10 after them, open-file at the right end minus 30.
  const SkinItem* board = FindItem("Rep_bitBoard");
  double x = 30 + FindItem("Rep_btnPlay")->width / 2.0;
  for (const char* name : {"Rep_btnReset", "Rep_btnPreStep", "Rep_btnNextStep"})
    x += 15 + FindItem(name)->width;
  x += 10 + FindItem("Rep_Rrogressbar")->width;
  EXPECT_LT(x, board->width - 30 - FindItem("Rep_btnOpenFile")->width / 2.0);
  for (const char* name : {"Rep_btnPlay", "Rep_btnStop", "Rep_btnOpenFile"})
    EXPECT_LE(FindItem(name)->height, board->height);
  // Both readings of the horizontal scroll bar's thickness, its image's width
  // and its height, give the same number.
  EXPECT_EQ(FindItem("ScrollBar_HorzBack")->width, FindItem("ScrollBar_HorzBack")->height);
  // The bottom row of the table: buttons 28 apart.
  for (const char* name : {"btn_SortBomb", "btn_510K", "btn_Sort3", "btn_Sort2", "btn_Sort1", "btn_SortType",
                           "btn_SortBig", "btn_SortSmall", "btn_SortCard"})
    EXPECT_LE(FindItem(name)->width, 28) << name;
  // Auto-play and result buttons 70 apart at the bottom left.
  EXPECT_LE(FindItem("btn_AutoPlay")->width / 2.0 + FindItem("btn_CheckResult")->width / 2.0, 70);
  EXPECT_LE(FindItem("btn_CancelAutoPlay")->width / 2.0 + FindItem("btn_CheckResult")->width / 2.0, 70);
}

TEST(SkinInventoryTest, TitlesThatDifferOnlyInCaseAreTwoResources) {
  ASSERT_NE(FindItem("Snd_msg"), nullptr);
  ASSERT_NE(FindItem("snd_msg"), nullptr);
  EXPECT_NE(FindItem("Snd_msg"), FindItem("snd_msg"));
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
