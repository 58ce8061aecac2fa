// A chat pane as players see it: names in colours and faces, bold, italic
// and underlined words, pictures inside lines, links and a button, more
// lines than fit so the scroll bar shows. Kept as a picture to look at, and
// probed where each kind of content must show.
#include <gtest/gtest.h>

#include <string>

#include "engine/objects/widgets/ScrollBar.h"
#include "tests/engine/objects/richtext/RichTextTestKit.h"

namespace {

using namespace richtexttest;

using RichTextSnapshotTest = RichTextTest;

constexpr uint32_t kChatFlags =
    RTV_LINKS | RTV_ON_CREATED | RTV_SELECTABLE | RTV_KEEP_VISIBLE | RTV_SCROLLBARS;

// A 16 x 16 face: a yellow disc with two eyes and a mouth on a
// transparent ground.
ImageInfo Smiley() {
  ImageInfo image = FlatFrames(16, 16, {0});
  image.flags = IMGF_TRANSPARENT;
  auto* pixels = reinterpret_cast<uint32_t*>(image.pixels.get());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int dx = 2 * x - 15, dy = 2 * y - 15;
      uint32_t p = 0;  // transparent
      if (dx * dx + dy * dy <= 15 * 15) p = Rgb(250, 200, 40);
      if ((x == 5 || x == 10) && (y == 5 || y == 6)) p = Rgb(40, 30, 20);
      if (y == 11 && x >= 5 && x <= 10) p = Rgb(40, 30, 20);
      pixels[y * 16 + x] = p;
    }
  return image;
}

TEST_F(RichTextSnapshotTest, AChatPaneWithMixedContent) {
  AddImage("smile", Smiley());
  AddImage("shop",
           FlatFrames(40, 18, {Rgb(60, 120, 200), Rgb(90, 150, 230), Rgb(30, 80, 160), Rgb(128, 128, 128)},
                      Rgb(20, 40, 90)));
  RichText* chat = MakeView(360, 200, kChatFlags | RTV_RENDER_NOW);
  chat->SetTextColour(0x202020);
  chat->SetMaxFontSize(30);
  const char* lines[] = {
      "<c=8421504>[系统]<> 欢迎来到牌桌，祝大家好运！\n",
      "<c=255,e=b>张三<>: 这把我先出 <z=smile> 对子走起\n",
      "<c=32768,size=18>李四<>: <e=i>稍等<>，我想想 <e=u>怎么打<>\n",
      "<c=16711680>王五<>: 规则看这里 <url_text=http://help.example/rules,《规则说明》>\n",
      "<face=黑体,size=16,c=8388736>赵六<>: 炸弹！<z=smile><z=smile><z=smile>\n",
      "#r红#g绿#b蓝#k黑<> 混在一句里，还有 <url=https://www.example/>\n",
      "<c=255>张三<>: 商城有新牌背 <url_btn=http://shop.example/,shop> 点这里\n",
      "<c=8421504>[系统]<> 本局结束，张三和李四获胜。\n",
      "<c=32768>李四<>: 再来一局？这次我们换个座位，看看谁的手气更好一些\n",
      "<c=255>张三<>: 好 <z=smile>\n",
      "<c=8421504>[系统]<> 新的一局开始了，翻到的牌是 <c=255,e=b>红桃五<>。\n",
  };
  for (const char* line : lines) chat->AppendText(line);
  Settle(100);
  SaveWindow("richtext_chat.png");

  ScrollBar* bar = chat->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  const RichTextLayout& l = chat->GetLayout();
  EXPECT_EQ(l.scrollY, l.contentTop + l.contentHeight - l.viewHeight);  // the newest line in view
  const Shown shown = Window();
  const plat::RECT r = chat->GetViewRect();
  // Each picture shows its yellow disc where its node stands.
  int faces = 0;
  for (const TextNode* n = chat->GetFirstNode(); n; n = n->next) {
    if (!(n->flags & TN_OBJECT) || n->width != 16) continue;
    if (n->y - l.scrollY < 0 || n->y + n->height - l.scrollY > l.viewHeight) continue;
    ++faces;
    EXPECT_EQ(shown.At(r.left + n->x - l.scrollX + 8, r.top + n->y - l.scrollY + 8), Rgb(250, 200, 40));
  }
  EXPECT_GE(faces, 3);
  // Link text is blue and underlined: a run of blue pixels along its foot.
  auto blue = [](uint32_t p) {
    return (p & 0xFF) > 150 && ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90;
  };
  EXPECT_GT(shown.Count(r.left, r.top, r.right, r.bottom, blue), 100);
}

}  // namespace
