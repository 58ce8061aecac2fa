/*
 * Turns key and character messages into edits of a rich text node list and gives the content out
 * as plain text. HandleMessage routes keys through OnKeyDown to OnChar, with unclaimed keys going
 * on to RichText, and characters to InsertRecordText. Typed, recalled and set text passes through
 * AppendLimited, which applies the length limit, and GetPlainText rebuilds a byte string from the
 * nodes for SendText. Key and character input calls ClearPrompt before editing, because a prompt
 * is ordinary content that only promptShown_ tells from the user's own.
 */
#include "engine/objects/richtext/EditBox.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/input/InputState.h"
#include "engine/core/kernel/EngineLog.h"
#include "engine/objects/richtext/RichItem.h"
#include "platform/display/Display.h"
#include "platform/display/VirtualKeys.h"

namespace {

// The minus one drops the literal's closing zero. Length counting and copying both use this value,
// so they agree on the size of an object's text.
constexpr int32_t kObjectTextLength = static_cast<int32_t>(sizeof kEditBoxObjectText - 1);

// The bytes a node stands for in the plain text.
int32_t NodeTextLength(const TextNode& node) {
  if (node.flags & TN_DOUBLE) return 2;
  if (node.flags & TN_SINGLE) return 1;
  return kObjectTextLength;
}

// Zeroes a text before its memory is given back.
void Wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

}  // namespace

EditBox::EditBox() = default;

EditBox::~EditBox() {
  for (std::string& entry : history_) Wipe(entry);
}

void EditBox::Create(int32_t width, int32_t height, uint32_t flags) {
  RichText::Create(width, height, flags | RTV_RENDER_NOW | RTV_EDIT | RTV_SELECTABLE | RTV_KEEP_VISIBLE,
                   RTV_PLAIN_BACKGROUND);
  SetFontSize(height - 2);
  SetFocusable(true);
  SubscribeOwn(EV_CHAR);
  RequestRedraw();
}

void EditBox::SetSubmitTarget(int32_t target, int32_t messageId, bool hideAfterSubmit) {
  submitTarget_ = target;
  submitMessage_ = messageId;
  hideAfterSubmit_ = hideAfterSubmit;
}

int32_t EditBox::HandleMessage(const MessageRecord* record) {
  const auto* state = reinterpret_cast<const InputState*>(record->p2);
  switch (record->message) {
    case EV_KEY_DOWN:
      OnKeyDown(state);
      return 1;
    case EV_CHAR:
      InsertRecordText(state);
      return 1;
    default:
      return RichText::HandleMessage(record);
  }
}

void EditBox::ClearPrompt() {
  if (!promptShown_) return;
  Clear();
  promptShown_ = false;
}

void EditBox::OnKeyDown(const InputState* state) {
  if (!state) return;
  ClearPrompt();
  // A key that OnChar answers with 0 goes to the base view. V without Ctrl is one: here it is only
  // a key, and its letter arrives separately as EV_CHAR.
  if (!OnChar(state->keyDown, state->keyFlags)) RichText::OnKeyDown(state->keyDown, state->keyFlags);
}

int32_t EditBox::OnChar(uint32_t key, uint32_t /*keyFlags*/) {
  const bool live = (GetViewFlags() & RTV_LIVE) != 0;
  switch (key) {
    case plat::VK_BACK:
      DeleteBackward();
      if (live) SendText();
      return 1;
    case plat::VK_TAB:
      FocusNext();
      return 1;
    case plat::VK_RETURN:
      OnEnterKey();
      return 1;
    case plat::VK_ESCAPE:
      ReleaseFocus();
      return 1;
    case plat::VK_LEFT:
      if (plat::GetKeyState(plat::VK_SHIFT) & 0x8000) {
        ExtendSelection(false);
      } else {
        MoveCaretLeft();
      }
      return 1;
    case plat::VK_UP:
      // The test for a non-empty history is also what keeps RecallHistory from dividing by zero;
      // without entries the arrow moves the caret as usual.
      if (Layout().singleLine && (GetViewFlags() & RTV_HISTORY) && !history_.empty()) {
        RecallHistory(-1);
      } else {
        MoveCaretUp();
      }
      return 1;
    case plat::VK_RIGHT:
      if (plat::GetKeyState(plat::VK_SHIFT) & 0x8000) {
        ExtendSelection(true);
      } else {
        MoveCaretRight();
      }
      return 1;
    case plat::VK_DOWN:
      if (Layout().singleLine && (GetViewFlags() & RTV_HISTORY) && !history_.empty()) {
        RecallHistory(1);
      } else {
        MoveCaretDown();
      }
      return 1;
    case plat::VK_DELETE:
      DeleteForward();
      if (live) SendText();
      return 1;
    // The high bit of GetKeyState means the key is held down. No SendText follows, unlike for the
    // deleting keys, because Paste does that itself in live mode.
    case 'V':
      if (!(plat::GetKeyState(plat::VK_CONTROL) & 0x8000)) return 0;
      Paste();
      return 1;
    default:
      return 0;
  }
}

void EditBox::RecallHistory(int32_t step) {
  const auto count = static_cast<int32_t>(history_.size());
  Clear();
  // Wraps at both ends. The inner remainder can be negative in C++, so count is added before the
  // second one: with 3 entries, index 0 and step -1 give -1, then 2; index 2 and step 1 give 3,
  // then 0.
  historyIndex_ = ((historyIndex_ + step) % count + count) % count;
  // The entry is what was typed: it comes back as text, never read as
  // markup again.
  AppendLimited(history_[static_cast<size_t>(historyIndex_)].c_str(), true);
  SelectAll();
}

void EditBox::OnEnterKey() {
  // Enter submits only from a single-line box with a full submit target; otherwise it adds a line
  // break, which counts towards the length limit like typed text.
  if (!Layout().singleLine || submitTarget_ == 0 || submitMessage_ == 0) {
    AppendLimited("\n", true);
    return;
  }
  SendText();
  if (hideAfterSubmit_) {
    Hide();
    Invalidate();
  }
}

void EditBox::SendText() {
  std::unique_ptr<char[]> text = GetPlainText();
  if (!text) return;
  // The entry is stored before the receiver is looked up, so a text stays recallable even when
  // nobody takes it.
  if ((GetViewFlags() & RTV_HISTORY) && !(GetViewFlags() & RTV_PASSWORD)) {
    history_.emplace_back(text.get());
    historyIndex_ = static_cast<int32_t>(history_.size()) - 1;
  }
  // The receiver takes the text; with no receiver it is freed here.
  if (submitTarget_ == 0 || submitMessage_ == 0 || !GetObject(submitTarget_)) return;
  MessageRecord record;
  MakeMessage(&record, submitTarget_, submitMessage_, reinterpret_cast<intptr_t>(text.get()),
              reinterpret_cast<intptr_t>(this));
  // The receiver may have deleted the array by the time this returns. The release that follows
  // only drops the pointer without reading it, which prevents a second delete.
  SendMessage(&record);
  (void)text.release();
}

void EditBox::AddHistory(const char* text) {
  if (!text || !(GetViewFlags() & RTV_HISTORY) || (GetViewFlags() & RTV_PASSWORD)) return;
  history_.emplace_back(text);
  historyIndex_ = static_cast<int32_t>(history_.size()) - 1;
}

void EditBox::InsertRecordText(const InputState* state) {
  // An event without a character leaves the prompt standing. For a one-byte character the second
  // byte is 0 and ends the string early; a two-byte character must go in as one string, not as two
  // appends.
  if (!state || state->character[0] == 0) return;
  ClearPrompt();
  char bytes[3] = {static_cast<char>(state->character[0]), static_cast<char>(state->character[1]), 0};
  AppendLimited(bytes, true);
  std::memset(bytes, 0, sizeof bytes);
  if (GetViewFlags() & RTV_LIVE) SendText();
}

void EditBox::Paste() {
  ReadClipboard();
  if (GetViewFlags() & RTV_LIVE) SendText();
}

void EditBox::FocusNext() {
  // The cast gives null for a null object or one that is not an EditBox, and the focus then stays
  // here.
  if (auto* next = dynamic_cast<EditBox*>(GetObject(nextEdit_))) next->SetFocus();
}

void EditBox::ReleaseFocus() {
  // This is ObjectApi's overload, visible only through the using declaration in the class; the
  // SetFocus without arguments would otherwise hide it.
  SetFocus(0);
}

int32_t EditBox::GetTextLength() {
  int32_t length = 0;
  for (const TextNode* node = GetFirstNode(); node; node = node->next) length += NodeTextLength(*node);
  return length;
}

std::unique_ptr<char[]> EditBox::GetPlainText() {
  const auto length = static_cast<size_t>(GetTextLength());
  // One byte more than the text, for the closing zero: a two-byte character and a one-byte one
  // need 4.
  auto text = std::make_unique<char[]>(length + 1);
  size_t at = 0;
  for (const TextNode* node = GetFirstNode(); node && at < length; node = node->next) {
    if (node->flags & (TN_DOUBLE | TN_SINGLE)) {
      // NodeText must yield exactly the bytes NodeTextLength counted for the node, since the
      // buffer was sized from that count.
      const std::string_view bytes = NodeText(*node);
      std::memcpy(text.get() + at, bytes.data(), bytes.size());
      at += bytes.size();
    } else {
      std::memcpy(text.get() + at, kEditBoxObjectText, kObjectTextLength);
      at += kObjectTextLength;
    }
  }
  text[at] = 0;
  return text;
}

void EditBox::SetPasswordMode(bool on) {
  SetViewFlagBits(RTV_PASSWORD, on);
  RequestRedraw();
}

void EditBox::SetNextEdit(EditBox* next) {
  nextEdit_ = next ? next->GetHandle() : 0;
}

void EditBox::SetFocus() {
  BringToFront();
  TakeFocus();
  SetCaret(GetCaretNode());
  ClearPrompt();
}

void EditBox::DisableInput() {
  SetViewFlagBits(RTV_SELECTABLE, false);
  UnsubscribeOwn(EV_CHAR);
  UnsubscribeOwn(EV_KEY_DOWN);
}

void EditBox::EnableInput() {
  SetViewFlagBits(RTV_SELECTABLE, true);
  SubscribeOwn(EV_CHAR);
  SubscribeOwn(EV_KEY_DOWN);
}

void EditBox::SetText(const char* text, uint32_t colour) {
  Clear();
  // The colour is saved and put back so that only the prompt gets the new one, not what is typed
  // after it.
  const uint32_t kept = GetStyle().colour;
  SetTextColour(colour);
  AppendText(text);
  promptShown_ = true;
  SetTextColour(kept);
}

void EditBox::OnMouseDown(int32_t x, int32_t y) {
  RichText::OnMouseDown(x, y);
  // The prompt goes from the screen; the box stays in prompt state until a
  // key or the focus.
  if (promptShown_) Clear();
}

int32_t EditBox::AppendText(const char* text) {
  return AppendLimited(text, false);
}

int32_t EditBox::AppendLimited(const char* text, bool plain) {
  if (!text || !*text) return 0;
  // OnTextFull is called only when the box was full beforehand; a run that is merely trimmed below
  // does not trigger it.
  if (maxLength_ > 0 && GetTextLength() >= maxLength_) {
    OnTextFull();
    return 0;
  }
  const int32_t appended = plain ? AppendPlainText(text) : RichText::AppendText(text);
  // With limit 5 and 4 bytes present, inserting "abc" gives 7, so excess is 2 and "c" and "b" go.
  // Whole nodes are removed: a two-byte character added instead gives 6, goes entirely and leaves
  // 4. The return value stays what the append reported before trimming.
  if (int32_t excess = maxLength_ > 0 ? GetTextLength() - maxLength_ : 0; excess > 0) {
    // Over the limit: the inserted run loses its end, the nodes just before
    // the caret; what the user had after the caret stays. They go in one
    // deletion, so a long paste costs one layout, not one per character.
    TextNode* caret = GetCaretNode();
    std::vector<TextNode*> before;
    for (TextNode* node = GetFirstNode(); node && node != caret; node = node->next) before.push_back(node);
    size_t first = before.size();
    while (excess > 0 && first > 0) excess -= NodeTextLength(*before[--first]);
    // With no node before the caret there is nothing to trim, and before[first] would lie past the
    // end.
    if (first < before.size()) {
      DeleteRange(before[first], caret);
      SetCaretNode(caret);
    }
  }
  RequestRedraw();
  return appended;
}
