// Selection, the caret, the clipboard and the input method's window, all
// under scripted input through the host window: presses, drags, double
// clicks, Ctrl and Shift chords, typed and pasted GBK text.
#include <gtest/gtest.h>

#include <string>

#include "engine/objects/views/Canvas.h"
#include "tests/engine/objects/richtext/RichTextTestKit.h"

namespace {

using namespace richtexttest;

constexpr uint32_t kSelectable = RTV_SELECTABLE | RTV_KEEP_VISIBLE | RTV_RENDER_NOW;

class RichTextInputTest : public RichTextTest {
 protected:
  std::string Selected(const RichText& view) {
    return view.GetSelectionStart() ? view.RangeText(view.GetSelectionStart(), view.GetSelectionEnd()) : "";
  }
  // A drag with the left button from one node's left edge to another's
  // (index -1: right of the last node).
  void Drag(const RichText& view, int from, int to) {
    const plat::POINT a = PointOn(view, *NodeAt(view, from));
    const TextNode* last = view.GetLastNode();
    const plat::POINT b = to >= 0 ? PointOn(view, *NodeAt(view, to)) : PointOn(view, *last, last->width + 3);
    Play(plat::InputScript()
             .Move(a.x, a.y)
             .Down(plat::MouseButton::Left, a.x, a.y)
             .At(50)
             .Move((a.x + b.x) / 2, b.y)
             .At(100)
             .Move(b.x, b.y)
             .At(150)
             .Up(plat::MouseButton::Left, b.x, b.y),
         600);
  }
  void DoubleClick(const RichText& view, int index) {
    const plat::POINT p = PointOn(view, *NodeAt(view, index), 2);
    Play(plat::InputScript()
             .Move(p.x, p.y)
             .Click(plat::MouseButton::Left, p.x, p.y)
             .At(100)
             .Click(plat::MouseButton::Left, p.x, p.y),
         600);
  }
  // The caret canvas's left edge and top on the screen.
  static plat::POINT CaretAt(const Canvas& caret) {
    return {static_cast<int32_t>(caret.GetLeft()), static_cast<int32_t>(caret.GetTop())};
  }
  Canvas* CaretOf(const RichText& view) {
    // The caret is the selection canvas's only child.
    for (int32_t handle = 1; handle < 4096; ++handle) {
      auto* canvas = dynamic_cast<Canvas*>(objects_->FindByHandle(handle));
      if (canvas && canvas->GetPixelWidth() == 1 && canvas->GetParent() &&
          canvas->GetParent()->GetParent() == view.GetTextCanvas())
        return canvas;
    }
    return nullptr;
  }
};

// Drags select in reading order whichever way they run; Ctrl+C copies the
// range; a drag past the end of the text selects to the end.
TEST_F(RichTextInputTest, DragsSelectInReadingOrderAndCtrlCCopies) {
  RichText* view = MakeView(300, 100, kSelectable);
  view->AppendText("hello world");
  Settle();
  struct Case {
    int from, to;
    const char* selected;
  };
  const Case cases[] = {
      {6, 0, "hello "},  // backwards from 'w' to 'h'
      {0, 6, "hello "},  // forwards
      {2, 4, "ll"},
      {6, -1, "world"},  // past the end of the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    Drag(*view, c.from, c.to);
    EXPECT_EQ(Selected(*view), c.selected);
    ChordKey(plat::VK_CONTROL, 'C');
    EXPECT_EQ(Clipboard(), c.selected);
  }
}

// Ctrl+C while the button is still held copies nothing.
TEST_F(RichTextInputTest, CopyDuringADragLeavesTheClipboard) {
  RichText* view = MakeView(300, 100, kSelectable);
  view->AppendText("hello world");
  Settle();
  ASSERT_TRUE(plat::SetClipboardText("before"));
  const plat::POINT a = PointOn(*view, *NodeAt(*view, 0));
  const plat::POINT b = PointOn(*view, *NodeAt(*view, 5));
  Play(plat::InputScript()
           .Move(a.x, a.y)
           .Down(plat::MouseButton::Left, a.x, a.y)
           .At(50)
           .Move(b.x, b.y)
           .At(100)
           .KeyDown(plat::VK_CONTROL)
           .At(120)
           .Key('C')
           .At(160)
           .KeyUp(plat::VK_CONTROL));
  EXPECT_EQ(Selected(*view), "hello");
  EXPECT_EQ(Clipboard(), "before");
  Release(b.x, b.y);
  ChordKey(plat::VK_CONTROL, 'C');
  EXPECT_EQ(Clipboard(), "hello");
}

// A double click selects a Latin word without its space, or one Chinese
// character.
TEST_F(RichTextInputTest, DoubleClicksSelectAWordOrOneCharacter) {
  RichText* view = MakeView(300, 100, kSelectable);
  view->AppendText("one two\nthree 中文字");
  Settle();
  struct Case {
    int index;
    const char* selected;
  };
  const Case cases[] = {
      {1, "one"}, {5, "two"}, {9, "three"}, {14, "中"}, {15, "文"}, {16, "字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    DoubleClick(*view, c.index);
    EXPECT_EQ(Selected(*view), c.selected);
  }
}

// Copying a selection with a picture gives its placeholder; the text goes
// through the platform clipboard as GBK and comes back as the same bytes.
TEST_F(RichTextInputTest, CopiesCarryPlaceholdersAndGbkText) {
  RichText* view = MakeView(300, 100, kSelectable);
  view->AppendText("中<z=pic,0,14,14>文");
  Settle();
  const plat::POINT p = PointOn(*view, *NodeAt(*view, 0));
  Click(p.x, p.y);  // the focus, for the keys
  view->SelectAll();
  ChordKey(plat::VK_CONTROL, 'C');
  EXPECT_EQ(Clipboard(), "中[图片]文");
  // Nothing selected puts an empty text there.
  view->ClearSelection();
  ChordKey(plat::VK_CONTROL, 'C');
  EXPECT_EQ(Clipboard(), "");
}

// Presses place the caret by the character halves; a caret after a
// trailing line break stands at the left of the next, empty line.
TEST_F(RichTextInputTest, PressesPlaceTheCaret) {
  EditBox* box = MakeEditBox(200, 60, 0);
  box->SetFontSize(14);
  box->AppendText("abc\n");
  Settle();
  struct Case {
    int index, dx;
    int caretIndex;  // -1: the end
  };
  const Case cases[] = {{0, 1, 0}, {0, 5, 1}, {1, 2, 1}, {2, 6, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << "+" << c.dx);
    const plat::POINT p = PointOn(*box, *NodeAt(*box, c.index), c.dx);
    Click(p.x, p.y);
    Settle(600);
    EXPECT_EQ(IndexOf(*box, box->GetCaretNode()), c.caretIndex);
  }
  Canvas* caret = CaretOf(*box);
  ASSERT_NE(caret, nullptr);
  box->SetCaret(nullptr);
  const plat::RECT r = box->GetViewRect();
  EXPECT_EQ(CaretAt(*caret).x, r.left + 1);
  EXPECT_EQ(CaretAt(*caret).y, r.top + 14);
  EXPECT_EQ(caret->GetPixelHeight(), 14);
  EXPECT_TRUE(caret->IsVisible());
}

// Arrows move the caret; Shift with them selects from where the caret
// stood; Left with a selection collapses it to its start.
TEST_F(RichTextInputTest, ShiftArrowsSelectAndArrowsCollapse) {
  EditBox* box = MakeEditBox(200, 30, 0);
  box->SetFocus();
  Play(plat::InputScript().Text(u8"abcd"));
  ASSERT_EQ(TextOf(*box), "abcd");
  ChordKey(plat::VK_SHIFT, plat::VK_LEFT);
  ChordKey(plat::VK_SHIFT, plat::VK_LEFT);
  EXPECT_EQ(Selected(*box), "cd");
  ChordKey(plat::VK_SHIFT, plat::VK_RIGHT);
  EXPECT_EQ(Selected(*box), "d");
  ChordKey(plat::VK_SHIFT, plat::VK_LEFT);
  ChordKey(plat::VK_SHIFT, plat::VK_LEFT);
  ChordKey(plat::VK_CONTROL, 'C');
  EXPECT_EQ(Clipboard(), "bcd");
  Key(plat::VK_LEFT);
  EXPECT_FALSE(box->HasSelection());
  EXPECT_EQ(IndexOf(*box, box->GetCaretNode()), 1);
  Key(plat::VK_LEFT);
  EXPECT_EQ(IndexOf(*box, box->GetCaretNode()), 0);
  Key(plat::VK_LEFT);  // at the start: stays
  EXPECT_EQ(IndexOf(*box, box->GetCaretNode()), 0);
  // Typing over a selection replaces it.
  ChordKey(plat::VK_SHIFT, plat::VK_RIGHT);
  ChordKey(plat::VK_SHIFT, plat::VK_RIGHT);
  Play(plat::InputScript().Text(u8"X"));
  EXPECT_EQ(TextOf(*box), "Xcd");
  for (int i = 0; i < 5; ++i) Key(plat::VK_RIGHT);
  EXPECT_EQ(box->GetCaretNode(), nullptr);
}

// Up and Down move between lines of a multi-line box at the same x.
TEST_F(RichTextInputTest, UpAndDownKeepTheColumn) {
  EditBox* box = MakeEditBox(200, 80, 0);
  box->SetFontSize(14);
  box->AppendText("abcdef\nab\nabcdef");
  box->SetFocus();
  box->SetCaret(NodeAt(*box, 4));  // before 'e' of the first line
  Key(plat::VK_DOWN);
  EXPECT_EQ(IndexOf(*box, box->GetCaretNode()), 9);  // the end of "ab": its line break
  Key(plat::VK_DOWN);
  EXPECT_EQ(NodeAt(*box, IndexOf(*box, box->GetCaretNode()))->lineTop, NodeAt(*box, 10)->lineTop);
  Key(plat::VK_UP);
  Key(plat::VK_UP);
  EXPECT_EQ(NodeAt(*box, IndexOf(*box, box->GetCaretNode()))->lineTop, 0);
  Key(plat::VK_UP);  // on the first line: stays
  EXPECT_EQ(NodeAt(*box, IndexOf(*box, box->GetCaretNode()))->lineTop, 0);
}

// The input method's window follows the caret as text is typed and the
// caret moves.
TEST_F(RichTextInputTest, TheInputMethodWindowFollowsTheCaret) {
  EditBox* box = MakeEditBox(200, 30, 0);
  box->SetFocus();
  Canvas* caret = CaretOf(*box);
  ASSERT_NE(caret, nullptr);
  auto expectAtCaret = [&](const char* when) {
    SCOPED_TRACE(when);
    plat::RECT ime{};
    ASSERT_TRUE(plat::GetImeCompositionRect(hwnd(), &ime));
    plat::RECT world{};
    box->ObjectApi::GetViewRect(&world);
    EXPECT_EQ(ime.left, CaretAt(*caret).x - world.left);
    EXPECT_EQ(ime.top, CaretAt(*caret).y - world.top);
  };
  expectAtCaret("empty");
  const int32_t startX = CaretAt(*caret).x;
  Play(plat::InputScript().Text(u8"ab中"));
  ASSERT_EQ(TextOf(*box), "ab中");
  expectAtCaret("after typing");
  // The box's font is its height less 2: 28 pixels, 14 for 'a' and 'b'.
  EXPECT_EQ(CaretAt(*caret).x, startX - 1 + 14 + 14 + 28);
  Key(plat::VK_LEFT);
  expectAtCaret("after Left");
  EXPECT_EQ(CaretAt(*caret).x, startX - 1 + 28);
}

}  // namespace
