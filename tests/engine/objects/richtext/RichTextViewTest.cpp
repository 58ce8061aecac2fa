// Rich text views in the whole engine: markup read into nodes with their
// styles, links and embedded items; what is drawn; scrolling and the
// scroll bar; the line cap while the pointer is on a link; deferred
// renders; hover pictures and clicks that open only web addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/ScrollBar.h"
#include "tests/engine/objects/richtext/RichTextTestKit.h"

namespace {

using namespace richtexttest;

constexpr uint32_t kChatFlags =
    RTV_LINKS | RTV_ON_CREATED | RTV_SELECTABLE | RTV_KEEP_VISIBLE | RTV_SCROLLBARS;

// A view that counts its renders.
class CountingView : public RichText {
 public:
  void Render(bool useCache) override {
    ++renders;
    RichText::Render(useCache);
  }
  int renders = 0;
};

using RichTextViewTest = RichTextTest;

// Styles as the nodes carry them, per character.
TEST_F(RichTextViewTest, TagsStyleTheirAppendOnly) {
  RichText* view = MakeView(300, 100, RTV_KEEP_VISIBLE);
  view->SetTextColour(0x000000);
  view->SetMaxFontSize(30);
  view->AppendText("a<c=255>b<>c<size=99>d");
  view->AppendText("e");
  ASSERT_EQ(TextOf(*view), "abcde");
  const uint32_t colours[] = {0x000000, 0x0000FF, 0x000000, 0x000000, 0x000000};
  const int sizes[] = {14, 14, 14, 30, 14};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(NodeAt(*view, i)->colour, colours[i]);
    EXPECT_EQ(NodeAt(*view, i)->height, sizes[i]);
  }
  // The 30-pixel 'd' makes its line taller: the characters share its bottom.
  EXPECT_EQ(NodeAt(*view, 0)->y + 14, NodeAt(*view, 3)->y + 30);
}

// A face longer than the table's entries is cut on a character boundary.
TEST_F(RichTextViewTest, LongFacesAreCutOnACharacterBoundary) {
  RichText* view = MakeView(300, 100, RTV_KEEP_VISIBLE);
  std::string face;
  for (int i = 0; i < 20; ++i) face += "宋";  // 40 bytes
  view->AppendText(("<face=x" + face + ">a").c_str());
  const TextNode* a = NodeAt(*view, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->face, nullptr);
  // 'x' and 15 two-byte characters fit 31 bytes; a 16th would split.
  EXPECT_EQ(std::strlen(a->face), 31u);
  EXPECT_EQ(std::string(a->face), "x" + face.substr(0, 30));
}

// Embedded items from markup, with and without live links.
TEST_F(RichTextViewTest, ObjectTagsMakeItemsOrFallBackToText) {
  struct Case {
    const char* markup;
    uint32_t flags;
    const char* text;  // "[]" for an item
    int width, height;
    const char* placeholder;
    bool button;
  };
  const Case cases[] = {
      {"<z=pic,0,16,16>", 0, "[]", 16, 16, "[图片]", false},
      {"<z=pic,0,16>", 0, "[]", kPictureSize, kPictureSize, "[图片]", false},
      {"<z=pic>", 0, "[]", kPictureSize, kPictureSize, "[图片]", false},
      {"<z=missing>", 0, "", 0, 0, nullptr, false},
      {"<z=>", 0, "<z=>", 0, 0, nullptr, false},
      {"<m=pic>", 0, "[]", kPictureSize, kPictureSize, "[图片]", false},
      {"<url_btn=http://b.example/,pic>", RTV_LINKS, "[]", kPictureSize, kPictureSize, "http://b.example/",
       true},
      {"<url_btn=http://b.example/,pic>", 0, "<url_btn=http://b.example/,pic>", 0, 0, nullptr, false},
      {"<url_btn=http://b.example/>", RTV_LINKS, "<url_btn=http://b.example/>", 0, 0, nullptr, false},
      {"a<z=pic,0,8,8>b", 0, "a[]b", 8, 8, "[图片]", false},
  };
  RichText* view = MakeView(300, 100, RTV_KEEP_VISIBLE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    view->Clear();
    view->EnableLinks(c.flags & RTV_LINKS);
    view->AppendText(c.markup);
    EXPECT_EQ(TextOf(*view), c.text);
    if (!c.placeholder) continue;
    const TextNode* node = nullptr;
    for (const TextNode* n = view->GetFirstNode(); n; n = n->next)
      if (n->flags & TN_OBJECT) node = n;
    ASSERT_NE(node, nullptr);
    auto* item = dynamic_cast<RichItem*>(objects_->FindByHandle(static_cast<int32_t>(node->code)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(node->width, c.width);
    EXPECT_EQ(node->height, c.height);
    EXPECT_STREQ(item->GetPlaceholder(), c.placeholder);
    EXPECT_EQ((node->flags & TN_BUTTON) != 0, c.button);
  }
}

// What the view draws: 'b' in red, its neighbours in black, the white
// background around them.
TEST_F(RichTextViewTest, CharactersAreDrawnInTheirColours) {
  RichText* view = MakeView(200, 60, RTV_KEEP_VISIBLE | RTV_RENDER_NOW);
  view->SetTextColour(0x000000);
  view->SetFontSize(20);
  view->AppendText("H<c=255>H<>H");
  Settle();
  const Shown shown = Window();
  auto inkIn = [&](int index, auto&& test) {
    const TextNode* n = NodeAt(*view, index);
    const plat::RECT r = view->GetViewRect();
    return shown.Count(r.left + n->x, r.top + n->y, r.left + n->x + n->width, r.top + n->y + n->height, test);
  };
  auto red = [](uint32_t p) { return ((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90; };
  auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90; };
  EXPECT_GT(inkIn(1, red), 10);
  EXPECT_EQ(inkIn(0, red), 0);
  EXPECT_EQ(inkIn(2, red), 0);
  EXPECT_GT(inkIn(0, dark), 10);
  EXPECT_GT(inkIn(2, dark), 10);
  EXPECT_EQ(inkIn(1, dark), 0);
  const plat::RECT r = view->GetViewRect();
  EXPECT_EQ(shown.At(r.right - 3, r.bottom - 3), Over(Rgb(255, 255, 255), kBackgroundPixel));
  SaveWindow("richtext_colours.png");
}

// In password mode every character is drawn as asterisks: one for a one-byte
// character, two for a two-byte one, as the same view shows typed '*'.
TEST_F(RichTextViewTest, PasswordViewsDrawAsterisks) {
  RichText* secret = MakeView(200, 30, RTV_KEEP_VISIBLE | RTV_RENDER_NOW | RTV_PASSWORD);
  secret->AppendText("ab中");
  Settle();
  const std::vector<uint8_t> hidden(secret->GetTextCanvas()->GetPixels(),
                                    secret->GetTextCanvas()->GetPixels() + 200 * 30 * 4);
  secret->Hide();
  RichText* plain = MakeView(200, 30, RTV_KEEP_VISIBLE | RTV_RENDER_NOW);
  plain->AppendText("****");
  Settle();
  const std::vector<uint8_t> stars(plain->GetTextCanvas()->GetPixels(),
                                   plain->GetTextCanvas()->GetPixels() + 200 * 30 * 4);
  EXPECT_EQ(hidden, stars);
  EXPECT_NE(std::count(stars.begin(), stars.end(), 0), static_cast<long>(stars.size()));
}

// Ten appends within the render delay are drawn once; a view that renders
// at once draws each.
TEST_F(RichTextViewTest, RendersAreDeferredAndJoined) {
  auto* later = MakeView<CountingView>(200, 100, RTV_KEEP_VISIBLE);
  auto* now = MakeView<CountingView>(200, 100, RTV_KEEP_VISIBLE | RTV_RENDER_NOW);
  later->renders = now->renders = 0;
  for (int i = 0; i < 10; ++i) {
    later->AppendText("x");
    now->AppendText("x");
  }
  EXPECT_EQ(later->renders, 0);
  EXPECT_GE(now->renders, 10);
  Settle(20);
  EXPECT_EQ(later->renders, 1);
}

// Wrapping at the view width and the wheel's three-line steps, bounded at
// the end.
TEST_F(RichTextViewTest, LinesWrapAndTheWheelScrollsThreeLines) {
  RichText* view = MakeView(70, 100, RTV_RENDER_NOW);
  view->AppendText("abcdefghijklmnopqrst");  // 20 x 7 pixels: two full lines of 10
  EXPECT_EQ(NodeAt(*view, 9)->lineTop, 0);
  EXPECT_EQ(NodeAt(*view, 10)->lineTop, 16);
  EXPECT_EQ(NodeAt(*view, 10)->x, 0);
  view->Clear();
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "x\n";
  view->AppendText(lines.c_str());
  const RichTextLayout& l = view->GetLayout();
  ASSERT_EQ(l.scrollY, 0);
  // Three lines of 14-pixel characters.
  view->ScrollDown();
  EXPECT_EQ(l.scrollY, 42);
  for (int i = 0; i < 100; ++i) view->ScrollDown();
  EXPECT_EQ(l.scrollY, l.contentTop + l.contentHeight - l.viewHeight);
  view->ScrollToTop();
  // The wheel scrolls the focused view (a press gives it the focus).
  const plat::POINT inside = PointOn(*view, *NodeAt(*view, 0));
  Click(inside.x, inside.y);
  const plat::RECT r = view->GetViewRect();
  Play(plat::InputScript().Move(r.left + 5, r.top + 5).Wheel(-1, r.left + 5, r.top + 5));
  EXPECT_EQ(l.scrollY, 42);
  Play(plat::InputScript().Wheel(1, r.left + 5, r.top + 5));
  EXPECT_EQ(l.scrollY, 0);
}

// A single-line view keeps the end of a long text in sight with two pixels
// to spare; a growing view takes its content's height.
TEST_F(RichTextViewTest, SingleLineViewsFollowTheEndAndGrowingViewsTheirContent) {
  RichText* line = MakeView(50, 20, RTV_SINGLE_LINE | RTV_KEEP_VISIBLE | RTV_RENDER_NOW);
  line->AppendText("a long line of text");
  const RichTextLayout& l = line->GetLayout();
  EXPECT_EQ(l.contentWidth, 19 * 7);
  EXPECT_EQ(l.scrollX, l.contentWidth - 50 + 2);
  RichText* grow = MakeView(200, 100, RTV_GROW | RTV_RENDER_NOW);
  grow->AppendText("one\ntwo\nthree");
  EXPECT_EQ(grow->GetViewHeight(), grow->GetContentHeight());
  EXPECT_EQ(grow->GetViewHeight(), 32 + 14);
  // Text handed over with its buffer is appended and the buffer freed.
  char* text = new char[4];
  std::memcpy(text, "\nxy", 4);
  grow->AppendTextAndFree(text);
  EXPECT_EQ(TextOf(*grow), "one\ntwo\nthree\nxy");
}

// The scroll bar follows the content: shown once the text overflows, the
// text area narrowed by its width, its values the view's; a drag on the
// bar scrolls the view; the line cap moves what the bar counts from.
TEST_F(RichTextViewTest, TheScrollBarFollowsTheView) {
  RichText* view = MakeView(200, 100, RTV_KEEP_VISIBLE | RTV_SCROLLBARS | RTV_RENDER_NOW);
  ScrollBar* bar = view->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  const RichTextLayout& l = view->GetLayout();
  view->AppendText("one line");
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(l.viewWidth, 200);
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line\n";
  view->AppendText(lines.c_str());
  ASSERT_TRUE(bar->IsVisible());
  EXPECT_EQ(l.viewWidth, 200 - static_cast<int32_t>(bar->GetWidth()));
  auto expectInStep = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(bar->GetPosition(), l.scrollY - l.contentTop);
    EXPECT_EQ(bar->GetPage(), l.viewHeight);
    EXPECT_EQ(bar->GetTotal(), l.contentHeight);
  };
  expectInStep("kept at the end");
  EXPECT_EQ(l.scrollY, l.contentTop + l.contentHeight - l.viewHeight);
  // The bar reports a drag: the view scrolls there.
  ScrollInfo info{32, 100, double(l.contentHeight)};
  MessageRecord changed;
  view->HandleMessage(
      MakeMessage(&changed, view->GetHandle(), EV_SCROLL_CHANGED, reinterpret_cast<intptr_t>(&info)));
  EXPECT_EQ(l.scrollY, l.contentTop + 32);
  expectInStep("after the bar's report");
  view->SetMaxLines(10);
  EXPECT_GT(l.contentTop, 0);
  view->ScrollToEnd();
  expectInStep("after trimming");
  // Cleared, the bar goes and the text area takes its width back.
  view->Clear();
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(l.viewWidth, 200);
}

// Deleting text below the top of the view brings the view back onto what
// is left instead of showing nothing.
TEST_F(RichTextViewTest, DeletionsKeepTheScrollPositionOnTheText) {
  RichText* view = MakeView(200, 50, RTV_KEEP_VISIBLE | RTV_RENDER_NOW);
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line\n";
  view->AppendText(lines.c_str());
  const RichTextLayout& l = view->GetLayout();
  ASSERT_GT(l.scrollY, 200);
  view->DeleteRange(NodeAt(*view, 10), nullptr);
  EXPECT_EQ(l.scrollY, l.contentTop);
  EXPECT_NE(l.FindNodeAtY(l.scrollY), nullptr);
  view->AppendText(lines.c_str());
  view->DeleteRange(NodeAt(*view, 60), nullptr);
  EXPECT_EQ(l.scrollY, l.contentTop + l.contentHeight - l.viewHeight);
}

// The line cap drops the oldest lines while the pointer rests on a link in
// them, the caret stands in them and a selection runs through them: the
// link is let go and deleted, caret and selection move onto kept nodes.
TEST_F(RichTextViewTest, TrimmingUnderTheHoveredLinkLeavesNoStalePointers) {
  RichText* view = MakeView(300, 100, kChatFlags | RTV_RENDER_NOW);
  view->SetMaxLines(3);
  view->AppendText("<url_text=http://a.example/,first link>\n");
  view->AppendText("two\n");
  Settle();
  MoveOnto(*view, 2);
  const int32_t link = view->GetHoveredLink();
  ASSERT_NE(link, 0);
  view->SelectRange(NodeAt(*view, 1), NodeAt(*view, 13));
  for (int i = 0; i < 4; ++i) view->AppendText("more\n");
  EXPECT_EQ(view->GetHoveredLink(), 0);
  EXPECT_EQ(view->GetLayout().lineCount, 3);
  Settle();
  EXPECT_EQ(objects_->FindByHandle(link), nullptr);
  // Whatever the selection became, it stands on nodes of the text.
  for (const TextNode* node : {view->GetSelectionStart(), view->GetSelectionEnd(), view->GetCaretNode()}) {
    if (node) {
      EXPECT_GE(IndexOf(*view, node), 0);
    }
  }
  // Moving, rendering and clicking go on over the kept text.
  MoveOnto(*view, 0);
  view->Render(true);
  const plat::POINT p = PointOn(*view, *NodeAt(*view, 0));
  Click(p.x, p.y);
  EXPECT_TRUE(opened.empty());
}

// Clicking a link hands its address to the safe opener: web addresses are
// opened, anything else is refused.
TEST_F(RichTextViewTest, LinksOpenOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"http://a.example/x?y=1", true}, {"https://a.example/", true}, {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},    {"ftp://a.example/", false},  {"-n http://a.example/", false},
      {"http://a.example/ --x", false},
  };
  RichText* view = MakeView(300, 100, kChatFlags | RTV_RENDER_NOW);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    view->Clear();
    view->AppendText((std::string("<url_text=") + c.url + ",open me>").c_str());
    Settle();
    const plat::POINT p = PointOn(*view, *NodeAt(*view, 1));
    Click(p.x, p.y);
    Settle(600);  // no double click with the next case's press
    if (c.opens) {
      EXPECT_EQ(opened, std::vector<std::string>{c.url});
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
  // A view without selection takes no presses: its links stay shut, but
  // hovering still shows the hand.
  RichText* quiet = MakeView(300, 100, RTV_LINKS | RTV_RENDER_NOW);
  quiet->SetPosition(kCentreX, kCentreY + 150);
  quiet->AppendText("<url_text=http://a.example/,open me>");
  Settle();
  opened.clear();
  const plat::POINT q = PointOn(*quiet, *NodeAt(*quiet, 1));
  Click(q.x, q.y);
  Settle();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(plat::GetCursor(), plat::LoadCursor(nullptr, plat::IDC_HAND));
}

// Hover pictures: moving from one link to the next fades the second in and
// hides the first; leaving the text hides it and gives the arrow.
TEST_F(RichTextViewTest, HoverPicturesFollowThePointer) {
  RichText* view = MakeView(300, 100, kChatFlags | RTV_RENDER_NOW);
  view->AppendText("<url_text=http://a.example/,aaaa,pic> <url_text=http://b.example/,bbbb,pic>");
  Settle();
  auto pictureOf = [&](int index) {
    UrlLink* link = view->FindLinkOfNode(NodeAt(*view, index));
    return link ? link->GetHoverPicture() : nullptr;
  };
  Sprite* first = pictureOf(0);
  Sprite* second = pictureOf(5);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->IsVisible());
  MoveOnto(*view, 1);
  EXPECT_TRUE(first->IsVisible());
  EXPECT_EQ(plat::GetCursor(), plat::LoadCursor(nullptr, plat::IDC_HAND));
  Settle(500);
  EXPECT_DOUBLE_EQ(first->GetAlpha(), 1.0);
  MoveOnto(*view, 6);
  EXPECT_FALSE(first->IsVisible());
  EXPECT_TRUE(second->IsVisible());
  // Below the text: the arrow, and nothing shown.
  const plat::RECT r = view->GetViewRect();
  Move(r.left + 5, r.bottom - 5);
  EXPECT_FALSE(second->IsVisible());
  EXPECT_EQ(plat::GetCursor(), plat::LoadCursor(nullptr, plat::IDC_ARROW));
  EXPECT_EQ(view->GetHoveredLink(), 0);
}

// Button items: frames for hover, press and disabled; a click opens the
// address through the view.
TEST_F(RichTextViewTest, ButtonItemsShowTheirStateAndOpenTheirAddress) {
  RichText* view = MakeView(300, 100, RTV_LINKS | RTV_KEEP_VISIBLE | RTV_RENDER_NOW);
  view->AppendText("go <url_btn=https://c.example/,pic>");
  Settle();
  const TextNode* node = NodeAt(*view, 3);
  ASSERT_TRUE(node->flags & TN_BUTTON);
  auto* item = dynamic_cast<RichItem*>(objects_->FindByHandle(static_cast<int32_t>(node->code)));
  ASSERT_NE(item, nullptr);
  auto* body = dynamic_cast<Sprite*>(item->GetBody());
  ASSERT_NE(body, nullptr);
  const plat::POINT p = PointOn(*view, *node, kPictureSize / 2);
  Move(p.x, p.y);
  EXPECT_EQ(body->GetFrame(), 1);
  Press(p.x, p.y);
  EXPECT_EQ(body->GetFrame(), 2);
  Release(p.x, p.y);
  Settle();
  EXPECT_EQ(body->GetFrame(), 1);
  EXPECT_EQ(opened, std::vector<std::string>{"https://c.example/"});
  MessageRecord state;
  item->HandleMessage(MakeMessage(&state, item->GetHandle(), EV_DISABLED));
  EXPECT_EQ(body->GetFrame(), 3);
  item->HandleMessage(MakeMessage(&state, item->GetHandle(), EV_ENABLED));
  EXPECT_EQ(body->GetFrame(), 1);
  // The picture is drawn where its node stands.
  EXPECT_EQ(Pixel(p.x, p.y), kPictureFrames[1]);
}

// Items appended by callers: placeholders, removal with and without the
// object, and an item wider than the view told the view's size.
TEST_F(RichTextViewTest, CallerItemsAreKeptOrDeletedWithTheirNodes) {
  RichText* view = MakeView(200, 100, RTV_KEEP_VISIBLE | RTV_RENDER_NOW);
  auto* animation = Make<RichItem>();
  animation->CreateAnimation("pic", 0, 0);
  EXPECT_STREQ(animation->GetPlaceholder(), "[动画]");
  ImageRef image;
  paint_->GetImageRef(&image, "pic", 0);
  auto* picture = Make<RichItem>();
  picture->CreatePicture(image, 0, 0);
  view->AppendItem(animation);
  view->AppendItem(picture);
  view->AppendItem(nullptr);
  EXPECT_EQ(TextOf(*view), "[][]");
  const int32_t a = animation->GetHandle(), b = picture->GetHandle();
  view->RemoveItem(a, false);
  view->RemoveItem(b, true);
  Settle();
  EXPECT_EQ(TextOf(*view), "");
  EXPECT_NE(objects_->FindByHandle(a), nullptr);
  EXPECT_EQ(objects_->FindByHandle(b), nullptr);
  // Hiding takes a node's room; showing gives it back.
  view->AppendText("ab");
  const int32_t bX = NodeAt(*view, 1)->x;
  view->HideNodeAt(0);
  view->SetViewSize(200, 100);
  EXPECT_EQ(NodeAt(*view, 1)->x, 0);
  view->ShowAllNodes();
  view->SetViewSize(200, 100);
  EXPECT_EQ(NodeAt(*view, 1)->x, bX);
  view->HideNodeAt(99);  // out of range: nothing
  view->DeleteNodeAt(99);
  EXPECT_EQ(TextOf(*view), "ab");
}

}  // namespace
