// Line breaking, line caps, insertion and deletion, and hit tests of the
// rich text layout, on nodes made as the markup makes them: a one-byte
// character is half the size wide, a two-byte one the size.
#include "engine/objects/richtext/RichTextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/richtext/Markup.h"

namespace {

class LayoutTest : public ::testing::Test, public RichTextLayoutOwner {
 protected:
  LayoutTest() {
    layout.viewWidth = 200;
    layout.viewHeight = 100;
  }

  void OnFreeNode(TextNode* node) override { freed.push_back(Text(node)); }

  TextNode* Char(const char* p, int32_t size = 14) {
    TextNode* node = layout.NewNode();
    const int32_t length = MarkupCharLength(p);
    node->code = PackCharacter(p, length);
    node->height = static_cast<uint16_t>(size);
    node->width = static_cast<uint16_t>(length == 2 ? size : size / 2);
    node->flags = length == 2 ? TN_DOUBLE : TN_SINGLE;
    if (*p == '\n') node->flags |= TN_LINE_BREAK;
    return node;
  }
  TextNode* Item(int32_t width, int32_t height, uint32_t handle = 1) {
    TextNode* node = layout.NewNode();
    node->width = static_cast<uint16_t>(width);
    node->height = static_cast<uint16_t>(height);
    node->code = handle;
    node->flags = TN_OBJECT;
    return node;
  }
  // Appends the characters of `text` as one flush, before `caret` when given.
  void Append(const std::string& text, int32_t size = 14, TextNode* caret = nullptr) {
    for (size_t i = 0; i < text.size();) {
      TextNode* node = Char(text.c_str() + i, size);
      i += (node->flags & TN_DOUBLE) ? 2 : 1;
      layout.AppendPending(node);
    }
    layout.FlushPending(caret);
  }
  void AppendItem(int32_t width, int32_t height) {
    layout.AppendPending(Item(width, height));
    layout.FlushPending(nullptr);
  }
  static std::string Text(const TextNode* node) {
    if (!node) return "<end>";
    if (node->flags & TN_OBJECT) return "[item]";
    return std::string(NodeText(*node));
  }
  std::string AllText() const {
    std::string out;
    for (const TextNode* n = layout.GetFirst(); n; n = n->next) out += Text(n);
    return out;
  }
  // "text@lineTop" per line.
  std::string Lines() const {
    std::string out;
    int32_t top = -1;
    for (const TextNode* n = layout.GetFirst(); n; n = n->next) {
      if (!IsShownNode(*n)) continue;
      if (n->lineTop != top) {
        if (top != -1) out += ' ';
        top = n->lineTop;
        out += std::to_string(top) + ":";
      }
      out += Text(n) == "\n" ? "|" : Text(n);
    }
    return out;
  }
  TextNode* Nth(int32_t index) const { return layout.NodeAt(index); }

  RichTextLayout layout{this};
  std::vector<std::string> freed;
};

TEST_F(LayoutTest, LineTopsFollowTheSpacingRule) {
  struct Case {
    const char* name;
    double spacing;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {"a fifth of the height, truncated", 0.2, "0:a| 16:b| 32:c"},
      {"fixed pixels", -5, "0:a| 19:b| 38:c"},
      {"none", 0, "0:a| 14:b| 28:c"},
  };
  for (const Case& c : cases) {
    layout.Clear();
    layout.lineSpacing = c.spacing;
    Append("a\nb\nc");
    EXPECT_EQ(Lines(), c.lines) << c.name;
    EXPECT_EQ(layout.lineCount, 2) << c.name;  // the open last line is not counted
  }
}

TEST_F(LayoutTest, AppendsContinueTheOpenLine) {
  Append("ab");
  Append("cd");
  EXPECT_EQ(Lines(), "0:abcd");
  EXPECT_EQ(Nth(3)->x, 21);
  EXPECT_EQ(layout.continueX, 28);
  EXPECT_EQ(layout.nodeCount, 4);
  EXPECT_EQ(layout.lineCount, 0);
  EXPECT_EQ(layout.contentHeight, 14);
}

TEST_F(LayoutTest, LinesWrapAtTheViewWidth) {
  layout.viewWidth = 30;  // four 7-pixel characters
  Append("abcdefghi");
  EXPECT_EQ(Lines(), "0:abcd 16:efgh 32:i");
  EXPECT_EQ(layout.lineCount, 2);
  // A two-byte character wraps whole.
  layout.Clear();
  Append("ab\xD6\xD0\xD6\xD0");
  EXPECT_EQ(Lines(), "0:ab\xD6\xD0 16:\xD6\xD0");
  // Wrapping also happens between appends.
  layout.Clear();
  Append("abc");
  Append("de");
  EXPECT_EQ(Lines(), "0:abcd 16:e");
}

TEST_F(LayoutTest, NodesOfALineShareTheirBottomEdge) {
  Append("a");
  AppendItem(30, 30);
  Append("b");
  EXPECT_EQ(Lines(), "0:a[item]b");
  // The taller picture moved the character laid out before it down, and the
  // render cache is told to redraw from that line.
  EXPECT_EQ(Nth(0)->y, 16);
  EXPECT_EQ(Nth(1)->y, 0);
  EXPECT_EQ(Nth(2)->y, 16);
  EXPECT_EQ(layout.cacheLastX, 0);
  EXPECT_EQ(layout.cacheLastY, -1);
  EXPECT_EQ(layout.lastLineHeight, 30);
  Append("\nc");
  EXPECT_EQ(Lines(), "0:a[item]b| 36:c");  // 30 + 6
}

TEST_F(LayoutTest, ANodeWiderThanTheViewStandsAlone) {
  layout.viewWidth = 7;
  Append(
      "\xD6\xD0"
      "a");
  // The 14-pixel character has no line to go on; the next line starts 14
  // pixels lower.
  EXPECT_EQ(Nth(0)->x, 0);
  EXPECT_EQ(Nth(1)->lineTop, 14);
  EXPECT_EQ(Nth(1)->x, 0);
}

TEST_F(LayoutTest, TheLineCapKeepsTheNewestLines) {
  layout.maxLines = 3;
  layout.viewHeight = 32;
  Append("a\nb\nc\nd");
  EXPECT_EQ(Lines(), "0:a| 16:b| 32:c| 48:d");
  EXPECT_TRUE(freed.empty());
  Append("\ne");
  // Four lines remain: three completed and the open one.
  EXPECT_EQ(Lines(), "16:b| 32:c| 48:d| 64:e");
  EXPECT_EQ(freed, (std::vector<std::string>{"a", "\n"}));
  EXPECT_EQ(layout.contentTop, 14);  // the removed line's bottom
  EXPECT_EQ(layout.contentHeight, 78 - 14);
  EXPECT_EQ(layout.scrollY, 14);
  EXPECT_EQ(layout.nodeCount, 7);
  EXPECT_EQ(layout.lineCount, 3);
  // Scrolled to the end, the last line stands at the view's bottom.
  EXPECT_EQ(layout.ClampScroll(1 << 20), 14 + 64 - 32);
  EXPECT_EQ(layout.ClampScroll(-5), 14);
}

TEST_F(LayoutTest, TrimmingPadsOnceAndKeepsShortTextsAtTheTop) {
  layout.viewHeight = 30;
  layout.editMode = true;
  Append("a\nb\nc");  // 46 high
  EXPECT_EQ(layout.contentHeight, 46 + 16);
  layout.TrimToMaxLines();
  EXPECT_EQ(layout.contentHeight, 46 + 16);
  layout.editMode = false;
  layout.bottomPadding = 5;
  layout.TrimToMaxLines();
  EXPECT_EQ(layout.contentHeight, 46 + 5);
  layout.Clear();
  layout.scrollY = 9;
  Append("a");
  EXPECT_EQ(layout.scrollY, 0);
}

TEST_F(LayoutTest, InsertingBeforeTheCaretRelaysTheTail) {
  Append("abcd");
  TextNode* c = Nth(2);
  Append("X", 14, c);
  EXPECT_EQ(AllText(), "abXcd");
  EXPECT_EQ(c->x, 21);
  EXPECT_EQ(layout.nodeCount, 5);
  EXPECT_EQ(layout.GetLast(), Nth(4));
  // Before the first node.
  Append("Y", 14, Nth(0));
  EXPECT_EQ(AllText(), "YabXcd");
  EXPECT_EQ(Nth(1)->x, 7);
  // A caret that is not a node of the text appends.
  TextNode stray{};
  Append("Z", 14, &stray);
  EXPECT_EQ(AllText(), "YabXcdZ");
}

TEST_F(LayoutTest, InsertingAWrappingRunMovesTheTailToTheNextLine) {
  layout.viewWidth = 30;
  Append("ab\ncd");
  Append("xyz", 14, Nth(1));
  EXPECT_EQ(Lines(), "0:axyz 16:b| 32:cd");
  EXPECT_EQ(layout.lineCount, 2);
  EXPECT_EQ(layout.contentHeight, 46);
}

TEST_F(LayoutTest, DeletingRanges) {
  Append("abcdef");
  TextNode* caret = layout.DeleteRange(Nth(1), Nth(1));  // exactly one node
  EXPECT_EQ(AllText(), "acdef");
  EXPECT_EQ(Text(caret), "c");
  EXPECT_EQ(Nth(1)->x, 7);
  caret = layout.DeleteRange(Nth(1), Nth(3));
  EXPECT_EQ(AllText(), "aef");
  EXPECT_EQ(Text(caret), "e");
  caret = layout.DeleteRange(Nth(0), nullptr);  // to the end
  EXPECT_EQ(AllText(), "");
  EXPECT_EQ(caret, nullptr);
  EXPECT_EQ(layout.nodeCount, 0);
  EXPECT_EQ(freed, (std::vector<std::string>{"b", "c", "d", "a", "e", "f"}));

  // A range whose end lies before its start, or a node not in the text,
  // deletes nothing.
  Append("xyz");
  bool deleted = true;
  EXPECT_EQ(layout.DeleteRange(Nth(2), Nth(0), &deleted), Nth(2));
  EXPECT_FALSE(deleted);
  TextNode stray{};
  layout.DeleteRange(&stray, nullptr, &deleted);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(AllText(), "xyz");
  EXPECT_EQ(layout.DeleteRange(nullptr, nullptr, &deleted), nullptr);
  EXPECT_FALSE(deleted);
}

TEST_F(LayoutTest, HiddenNodesTakeNoRoom) {
  Append("ab");
  Nth(0)->flags |= TN_HIDDEN;
  layout.Relayout();
  EXPECT_EQ(Nth(1)->x, 0);
  EXPECT_EQ(Nth(0)->x, 0);
  EXPECT_EQ(layout.NodeAtPoint(1, 1), Nth(1));
  Nth(0)->flags &= ~TN_HIDDEN;
  layout.Relayout();
  EXPECT_EQ(Nth(1)->x, 7);
  // Hidden nodes in the middle and at the end of a line.
  Append("cd");
  Nth(1)->flags |= TN_HIDDEN;
  Nth(3)->flags |= TN_HIDDEN;
  layout.Relayout();
  EXPECT_EQ(Lines(), "0:ac");
  EXPECT_EQ(Nth(1)->x, 0);
  EXPECT_EQ(Nth(2)->x, 7);
  EXPECT_EQ(Nth(3)->x, 7);
  EXPECT_EQ(layout.continueX, 14);
}

TEST_F(LayoutTest, SingleLineViewsSitOnePixelAboveTheBottom) {
  layout.singleLine = true;
  layout.viewWidth = 20;
  layout.viewHeight = 18;
  Append("ab\ncd\xD6\xD0");
  EXPECT_EQ(Lines(), "0:ab|cd\xD6\xD0");
  EXPECT_EQ(Nth(0)->y, 3);
  EXPECT_EQ(Nth(5)->x, 35);
  EXPECT_EQ(layout.contentWidth, 49);
  EXPECT_EQ(layout.lineCount, 0);
  EXPECT_EQ(layout.ClampScroll(100), 29);
  layout.viewHeight = 10;
  layout.Relayout();
  EXPECT_EQ(Nth(5)->y, 0);
}

TEST_F(LayoutTest, RelayoutKeepsTheTopLineAtTheTop) {
  layout.viewWidth = 30;
  layout.viewHeight = 32;
  Append("abcdefghijkl");  // three lines of four
  layout.scrollY = 16;     // "efgh" at the top
  layout.viewWidth = 16;   // two a line
  layout.Relayout();
  EXPECT_EQ(Lines(), "0:ab 16:cd 32:ef 48:gh 64:ij 80:kl");
  EXPECT_EQ(layout.scrollY, 32);
  EXPECT_EQ(layout.lineCount, 5);
  EXPECT_EQ(layout.contentWidth, 16);
}

TEST_F(LayoutTest, HitTests) {
  layout.viewWidth = 30;
  Append("ab\ncdefgh");  // "ab|" then "cdef" then "gh"
  // The press's position within a character decides which side the caret
  // goes.
  struct Case {
    int32_t x, y;
    const char* node;
    const char* caret;
    const char* selectionEnd;
  };
  const std::vector<Case> cases = {
      {0, 0, "a", "a", "a"},
      {2, 5, "a", "a", "a"},
      {3, 5, "a", "b", "b"},  // the right half starts at width / 2
      {13, 13, "b", "\n", "\n"},
      {16, 2, "\n", "\n", "\n"},        // on the line break
      {25, 2, "<end>", "\n", "\n"},     // right of the line's end
      {25, 15, "<end>", "<end>", "c"},  // in the spacing below the line
      {0, 16, "c", "c", "c"},
      {29, 20, "<end>", "<end>", "g"},  // right of a wrapped line
      {9, 33, "h", "h", "h"},
      {10, 33, "h", "<end>", "<end>"},
      {14, 33, "<end>", "<end>", "<end>"},
      {0, 200, "<end>", "<end>", "<end>"},
  };
  for (const Case& c : cases) {
    const std::string at = std::to_string(c.x) + "," + std::to_string(c.y);
    EXPECT_EQ(Text(layout.NodeAtPoint(c.x, c.y)), c.node) << at;
    EXPECT_EQ(Text(layout.CaretNodeAt(c.x, c.y)), c.caret) << at;
    EXPECT_EQ(Text(layout.SelectionEndAt(c.x, c.y)), c.selectionEnd) << at;
  }
  EXPECT_EQ(Text(layout.FindNodeAtY(13)), "a");
  EXPECT_EQ(Text(layout.FindNodeAtY(14)), "c");
  EXPECT_EQ(Text(layout.FindNodeAtY(31)), "g");
  EXPECT_EQ(Text(layout.LineEndNode(Nth(3))), "f");
  EXPECT_EQ(Text(layout.LineEndNode(Nth(0))), "\n");
  EXPECT_EQ(Text(layout.FindPrevNode(Nth(4))), "c");
  EXPECT_EQ(layout.FindPrevNode(Nth(0)), nullptr);
  EXPECT_EQ(Text(layout.FindPrevNode(nullptr)), "h");
  EXPECT_TRUE(layout.Precedes(Nth(1), Nth(4)));
  EXPECT_FALSE(layout.Precedes(Nth(4), Nth(1)));
  EXPECT_TRUE(layout.Precedes(Nth(4), nullptr));
}

TEST_F(LayoutTest, ClearReturnsEveryNodeAtOnce) {
  Append(std::string(3000, 'x'));
  layout.Clear();
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(layout.GetFirst(), nullptr);
  EXPECT_EQ(layout.nodeCount, 0);
  Append("a");
  EXPECT_EQ(Lines(), "0:a");
}

}  // namespace
