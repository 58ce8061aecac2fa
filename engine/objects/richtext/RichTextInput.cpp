// What the user does with a view: hovering and clicking links, selecting
// with the mouse, copying and pasting through the clipboard, and in edit
// views the caret, its keys and the input method's window beside it.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/richtext/RichItem.h"
#include "engine/objects/richtext/RichText.h"
#include "engine/objects/richtext/UrlLink.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/WidgetServices.h"
#include "platform/display/Display.h"
#include "platform/display/VirtualKeys.h"
#include "platform/shell/UrlOpener.h"

// ---- Links ---------------------------------------------------------------------

void RichText::OpenUrl(const char* url) {
  // Addresses come from other users' text: only plain web addresses reach
  // the browser, and OpenWebUrl logs why any other is refused.
  if (!url || !*url) return;
  plat::OpenWebUrl(url);
}

// The map is keyed by the link's first node and holds a handle, so a link deleted elsewhere comes
// back as null.
UrlLink* RichText::FindLink(const TextNode* first) const {
  return Part<UrlLink>(links_.Find(first));
}

// Walks the chain from its head, remembering the latest link start, until it has passed the node
// and meets a link's end. The node must carry TN_LINK, as the callers check first: for plain text
// before a link, this walk would run on and return that later link.
UrlLink* RichText::FindLinkOfNode(const TextNode* node) {
  if (!node) return nullptr;
  const TextNode* first = nullptr;
  bool passed = false;
  for (const TextNode* n = layout_.GetFirst(); n; n = n->next) {
    // Tested before the end flag, so a link of a single node, which is both first and last, is
    // found too.
    if (n->flags & TN_LINK_FIRST) first = n;
    if (n == node) passed = true;
    if (passed && (n->flags & TN_LINK_LAST)) return first ? FindLink(first) : nullptr;
  }
  return nullptr;
}

// Gathers the text of consecutive TN_SELF_LINK characters and opens the run in which the node
// turned up. The address is the shown text itself; no link object is involved.
void RichText::OpenUrlAtNode(const TextNode* node) {
  std::string run;
  bool holds = false;
  for (const TextNode* n = layout_.GetFirst(); n; n = n->next) {
    const bool self = (n->flags & TN_SELF_LINK) && IsCharacterNode(*n);
    if (self) {
      run.append(NodeText(*n));
      holds = holds || n == node;
    }
    // A run ends at the first node outside it or at the end of the chain. The last node has been
    // added by now, so an address that closes the text is opened as well.
    if (!self || !n->next) {
      if (holds && !run.empty()) {
        OpenUrl(run.c_str());
        return;
      }
      run.clear();
      holds = false;
    }
  }
}

void RichText::OnHoverCursorEnter() {
  ShowHandCursor(*this);
}

void RichText::OnHoverCursorLeave() {
  ShowArrowCursor(*this);
}

// Turns pointer moves into enter, over and leave calls on link objects, with hoveredLink_ holding
// the handle of the link last entered, or 0. TN_SELF_LINK text has no link object and changes just
// the cursor.
void RichText::OnMouseMove(int32_t x, int32_t y) {
  plat::POINT p{x, y};
  ScreenToContent(&p);
  const TextNode* node = layout_.NodeAtPoint(p.x, p.y);
  if (node && (node->flags & TN_LINK)) {
    UrlLink* link = FindLinkOfNode(node);
    if (!link) return;
    // Enter and leave are sent when the link changes, not on each move within it. The old link is
    // looked up by handle, so one deleted in the meantime gets no leave call.
    if (link->GetHandle() != hoveredLink_) {
      if (auto* old = Part<UrlLink>(hoveredLink_)) old->OnMouseLeave(x, y);
      link->OnMouseEnter(x, y);
    }
    link->OnMouseOver(x, y);
    hoveredLink_ = link->GetHandle();
    return;
  }
  if (node && (node->flags & TN_SELF_LINK)) {
    OnHoverCursorEnter();
  } else {
    OnHoverCursorLeave();
  }
  if (auto* old = Part<UrlLink>(hoveredLink_)) old->OnMouseLeave(x, y);
  hoveredLink_ = 0;
}

// ---- Mouse selection -------------------------------------------------------------

void RichText::SetSelectable(bool selectable) {
  Canvas* text = GetTextCanvas();
  if (selectable) {
    if (text) {
      // Each handler is removed before it is added, so enabling selection twice does not register
      // it twice.
      for (int32_t event : {EV_LBUTTON_DOWN, EV_LBUTTON_UP, EV_LBUTTON_DRAG, EV_LBUTTON_DBLCLK}) {
        text->RemoveHandler(event);
        text->AddHandler(event, GetHandle(), event);
      }
    }
    SubscribeOwn(EV_KEY_DOWN);
  } else {
    if (text) {
      for (int32_t event : {EV_LBUTTON_DOWN, EV_LBUTTON_DRAG, EV_LBUTTON_DBLCLK}) text->RemoveHandler(event);
    }
    UnsubscribeOwn(EV_KEY_DOWN);
    // A drag left marked as running would go on blocking copying and the caret keys, which return
    // early while dragging_ is set.
    dragging_ = false;
  }
  SetViewFlagBits(RTV_SELECTABLE, selectable);
}

// Links react in any view that gets this event; the caret and the start of a selection follow only
// in a selectable one.
void RichText::OnMouseDown(int32_t x, int32_t y) {
  TakeFocus();
  plat::POINT p{x, y};
  ScreenToContent(&p);
  TextNode* node = layout_.CaretNodeAt(p.x, p.y);
  // The link is the one under the pointer, not the caret's neighbour.
  if (const TextNode* under = layout_.NodeAtPoint(p.x, p.y)) {
    if (under->flags & TN_SELF_LINK) {
      OpenUrlAtNode(under);
    } else if (under->flags & TN_LINK) {
      if (UrlLink* link = FindLinkOfNode(under)) link->OnClick(x, y);
    }
  }
  if (!(viewFlags_ & RTV_SELECTABLE)) return;
  // Must come before dragging_ is set below, because ClearSelection also ends a drag.
  if (selectionStart_) ClearSelection();
  SetCaret(node);
  // Both ends are kept in content coordinates, so the anchor stays on its text when the view
  // scrolls during the drag.
  anchor_ = end_ = p;
  dragging_ = true;
}

// Ends the drag but keeps the selection; copying and the caret keys work again from here.
void RichText::OnMouseUp(int32_t /*x*/, int32_t /*y*/) {
  dragging_ = false;
}

// Moves the selection's end to the pointer and scrolls while the pointer is on or beyond an edge
// of the view.
void RichText::OnMouseDrag(int32_t x, int32_t y) {
  if (!(viewFlags_ & RTV_SELECTABLE) || !dragging_) return;
  const plat::RECT view = GetViewRect();
  // Above the view the pointer counts as the top left corner, below it as the bottom right one, so
  // the selection takes in whole lines. With a view from 100 to 300, a y of 350 becomes 299.
  if (y < view.top) {
    x = view.left;
    y = view.top;
  } else if (y >= view.bottom) {
    x = view.right - 1;
    y = view.bottom - 1;
  }
  // The inner max keeps the upper bound from falling below the lower one in a view of no width,
  // which std::clamp does not allow.
  x = std::clamp(x, view.left, std::max(view.left, view.right - 1));
  plat::POINT p{x, y};
  ScreenToContent(&p);
  RichTextLayout& l = layout_;
  // After the clamping above, a pointer outside the view lies on its first or last row. Once
  // scrolled, p.y is set to the new edge row, so the selection grows into the line that has just
  // appeared.
  if (p.y == l.scrollY) {
    ScrollUp();
    p.y = l.scrollY;
  } else if (p.y == l.scrollY + l.viewHeight - 1) {
    ScrollDown();
    p.y = l.scrollY + l.viewHeight - 1;
  }
  // Sideways scrolling goes by half the font size, 7 pixels at size 14, and stops at 0 and at
  // contentWidth - viewWidth. From a scrollX of 4, a step left gives 0, not -3.
  const int32_t step = style_.fontSize / 2;
  if (p.x == l.scrollX && l.scrollX > 0) {
    l.scrollX = std::max(0, l.scrollX - step);
    RequestRedraw();
  } else if (p.x == l.scrollX + l.viewWidth - 1 && l.scrollX + l.viewWidth < l.contentWidth) {
    l.scrollX = std::min(l.scrollX + step, l.contentWidth - l.viewWidth);
    RequestRedraw();
  }
  end_ = p;
  RedrawSelection();
}

void RichText::OnDoubleClick(int32_t x, int32_t y) {
  if (!(viewFlags_ & RTV_SELECTABLE)) return;
  if (selectionStart_) ClearSelection();
  plat::POINT p{x, y};
  ScreenToContent(&p);
  TextNode* node = layout_.NodeAtPoint(p.x, p.y);
  if (!node) return;
  // RedrawSelection does nothing unless a drag is running, so one is pretended for the length of
  // this call.
  dragging_ = true;
  // A TN_DOUBLE node is selected by itself, not as part of a word. If it is also the node at the
  // anchor, the end moves to the start of the next node, or to its own right edge when none
  // follows.
  if (node->flags & TN_DOUBLE) {
    // The anchor is the press of this double click: the character under it.
    TextNode* start = layout_.CaretNodeAt(anchor_.x, anchor_.y);
    if (node == start) node = node->next;
    if (node) {
      end_ = {node->x, node->y};
    } else if (start) {
      end_ = {start->x + start->width + start->advance, start->y};
    }
    RedrawSelection();
  } else {
    SelectWordAt(p.x, p.y);
  }
  dragging_ = false;
}

// Finds the nodes at the two ends of the drag and passes them on in reading order, so dragging
// backwards selects the same range as dragging forwards.
void RichText::RedrawSelection() {
  if (!dragging_) return;
  TextNode* a = layout_.CaretNodeAt(anchor_.x, anchor_.y);
  TextNode* b = layout_.SelectionEndAt(end_.x, end_.y);
  if (layout_.Precedes(a, b) || a == b) {
    SelectRange(a, b);
  } else {
    SelectRange(b, a);
  }
}

// The range runs from `from` up to but not including `to`; a null `to` reaches the end of the
// text. A null `from` leaves the present selection alone. The ends are stored even without a
// selection canvas, so copying still works then.
void RichText::SelectRange(TextNode* from, TextNode* to) {
  if (!from) return;
  HideCaret();
  Canvas* canvas = SelectionCanvas();
  selectionStart_ = from;
  selectionEnd_ = to;
  if (!canvas) return;
  canvas->Show();
  // Clear fills with the back colour, so this wipes the previous highlight before the selection
  // colour is set for the rectangles.
  canvas->SetBackColour(NO_TINT);
  canvas->Clear();
  canvas->SetBackColour(kRichTextSelection);
  for (const TextNode* n = from; n && n != to; n = n->next) {
    if (!IsShownNode(*n)) continue;
    // Content coordinates become canvas coordinates by taking off the scroll position. Width plus
    // advance leaves no gaps between characters: x 50, width 8, advance 2 and scrollX 20 fill 30
    // to 40.
    canvas->FillRect(n->x - layout_.scrollX, n->lineTop - layout_.scrollY,
                     n->x + n->width + n->advance - layout_.scrollX, layout_.RowBottom(*n) - layout_.scrollY);
  }
  canvas->SetBackColour(NO_TINT);
  canvas->Invalidate();
}

// Leaves the caret hidden, as SelectRange left it; a caller that wants it back calls SetCaret
// afterwards.
void RichText::ClearSelection() {
  if (Canvas* canvas = SelectionCanvas()) {
    canvas->Hide();
    canvas->SetBackColour(NO_TINT);
    canvas->Clear();
    canvas->Invalidate();
  }
  selectionStart_ = selectionEnd_ = nullptr;
  dragging_ = false;
}

// Splits the chain into runs at spaces and line breaks and selects the run holding the node;
// embedded items count as part of a word. In "ab cd" a click on d passes the space, restarts the
// run at c and, with no separator after d, selects up to the end.
void RichText::SelectWordAt(int32_t x, int32_t y) {
  TextNode* node = layout_.NodeAtPoint(x, y);
  if (!node) return;
  auto separator = [](const TextNode& n) {
    return (n.flags & TN_LINE_BREAK) || (IsCharacterNode(n) && n.code == uint32_t{' '});
  };
  TextNode* runFirst = layout_.GetFirst();
  bool holds = false;
  for (TextNode* n = layout_.GetFirst(); n; n = n->next) {
    if (n == node) holds = true;
    if (separator(*n) || !n->next) {
      if (holds) {
        // The end is exclusive: the separator itself stays out of the selection, and null stands
        // for the end of the text.
        TextNode* end = separator(*n) ? n : nullptr;
        // The separator under the pointer selects nothing but itself.
        if (n == node && separator(*n)) return;
        const TextNode* lastOfRun = runFirst;
        for (const TextNode* m = runFirst; m && m != end; m = m->next) lastOfRun = m;
        anchor_ = {runFirst->x, runFirst->y};
        end_ = {lastOfRun->x + lastOfRun->width + lastOfRun->advance, lastOfRun->y};
        SelectRange(runFirst, end);
        return;
      }
      runFirst = n->next;
    }
  }
}

void RichText::SelectAll() {
  TextNode* first = layout_.GetFirst();
  if (!first) return;
  anchor_ = {first->x, first->y};
  if (const TextNode* last = layout_.GetLast()) end_ = {last->x + last->width + last->advance, last->y};
  // A null end takes in the last node, which naming that node as the exclusive end would leave
  // out.
  SelectRange(first, nullptr);
}

std::string RichText::RangeText(const TextNode* from, const TextNode* to) const {
  std::string text;
  if (viewFlags_ & RTV_PASSWORD) return text;
  for (const TextNode* n = from; n && n != to; n = n->next) {
    if (IsCharacterNode(*n)) {
      // For a character node `code` is the character, for an embedded object its handle. A node
      // that is neither a character nor an item still present adds nothing.
      text.append(NodeText(*n));
    } else if (auto* item = Part<RichItem>(static_cast<int32_t>(n->code))) {
      text.append(item->GetPlaceholder());
    }
  }
  return text;
}

// ---- Clipboard -------------------------------------------------------------------

void RichText::CopySelection() {
  if (dragging_) return;
  // A password never leaves its box.
  if (viewFlags_ & RTV_PASSWORD) return;
  // The range the view shows selected, in reading order (a mouse selection
  // was ordered when it was made); nothing selected copies an empty text.
  const std::string text = selectionStart_ ? RangeText(selectionStart_, selectionEnd_) : std::string();
  if (!plat::SetClipboardText(text)) WriteDailyLog("rich text: the clipboard took no text");
}

void RichText::ReadClipboard() {
  std::string text;
  // Returns before AppendText when the clipboard holds no text, so such a paste does not cost an
  // edit view its selection.
  if (!plat::GetClipboardText(&text) || text.empty()) return;
  AppendText(text.c_str());
  if (viewFlags_ & RTV_PASSWORD) std::fill(text.begin(), text.end(), '\0');
}

void RichText::OnKeyDown(uint32_t key, uint32_t /*keyFlags*/) {
  if (dragging_) return;
  // The high bit of the key state means held down; the low bit is the toggle state and must not
  // count. 'C' is the key's code, the same with or without Shift.
  if (key == 'C' && (plat::GetKeyState(plat::VK_CONTROL) & 0x8000)) CopySelection();
}

// ---- Caret -----------------------------------------------------------------------

void RichText::CreateCaret() {
  // A view has one caret, so a second call changes nothing.
  if (CaretCanvas()) return;
  Canvas* caret = CreateCanvas(1, 10, 0x000000);
  if (!caret) return;
  BaseObject* parent = SelectionCanvas();
  if (!parent) parent = GetTextCanvas();
  // Slightly above its parent, so that the caret is drawn over the text and the selection. It
  // stays hidden, and its 1 x 10 size provisional, until SetCaret places it.
  caret->SetZ((parent ? parent->GetZ() : GetZ()) + 0.01);
  const plat::RECT clip = GetViewRect();
  caret->SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
  caret->AddFlags(OBJF_CLIP);
  caret->Hide();
  caretCanvas_ = caret->GetHandle();
  if (parent) parent->AddChild(caret, LINK_CARET);
  SetCaretColour(style_.colour);
}

void RichText::SetCaretColour(uint32_t colour) {
  if (Canvas* caret = CaretCanvas()) {
    caret->SetBackColour(colour);
    caret->Clear();
  }
}

// A null caretNode_ can mean the end of the text or no caret at all; visibility is what tells the
// two apart.
bool RichText::IsCaretShown() const {
  Canvas* caret = CaretCanvas();
  return caret && caret->IsVisible();
}

// Works out the caret's left edge, height and bottom on the screen for four cases: before a node,
// in an empty text, after the last node, and on the empty line after a final line break. Without a
// caret canvas only the node is remembered. Scroll positions must be final before the call, since
// they enter the result.
void RichText::SetCaret(TextNode* node) {
  caretNode_ = node;
  Canvas* caret = CaretCanvas();
  if (!caret) return;
  const RichTextLayout& l = layout_;
  const int32_t left = TextLeft();
  const int32_t top = TextTop();
  const TextNode* last = l.GetLast();
  int32_t x = 0, h = 0, bottom = 0;
  if (node) {
    x = left + node->x - l.scrollX;
    h = RichTextLayout::LineHeightOf(*node);
    bottom = top + node->y + node->height - l.scrollY;
  } else if (!last) {
    x = left + 1;
    h = l.singleLine ? l.viewHeight : style_.fontSize;
    bottom = top + h;
  } else if (!(last->flags & TN_LINE_BREAK) || l.singleLine) {
    x = left + last->x + last->width - l.scrollX;
    h = RichTextLayout::LineHeightOf(*last);
    bottom = top + last->lineTop + h - l.scrollY;
  } else {
    x = left + 1;
    h = RichTextLayout::LineHeightOf(*last);
    // The line after a final break has no node to measure, so it is taken to be as high as the
    // break: with y 20, height 14 and no scrolling, the bottom lies 48 below the top of the text.
    bottom = top + last->y + 2 * last->height - l.scrollY;
  }
  h = std::max(h, 1);
  caret->ResizeBuffer(1, h);
  caret->SetRawSize(1, h);
  // The resized buffer has to be filled with the caret's colour again.
  caret->Clear();
  caret->Show();
  // The vertical position is the caret's middle: a bottom of 48 and a height of 14 give 41.
  caret->SetPosition(x + 1, bottom - h / 2);
  const plat::RECT clip = GetViewRect();
  caret->SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
  caret->Invalidate();
  // The running pulse is cancelled first, or each move would add another. The new one starts at
  // full opacity, so the caret is seen right after it moves.
  CancelObjectEvents(caret->GetHandle());
  AlphaPulse(caret, 1.0, -1, kRichTextCaretBlinkMs, 1.0, 0.0, nullptr);
  // The input method's window stands at the caret, in the window's client
  // coordinates.
  GameCore* core = GetCore();
  auto* window = core ? static_cast<plat::HWND>(core->GetWindow()) : nullptr;
  if (window) {
    plat::RECT world{};
    ObjectApi::GetViewRect(&world);
    plat::SetImeCompositionWindow(window, plat::POINT{x - world.left, bottom - h - world.top}, h);
  }
}

// Keeps caretNode_, so SetCaret(caretNode_) can bring the caret back to the same place.
void RichText::HideCaret() {
  Canvas* caret = CaretCanvas();
  if (!caret) return;
  CancelObjectEvents(caret->GetHandle());
  caret->Hide();
  caret->Invalidate();
}

void RichText::OnKillFocus() {
  // Forgets the position: a later SetCaret(caretNode_) puts the caret at the end of the text.
  caretNode_ = nullptr;
  HideCaret();
  if (viewFlags_ & RTV_HIDE_ON_BLUR) {
    Hide();
    Invalidate();
  }
}

void RichText::MoveCaretLeft() {
  if (dragging_) return;
  // With a selection, the key just collapses it to its start; the caret does not step further.
  if (HasSelection()) {
    caretNode_ = selectionStart_;
    ClearSelection();
    SetCaret(caretNode_);
    return;
  }
  // Also covers an empty text, where both nodes are null.
  if (!IsCaretShown() || caretNode_ == layout_.GetFirst()) return;
  TextNode* prev = layout_.FindPrevNode(caretNode_);
  if (!prev) return;
  caretNode_ = prev;
  if (prev->x < layout_.scrollX) {
    layout_.scrollX = prev->x;
    RequestRedraw();
  } else if (prev->y < layout_.scrollY) {
    ScrollUp();
  } else {
    SetCaret(caretNode_);
  }
}

void RichText::MoveCaretRight() {
  if (dragging_) return;
  if (HasSelection()) {
    caretNode_ = selectionEnd_;
    ClearSelection();
    SetCaret(caretNode_);
    return;
  }
  if (!IsCaretShown()) return;
  if (!caretNode_) {
    ScrollToEnd();
    return;
  }
  // Scrolling goes by the node stepped over, because the new caret node may be null at the end of
  // the text.
  const TextNode* passed = caretNode_;
  caretNode_ = caretNode_->next;
  if (layout_.singleLine) {
    // Scrolls just far enough to leave a pixel for the caret. With scrollX 0, a view width of 100
    // and a passed node at 95 of width 10, 107 exceeds 100 and scrollX becomes 6.
    if (layout_.scrollX + layout_.viewWidth < passed->x + passed->width + 2)
      layout_.scrollX = passed->x + passed->width - layout_.viewWidth + 1;
    RequestRedraw();
    SetCaret(caretNode_);
    return;
  }
  if (passed->y + passed->height > layout_.scrollY + layout_.viewHeight) {
    ScrollDown();
  }
  SetCaret(caretNode_);
}

void RichText::ExtendSelection(bool forward) {
  if (dragging_ || !layout_.GetFirst()) return;
  // The anchor is taken when a selection begins and kept while it lasts. From node 3, two steps
  // right select 3 to 5; three steps left then pass 4, clear the selection at 3 and select 2 to 3.
  if (!HasSelection()) shiftAnchor_ = caretNode_;
  TextNode* caret = caretNode_;
  if (forward) {
    if (!caret) return;
    caret = caret->next;
  } else {
    if (caret == layout_.GetFirst()) return;
    caret = layout_.FindPrevNode(caret);
  }
  caretNode_ = caret;
  if (caret == shiftAnchor_) {
    // Back at the anchor the range is empty, so the caret, hidden by SelectRange, is shown again.
    ClearSelection();
    SetCaret(caret);
  } else if (layout_.Precedes(shiftAnchor_, caret)) {
    SelectRange(shiftAnchor_, caret);
  } else {
    SelectRange(caret, shiftAnchor_);
  }
}

void RichText::MoveCaretUp() {
  if (dragging_ || !layout_.GetFirst()) return;
  if (HasSelection()) {
    caretNode_ = selectionStart_;
    ClearSelection();
  }
  if (!IsCaretShown()) return;
  const TextNode* last = layout_.GetLast();
  int32_t lineTop = 0, x = 0;
  if (caretNode_) {
    lineTop = caretNode_->lineTop;
    x = caretNode_->x;
  } else if (last->flags & TN_LINE_BREAK) {
    // After a final line break the caret stands on a line without nodes, so its top is reckoned
    // one line step below the break.
    lineTop = last->lineTop + layout_.LineStep(RichTextLayout::LineHeightOf(*last));
    x = 0;
  } else {
    lineTop = last->lineTop;
    x = last->x + last->width;
  }
  if (lineTop <= layout_.contentTop) return;
  const TextNode* here = layout_.FindNodeAtY(lineTop);
  // Goes up pixel by pixel until another node answers, which also crosses any spacing between the
  // lines, however wide.
  int32_t row = lineTop - 1;
  while (row > layout_.contentTop && layout_.FindNodeAtY(row) == here) --row;
  const TextNode* above = layout_.FindNodeAtY(row);
  if (!above) return;
  row = above->lineTop;
  TextNode* target = layout_.CaretNodeAt(x, row);
  // When the line above is too short to have a node at this x, the caret goes to that line's end.
  if (!target || target->lineTop != row) target = layout_.LineEndNode(const_cast<TextNode*>(above));
  if (!target) return;
  caretNode_ = target;
  // Scrolls before SetCaret, which reckons the caret's screen position from scrollY.
  if (target->lineTop < layout_.scrollY) {
    ScrollTo(target->lineTop);
  }
  SetCaret(caretNode_);
}

void RichText::MoveCaretDown() {
  if (dragging_ || !layout_.GetFirst()) return;
  if (HasSelection()) {
    caretNode_ = selectionEnd_;
    ClearSelection();
  }
  if (!IsCaretShown() || !caretNode_) return;
  // Nodes of one line share lineTop, so the first node with a different one starts the next line.
  const TextNode* next = caretNode_;
  while (next && next->lineTop == caretNode_->lineTop) next = next->next;
  if (!next) {
    ScrollToEnd();
    SetCaret(nullptr);
    return;
  }
  TextNode* target = layout_.CaretNodeAt(caretNode_->x, next->lineTop);
  if (!target || target->lineTop != next->lineTop) {
    target = layout_.LineEndNode(const_cast<TextNode*>(next));
    // At the end of the last line the caret goes after it.
    if (target && !target->next && !(target->flags & TN_LINE_BREAK)) target = nullptr;
  }
  caretNode_ = target;
  // A null target means after the last node, so the last node decides whether to scroll.
  const TextNode* shown = target ? target : layout_.GetLast();
  if (shown && shown->y + shown->height >= layout_.scrollY + layout_.viewHeight) ScrollTo(shown->lineTop);
  SetCaret(caretNode_);
}

// ---- Deleting at the caret -------------------------------------------------------

void RichText::DeleteSelection() {
  // Copied first, because ClearSelection sets both ends to null.
  TextNode* from = selectionStart_;
  TextNode* to = selectionEnd_;
  ClearSelection();
  if (from && from != to) DeleteRange(from, to);
  // The selection hid the caret; it comes back where the text was.
  if ((viewFlags_ & RTV_EDIT) && CaretCanvas()) SetCaret(caretNode_);
}

// With a selection, deletes it and puts the caret back where it was; the
// key that asked deletes nothing more. False when nothing is selected.
bool RichText::DeleteSelectionAtCaret() {
  if (!HasSelection()) return false;
  DeleteSelection();
  if (IsCaretShown()) SetCaret(caretNode_);
  layout_.CountLines();
  RequestRedraw();
  return true;
}

void RichText::DeleteBackward() {
  if (!layout_.GetFirst()) return;
  if (DeleteSelectionAtCaret()) return;
  if (!IsCaretShown() || caretNode_ == layout_.GetFirst()) return;
  TextNode* prev = layout_.FindPrevNode(caretNode_);
  if (!prev) return;
  // Taking the deleted width off the scroll position keeps the caret at the same place on the
  // screen, down to a scroll of 0. The width must be read before the node is freed.
  if (layout_.scrollX > 0) layout_.scrollX = std::max(0, layout_.scrollX - prev->width);
  DeleteRange(prev, prev->next);
  layout_.CountLines();
  SetCaret(caretNode_);
  RequestRedraw();
}

void RichText::DeleteForward() {
  if (!layout_.GetFirst()) return;
  if (DeleteSelectionAtCaret()) return;
  if (!IsCaretShown() || !caretNode_) return;
  // The caret's own node is freed here. The deletion moves caretNode_ off it, so the SetCaret
  // below must read the member again, not a copy taken earlier.
  DeleteRange(caretNode_, caretNode_->next);
  layout_.CountLines();
  SetCaret(caretNode_);
  RequestRedraw();
}
