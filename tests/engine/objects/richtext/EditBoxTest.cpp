// Edit boxes under scripted input: editing keys, submitting to a target
// (alive or gone), the history, the length limit with pastes at the caret,
// the prompt, password mode, focus moves and objects in the plain text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/objects/richtext/RichTextTestKit.h"

namespace {

using namespace richtexttest;

constexpr int32_t kSubmit = 7301;

// Takes the submitted texts (and frees them, as receivers must).
class TextReceiver : public BaseObject {
 public:
  int32_t HandleMessage(const MessageRecord* record) override {
    if (record->message != kSubmit) return BaseObject::HandleMessage(record);
    char* text = reinterpret_cast<char*>(record->p1);
    texts.emplace_back(text);
    senders.push_back(record->p2);
    delete[] text;
    return 1;
  }
  std::vector<std::string> texts;
  std::vector<intptr_t> senders;
};

// Counts the texts refused at the limit.
class CountingBox : public EditBox {
 public:
  void OnTextFull() override { ++full; }
  int full = 0;
};

class EditBoxTest : public RichTextTest {
 protected:
  TextReceiver* MakeReceiver() {
    auto* receiver = new TextReceiver();
    scene_->RegisterObject(receiver);
    return receiver;
  }
  // A focused single-line box sending to `receiver`.
  EditBox* MakeChatBox(TextReceiver* receiver, uint32_t flags = RTV_SINGLE_LINE | RTV_HISTORY) {
    EditBox* box = MakeEditBox(200, 20, flags);
    box->SetSubmitTarget(receiver ? receiver->GetHandle() : 0, kSubmit, false);
    box->SetFocus();
    return box;
  }
  void Type(const char8_t* utf8) { Play(plat::InputScript().Text(utf8)); }
  std::string Plain(EditBox& box) { return box.GetPlainText().get(); }
};

// Typing inserts at the caret; Backspace and Delete remove around it.
TEST_F(EditBoxTest, KeysEditAtTheCaret) {
  EditBox* box = MakeChatBox(nullptr);
  Type(u8"abc");
  Key(plat::VK_LEFT);
  Key(plat::VK_LEFT);
  Type(u8"X");
  EXPECT_EQ(Plain(*box), "aXbc");
  Key(plat::VK_BACK);
  EXPECT_EQ(Plain(*box), "abc");
  Key(plat::VK_DELETE);
  EXPECT_EQ(Plain(*box), "ac");
  Key(plat::VK_RIGHT);
  Key(plat::VK_BACK);
  EXPECT_EQ(Plain(*box), "a");
  Key(plat::VK_BACK);
  Key(plat::VK_BACK);  // empty: nothing
  EXPECT_EQ(Plain(*box), "");
  // Typed markup stays text.
  Type(u8"<c=255>#r");
  EXPECT_EQ(Plain(*box), "<c=255>#r");
  EXPECT_EQ(NodeAt(*box, 7)->colour, box->GetStyle().colour);
}

// Enter sends the plain text to the target, which owns it; the box keeps
// its text; hideAfterSubmit hides the box; a multi-line box breaks the line.
TEST_F(EditBoxTest, EnterSubmitsOrBreaksTheLine) {
  TextReceiver* receiver = MakeReceiver();
  EditBox* box = MakeChatBox(receiver);
  Type(u8"hi 中");
  Key(plat::VK_RETURN);
  ASSERT_EQ(receiver->texts, std::vector<std::string>{"hi 中"});
  EXPECT_EQ(receiver->senders[0], reinterpret_cast<intptr_t>(box));
  EXPECT_EQ(Plain(*box), "hi 中");
  box->SetSubmitTarget(receiver->GetHandle(), kSubmit, true);
  Key(plat::VK_RETURN);
  EXPECT_EQ(receiver->texts.size(), 2u);
  EXPECT_FALSE(box->IsVisible());

  EditBox* multi = MakeEditBox(200, 60, 0);
  multi->SetSubmitTarget(receiver->GetHandle(), kSubmit, false);
  multi->SetFocus();
  Type(u8"a");
  Key(plat::VK_RETURN);
  Type(u8"b");
  EXPECT_EQ(Plain(*multi), "a\nb");
  EXPECT_GT(NodeAt(*multi, 2)->lineTop, NodeAt(*multi, 0)->lineTop);
  EXPECT_EQ(receiver->texts.size(), 2u);
}

// A target that is gone gets nothing, and the text is freed (the sanitizer
// build checks for the leak); live boxes send after every change.
TEST_F(EditBoxTest, TextsForAGoneTargetAreFreed) {
  TextReceiver* receiver = MakeReceiver();
  EditBox* box = MakeChatBox(receiver, RTV_SINGLE_LINE | RTV_LIVE);
  Type(u8"ab");
  EXPECT_EQ(receiver->texts, (std::vector<std::string>{"a", "ab"}));
  Key(plat::VK_BACK);
  EXPECT_EQ(receiver->texts.back(), "a");
  scene_->DeleteObject(receiver, false);
  Type(u8"cd");
  Key(plat::VK_RETURN);
  EXPECT_EQ(Plain(*box), "acd");
}

// Up and Down walk the history round; entries come back as typed, never
// read as markup; single-line boxes only.
TEST_F(EditBoxTest, TheHistoryWalksRoundAndKeepsTextAsTyped) {
  TextReceiver* receiver = MakeReceiver();
  EditBox* box = MakeChatBox(receiver);
  for (const char8_t* entry : {u8"a", u8"b", u8"c"}) {
    Type(entry);
    Key(plat::VK_RETURN);
    box->Clear();
  }
  ASSERT_EQ(box->GetHistory(), (std::vector<std::string>{"a", "b", "c"}));
  struct Step {
    uint32_t key;
    const char* shown;
  };
  const Step steps[] = {
      {plat::VK_UP, "b"}, {plat::VK_UP, "a"}, {plat::VK_UP, "c"}, {plat::VK_DOWN, "a"}, {plat::VK_DOWN, "b"}};
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(Plain(*box), s.shown);
    EXPECT_TRUE(box->HasSelection());  // the recalled text is selected
  }
  box->Clear();
  Type(u8"<c=255>x#r<z=pic>");
  Key(plat::VK_RETURN);
  box->Clear();
  Key(plat::VK_DOWN);
  Key(plat::VK_UP);
  EXPECT_EQ(Plain(*box), "<c=255>x#r<z=pic>");
  for (const TextNode* n = box->GetFirstNode(); n; n = n->next) EXPECT_EQ(n->colour, box->GetStyle().colour);
}

// The limit: a paste over it is trimmed from its own end, the text after
// the caret kept; a full box refuses more.
TEST_F(EditBoxTest, TheLengthLimitTrimsTheInsertedRun) {
  auto* box = Make<CountingBox>();
  box->SetPosition(kCentreX, kCentreY);
  box->Create(200, 20, RTV_SINGLE_LINE);
  box->Show();
  box->SetFocus();
  struct Case {
    int max;
    const char8_t* typed;
    int lefts;              // caret moves before the paste
    const char* clipboard;  // GBK
    const char* result;
    int full;  // refusals while typing 'z' afterwards, at the end
  };
  const std::string longPaste(4000, 'y');
  const Case cases[] = {
      {4, u8"ab", 0, "中文", "ab中", 1},
      {6, u8"abcd", 2, "中文", "ab中cd", 1},
      {5, u8"abcd", 2, "中文", "abcd", 0},  // no room for two bytes: nothing of the paste
      {7, u8"abcd", 2, "xyz", "abxyzcd", 1},
      {8, u8"ab", 1, "<c=255>xyz", "axyzb", 0},  // style markup applies, 5 bytes of 8
      {0, u8"ab", 0, "中文", "ab中文", 0},       // no limit
      {10, u8"ab", 1, longPaste.c_str(), "ayyyyyyyyb", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    box->Clear();
    box->SetMaxLength(c.max);
    box->full = 0;
    Type(c.typed);
    for (int i = 0; i < c.lefts; ++i) Key(plat::VK_LEFT);
    ASSERT_TRUE(plat::SetClipboardText(c.clipboard));
    ChordKey(plat::VK_CONTROL, 'V');
    EXPECT_EQ(Plain(*box), c.result);
    EXPECT_LE(box->GetTextLength(), c.max > 0 ? c.max : 1000);
    for (int i = 0; i < 10 && box->GetCaretNode(); ++i) Key(plat::VK_RIGHT);
    ASSERT_EQ(box->GetCaretNode(), nullptr);
    Type(u8"z");
    EXPECT_EQ(box->full, c.full);
  }
}

// A prompt goes with the first key and leaves the normal colour.
TEST_F(EditBoxTest, ThePromptGoesOnFirstUse) {
  EditBox* box = MakeEditBox(200, 20, RTV_SINGLE_LINE);
  box->SetTextColour(0x000000);
  box->SetText("请输入", 0x808080);
  EXPECT_TRUE(box->IsPromptShown());
  EXPECT_EQ(NodeAt(*box, 0)->colour, 0x808080u);
  EXPECT_EQ(box->GetStyle().colour, 0x000000u);
  box->SetFocus();
  EXPECT_FALSE(box->IsPromptShown());
  box->SetText("请输入", 0x808080);
  Type(u8"x");
  EXPECT_EQ(Plain(*box), "x");
  EXPECT_EQ(NodeAt(*box, 0)->colour, 0x000000u);
}

// Password boxes send their text but keep no history, copy nothing and
// zero their characters when cleared or freed.
TEST_F(EditBoxTest, PasswordBoxesKeepAndCopyNothing) {
  TextReceiver* receiver = MakeReceiver();
  EditBox* box = MakeChatBox(receiver);
  box->SetPasswordMode(true);
  Type(u8"ab中");
  Key(plat::VK_RETURN);
  EXPECT_EQ(receiver->texts, std::vector<std::string>{"ab中"});
  EXPECT_TRUE(box->GetHistory().empty());
  box->AddHistory("x");
  EXPECT_TRUE(box->GetHistory().empty());
  Key(plat::VK_UP);  // no history: nothing recalled
  EXPECT_EQ(Plain(*box), "ab中");
  ASSERT_TRUE(plat::SetClipboardText("before"));
  box->SelectAll();
  ChordKey(plat::VK_CONTROL, 'C');
  EXPECT_EQ(Clipboard(), "before");
  EXPECT_EQ(box->RangeText(box->GetFirstNode(), nullptr), "");
  // The pool keeps its blocks: the freed nodes can still be read.
  box->SelectAll();
  const TextNode* deleted = NodeAt(*box, 0);
  Key(plat::VK_BACK);
  EXPECT_EQ(deleted->code, 0u);
  Type(u8"cd");
  const TextNode* cleared = NodeAt(*box, 1);
  ASSERT_EQ(cleared->code, uint32_t{'d'});
  box->Clear();
  EXPECT_EQ(cleared->code, 0u);
}

// An object in a box counts six bytes and exports as its text; markup
// objects are refused; Tab and Esc move the focus.
TEST_F(EditBoxTest, ObjectsExportAsTextAndTabMovesOn) {
  EditBox* box = MakeEditBox(200, 20, RTV_SINGLE_LINE);
  box->AppendText("a<z=pic>b");
  EXPECT_EQ(Plain(*box), "a<z=pic>b");
  box->Clear();
  ImageRef image;
  paint_->GetImageRef(&image, "pic", 0);
  auto* item = Make<RichItem>();
  item->CreatePicture(image, 10, 10);
  box->AppendText("a");
  box->AppendItem(item);
  EXPECT_EQ(box->GetTextLength(), 7);
  EXPECT_EQ(Plain(*box), "a[控件]");

  EditBox* next = MakeEditBox(200, 20, RTV_SINGLE_LINE);
  next->SetPosition(kCentreX, kCentreY + 40);
  box->SetNextEdit(next);
  box->SetFocus();
  Key(plat::VK_TAB);
  Type(u8"t");
  EXPECT_EQ(Plain(*next), "t");
  Key(plat::VK_ESCAPE);
  Type(u8"u");
  EXPECT_EQ(Plain(*next), "t");
  EXPECT_EQ(next->GetCaretNode(), nullptr);  // the focus loss dropped the caret
  // Disabled boxes take no keys until enabled again.
  next->SetFocus();
  next->DisableInput();
  Type(u8"v");
  EXPECT_EQ(Plain(*next), "t");
  next->EnableInput();
  next->EnableInput();  // twice: still one subscription
  Type(u8"w");
  EXPECT_EQ(Plain(*next), "tw");
}

// A box that hides on blur goes when the focus moves elsewhere.
TEST_F(EditBoxTest, HideOnBlurBoxesGoWithTheFocus) {
  EditBox* box = MakeEditBox(200, 20, RTV_SINGLE_LINE | RTV_HIDE_ON_BLUR);
  box->SetFocus();
  Settle();
  EXPECT_TRUE(box->IsVisible());
  Key(plat::VK_ESCAPE);
  EXPECT_FALSE(box->IsVisible());
}

}  // namespace
