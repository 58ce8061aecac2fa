// The view's geometry on the screen: the text area and its scroll bars,
// keeping the end or the caret in sight, scrolling, and drawing the visible
// nodes into the text canvas (reusing the last frame's pixels for nodes that
// only moved a little).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/richtext/RichItem.h"
#include "engine/objects/richtext/RichText.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/ScrollBar.h"

namespace {

// SetViewSize is re-entered by the scroll bars making room and by growing
// views taking their content's height; a few levels always settle it.
constexpr int kMaxViewSizeDepth = 4;
// Counts the SetViewSize calls now nested on this thread. Once it reaches kMaxViewSizeDepth, a
// further call returns without changing anything.
thread_local int g_viewSizeDepth = 0;

// The image a setting names (frame 0); empty when there is none.
ImageRef SettingImage(ObjectApi& view, int32_t setting) {
  ImageRef image;
  const char* name = view.GetStringSetting(setting);
  if (name && *name) view.GetImage(&image, name, 0);
  return image;
}

// The view's bar (vertical for multi-line views, horizontal for single-line
// ones) in the skin the settings name, registered with the view and
// reporting to it.
ScrollBar* MakeViewScrollBar(RichText& view, bool vertical) {
  constexpr int32_t kPlainThickness = 16;
  // The skin images come from consecutive setting ids, so the order from first to first + 4 must
  // stay track, thumb, pattern, back, forward.
  const int32_t first = vertical ? GCS_SCROLLBAR_VERT_BACK : GCS_SCROLLBAR_HORZ_BACK;
  const ImageRef track = SettingImage(view, first);
  const ImageRef thumb = SettingImage(view, first + 1);
  const ImageRef pattern = SettingImage(view, first + 2);
  const ImageRef back = SettingImage(view, first + 3);
  const ImageRef forward = SettingImage(view, first + 4);
  auto* bar = new ScrollBar();
  // A bar that could not be registered still belongs to this function, so it is deleted here, and
  // EnsureScrollBars then stores handle 0.
  if (!view.RegisterObject(bar)) {
    delete bar;
    return nullptr;
  }
  // The length of 100 passed to Create is provisional: SetViewSize gives the bar its real length
  // once it is shown.
  const int32_t thickness =
      track.image.Get() ? (vertical ? track.sourceWidth : track.sourceHeight) : kPlainThickness;
  bar->Create(view.GetHandle(), vertical ? thickness : 100, vertical ? 100 : thickness, vertical, 0);
  if (track.image.Get()) bar->SetTrackSkin(track);
  if (thumb.image.Get()) bar->SetThumbSkin(thumb);
  if (pattern.image.Get()) bar->SetThumbPattern(pattern);
  if (vertical) {
    if (back.image.Get()) bar->CreateUpButton(back);
    if (forward.image.Get()) bar->CreateDownButton(forward);
  } else {
    if (back.image.Get()) bar->CreateLeftButton(back);
    if (forward.image.Get()) bar->CreateRightButton(forward);
  }
  return bar;
}

void SetViewScrollInfo(BaseObject* object, int32_t position, int32_t page, int32_t total, int32_t step) {
  if (auto* bar = dynamic_cast<ScrollBar*>(object)) bar->SetScrollInfo(position, page, total, step);
}

// Lowers the depth again however SetViewSize is left. It is built after the depth test, so a
// refused call is not counted.
struct DepthGuard {
  DepthGuard() { ++g_viewSizeDepth; }
  ~DepthGuard() { --g_viewSizeDepth; }
};

}  // namespace

// The canvas position is its centre, so the left edge lies half the view width before it, rounded
// up: centre 200 and width 101 give 200 - 51 = 149.
int32_t RichText::TextLeft() const {
  Canvas* text = GetTextCanvas();
  return text ? static_cast<int32_t>(text->GetX()) - (layout_.viewWidth + 1) / 2 : 0;
}

int32_t RichText::TextTop() const {
  Canvas* text = GetTextCanvas();
  return text ? static_cast<int32_t>(text->GetY()) - (layout_.viewHeight + 1) / 2 : 0;
}

plat::RECT RichText::GetViewRect() const {
  const int32_t left = TextLeft();
  const int32_t top = TextTop();
  return {left, top, left + layout_.viewWidth, top + layout_.viewHeight};
}

// The clip is in screen coordinates, so it must be taken again after a move or a size change. The
// placed items get the same rectangle as the canvas; handles that no longer resolve are skipped.
void RichText::UpdateClip() {
  Canvas* text = GetTextCanvas();
  if (!text) return;
  const plat::RECT clip = GetViewRect();
  text->SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
  for (int32_t handle : shownItems_) {
    if (auto* item = Part<RichItem>(handle)) item->SetItemClip(&clip);
  }
}

void RichText::SetPosition(double x, double y) {
  Control::SetPosition(x, y);  // by MoveBy, which moves the clip along
}

void RichText::MoveBy(double dx, double dy) {
  Control::MoveBy(dx, dy);
  UpdateClip();
}

// The scaled sides are truncated, and a side that falls below 1 makes SetViewSize return at once,
// leaving the text area at its old size.
void RichText::ScaleBy(double sx, double sy) {
  Control::ScaleBy(sx, sy);
  SetViewSize(static_cast<int32_t>(layout_.viewWidth * sx), static_cast<int32_t>(layout_.viewHeight * sy));
}

void RichText::EnableDrag(bool enable) {
  Canvas* background = GetBackgroundCanvas();
  if (!background) return;
  if (enable) {
    background->AddHandler(EV_LBUTTON_DRAG, GetHandle(), EV_MOVE_TO);
  } else {
    background->RemoveHandler(EV_LBUTTON_DRAG);
  }
}

// Items are detached and hidden, not deleted: their nodes keep the handles, and DrawNode places
// them again when they come into view.
void RichText::DropPlacedItems() {
  Canvas* text = GetTextCanvas();
  for (int32_t handle : shownItems_) {
    if (auto* item = Part<RichItem>(handle)) {
      if (text) text->RemoveChild(handle);
      item->HideItem();
    }
  }
  shownItems_.clear();
}

// Must run before the layout is redone, because the nodes' sizes are taken here from items that
// have just been told the new view size.
void RichText::ResizeItems() {
  for (TextNode* node = layout_.GetFirst(); node; node = node->next) {
    if (!(node->flags & TN_OBJECT)) continue;
    auto* item = Part<RichItem>(static_cast<int32_t>(node->code));
    if (!item) continue;
    MessageRecord resize;
    item->HandleMessage(MakeMessage(&resize, item->GetHandle(), EV_RICHITEM_VIEW_SIZE, layout_.viewWidth,
                                    layout_.viewHeight));
    // Node sizes are 16-bit, so a width of 70000 is stored as 65535 and a negative one as 0
    // instead of wrapping.
    node->width = static_cast<uint16_t>(std::clamp(item->GetItemWidth(), 0, 65535));
    node->height = static_cast<uint16_t>(std::clamp(item->GetItemHeight(), 0, 65535));
  }
}

// Width and height cover the text area plus the room of a shown bar. EnsureVisible and Render can
// both call back into this method; such a nested call runs the whole sequence with its own size,
// and the outer one goes on with the layout values it left.
void RichText::SetViewSize(int32_t width, int32_t height) {
  Canvas* text = GetTextCanvas();
  if (!text || width < 1 || height < 1 || g_viewSizeDepth >= kMaxViewSizeDepth) return;
  DepthGuard depth;
  const auto x = static_cast<int32_t>(GetX());
  const auto y = static_cast<int32_t>(GetY());
  BaseObject* vertical = Part<BaseObject>(verticalBar_);
  BaseObject* horizontal = Part<BaseObject>(horizontalBar_);
  // The text canvas's children (items placed on it) must not take its new
  // size: they go now and are placed again by the render.
  DropPlacedItems();
  if ((viewFlags_ & RTV_SCROLLBARS) && verticalBarShown_ && vertical && !layout_.singleLine) {
    const auto barWidth = static_cast<int32_t>(vertical->GetWidth());
    layout_.viewWidth = std::max(width - barWidth, 1);
    layout_.viewHeight = height;
    // Text and bar together stay centred on the view. With width 300 and a bar of 16, the text
    // gets 284 and its centre moves 8 left, so its right edge is at x + 134; the bar's centre
    // lands at x + 142, which puts its left edge there too (margins left aside).
    text->SetPosition(x + leftMargin_ - barWidth / 2, y + topMargin_);
    vertical->SetSize(barWidth, height);
    vertical->SetPosition(x + leftMargin_ - barWidth / 2 + (layout_.viewWidth + 1) / 2 + barWidth / 2,
                          y + topMargin_);
  } else if ((viewFlags_ & RTV_SCROLLBARS) && horizontalBarShown_ && horizontal && layout_.singleLine) {
    const auto barHeight = static_cast<int32_t>(horizontal->GetHeight());
    layout_.viewWidth = width;
    layout_.viewHeight = std::max(height - barHeight, 1);
    // The same split along the other axis: height 40 and a bar of 16 leave 24 for the text,
    // centred 8 higher, and the bar's centre is 12 below the view's.
    text->SetPosition(x + leftMargin_, y + topMargin_ - barHeight / 2);
    horizontal->SetSize(width, barHeight);
    horizontal->SetPosition(x + leftMargin_,
                            y + topMargin_ - barHeight / 2 + (layout_.viewHeight + 1) / 2 + barHeight / 2);
  } else {
    layout_.viewWidth = width;
    layout_.viewHeight = height;
    text->SetPosition(x + leftMargin_, y + topMargin_);
  }
  // ResizeBuffer stretches the old picture into the new buffer, so the canvas is cleared before
  // Render draws the text at the new size.
  text->ResizeBuffer(layout_.viewWidth, layout_.viewHeight);
  text->SetRawSize(layout_.viewWidth, layout_.viewHeight);
  text->Clear();
  if (Canvas* selection = SelectionCanvas()) {
    selection->ResizeBuffer(layout_.viewWidth, layout_.viewHeight);
    selection->SetRawSize(layout_.viewWidth, layout_.viewHeight);
    selection->Clear();
  }
  ResizeItems();
  UpdateClip();
  cacheWidth_ = layout_.viewWidth;
  cacheHeight_ = layout_.viewHeight;
  // The cache has one 32-bit pixel per view pixel and must be replaced with the view's size.
  // kNoCacheTop marks it as holding no frame, so Render cannot reuse rows from the old layout.
  renderCache_.reset(new uint32_t[size_t(cacheWidth_) * size_t(cacheHeight_)]());
  cacheTop_ = RichTextLayout::kNoCacheTop;
  layout_.Relayout();
  if (layout_.GetFirst()) EnsureVisible();
  // EnsureVisible may have changed the height of a growing view, so the clip is taken again before
  // drawing.
  UpdateClip();
  Render(false);
}

void RichText::TrimToMaxLines() {
  layout_.TrimToMaxLines();
}

// A growing view takes its content's height and never scrolls here. Other views scroll to the
// caret, or to the end without one, if RTV_KEEP_VISIBLE is set.
void RichText::EnsureVisible() {
  if (viewFlags_ & RTV_GROW) {
    // Growth stops where the content would no longer fit the screen beside the control's own
    // height. The second test ends the recursion through SetViewSize once view and content heights
    // agree.
    if (layout_.contentHeight < GetScreenHeight() - static_cast<int32_t>(GetHeight()) &&
        layout_.viewHeight != layout_.contentHeight) {
      SetViewSize(layout_.viewWidth, layout_.contentHeight);
      Invalidate();
    }
    return;
  }
  if (!(viewFlags_ & RTV_KEEP_VISIBLE)) return;
  if (!layout_.singleLine) {
    if (caretNode_) {
      // A caret reaching the bottom edge counts as out of sight: with scrollY 0 and a view of 200,
      // a caret at y 190 and 16 high ends at 206, so its line is scrolled towards the top of the
      // view.
      const int32_t bottom = caretNode_->y + caretNode_->height;
      if (bottom >= layout_.scrollY + layout_.viewHeight || caretNode_->lineTop < layout_.scrollY)
        ScrollTo(caretNode_->lineTop);
    } else {
      ScrollToEnd();
    }
    return;
  }
  const int32_t end = caretNode_ ? caretNode_->x + caretNode_->width : layout_.contentWidth;
  if (end - layout_.scrollX >= layout_.viewWidth) {
    // Two pixels stay free after the end: an end at 500 in a view of 200 gives scrollX 302, which
    // shows the end at 198. The value is set directly, without ClampScroll.
    layout_.scrollX = end - layout_.viewWidth + 2;
    RequestRedraw();
  }
}

// ---- Scrolling -----------------------------------------------------------------

void RichText::ScrollTo(int32_t position) {
  if (layout_.singleLine) {
    layout_.scrollX = layout_.ClampScroll(position);
  } else {
    layout_.scrollY = layout_.ClampScroll(position);
  }
  RequestRedraw();
}

// Single-line text moves by a whole view width, other text by three times the height of the line
// at the top edge. With lines of 18, scrollY 100 becomes 46, and 30 stops at a contentTop of 0.
void RichText::ScrollUp() {
  if (layout_.singleLine) {
    if (layout_.scrollX > 0) ScrollTo(layout_.scrollX - layout_.viewWidth);
    return;
  }
  if (layout_.scrollY <= layout_.contentTop) return;
  const TextNode* node = layout_.FindNodeAtY(layout_.scrollY);
  if (!node) return;
  const int32_t step = 3 * RichTextLayout::LineHeightOf(*node);
  ScrollTo(std::max(layout_.contentTop, layout_.scrollY - step));
}

void RichText::ScrollDown() {
  if (layout_.singleLine) {
    if (layout_.contentWidth >= layout_.viewWidth) ScrollTo(layout_.scrollX + layout_.viewWidth);
    return;
  }
  if (layout_.contentHeight < layout_.viewHeight) return;
  const TextNode* node = layout_.FindNodeAtY(layout_.scrollY);
  if (!node) return;
  const int32_t step = 3 * RichTextLayout::LineHeightOf(*node);
  // The last step is cut so that the content's end meets the view's bottom: content of 500 from 0,
  // a view of 200 and scrollY 270 with a step of 54 give 300, not 324.
  ScrollTo(std::min(layout_.scrollY + step, layout_.contentTop + layout_.contentHeight - layout_.viewHeight));
}

void RichText::ScrollToTop() {
  if (layout_.scrollY == layout_.contentTop) return;
  layout_.scrollY = layout_.contentTop;
  RequestRedraw();
}

// Content shorter than the view leaves the offset as it is, but a redraw is still requested.
void RichText::ScrollToEnd() {
  if (layout_.singleLine) {
    if (layout_.contentWidth >= layout_.viewWidth) layout_.scrollX = layout_.contentWidth - layout_.viewWidth;
  } else if (layout_.contentHeight >= layout_.viewHeight) {
    layout_.scrollY = layout_.contentTop + layout_.contentHeight - layout_.viewHeight;
  }
  RequestRedraw();
}

// Changes the point in place and reverses the placement DrawNode uses: with TextLeft 100 and
// scrollX 30, screen x 120 becomes content x 50.
void RichText::ScreenToContent(plat::POINT* point) {
  if (!point) return;
  point->x = point->x - TextLeft() + layout_.scrollX;
  point->y = point->y - TextTop() + layout_.scrollY;
}

// ---- Scroll bars ---------------------------------------------------------------

void RichText::EnsureScrollBars() {
  Canvas* background = GetBackgroundCanvas();
  if (!background) return;
  // A reference, so that the new handle is stored in the member for the current mode. A bar that
  // still exists is kept, which makes repeated calls harmless.
  int32_t& handle = layout_.singleLine ? horizontalBar_ : verticalBar_;
  if (Part<BaseObject>(handle)) return;
  BaseObject* bar = MakeViewScrollBar(*this, !layout_.singleLine);
  if (!bar) {
    handle = 0;
    return;
  }
  handle = bar->GetHandle();
  bar->SetPosition(background->GetX(), background->GetY());
  background->AddChild(bar, LINK_SCROLL_BAR);
  // The bar starts hidden and takes no room; UpdateScrollBar shows it when the content outgrows
  // the view, and SetViewSize then places it.
  bar->Hide();
}

ScrollBar* RichText::GetScrollBar() const {
  return Part<ScrollBar>(layout_.singleLine ? horizontalBar_ : verticalBar_);
}

// Clearing the shown flags makes the next SetViewSize give the whole area to the text. The view is
// not resized here.
void RichText::DeleteScrollBars() {
  for (int32_t* handle : {&verticalBar_, &horizontalBar_}) {
    if (BaseObject* bar = Part<BaseObject>(*handle)) DeleteObject(bar, true);
    *handle = 0;
  }
  verticalBarShown_ = horizontalBarShown_ = false;
}

void RichText::UpdateScrollBars() {
  if (!(viewFlags_ & RTV_SCROLLBARS)) return;
  if (BaseObject* bar = Part<BaseObject>(verticalBar_); bar && !layout_.singleLine)
    UpdateScrollBar(*bar, verticalBarShown_, true);
  if (BaseObject* bar = Part<BaseObject>(horizontalBar_); bar && layout_.singleLine)
    UpdateScrollBar(*bar, horizontalBarShown_, false);
}

// The bar shows while the content is longer than the view along its axis;
// shown, it takes its room from the view, which gets it back when the bar
// hides. The view's size changes re-lay the text, so the range is read after.
void RichText::UpdateScrollBar(BaseObject& bar, bool& shown, bool vertical) {
  const int32_t view = vertical ? layout_.viewHeight : layout_.viewWidth;
  const int32_t content = vertical ? layout_.contentHeight : layout_.contentWidth;
  // Content that fits is reported as a page as long as itself, for example 120 of 120 in a view of
  // 200.
  int32_t page = view;
  if (view < content) {
    if (!shown) {
      // The flag must be set before SetViewSize, which reads it to reserve the bar's room. It also
      // keeps the nested Render, which comes back here, from showing the bar a second time.
      shown = true;
      if (Canvas* background = GetBackgroundCanvas()) bar.SetZ(background->GetZ() + 0.2);
      bar.Show();
      bar.Invalidate();
      SetViewSize(layout_.viewWidth, layout_.viewHeight);
    }
  } else {
    page = content;
    if (shown) {
      // Cleared first, so that SetViewSize takes its branch without a bar. The bar's thickness is
      // added back to the view: 284 + 16 gives 300 again.
      shown = false;
      bar.Hide();
      bar.Invalidate();
      if (vertical)
        SetViewSize(layout_.viewWidth + static_cast<int32_t>(bar.GetWidth()), layout_.viewHeight);
      else
        SetViewSize(layout_.viewWidth, layout_.viewHeight + static_cast<int32_t>(bar.GetHeight()));
    }
  }
  // The vertical position is counted from contentTop, so the bar's range starts at 0: scrollY 50
  // with contentTop 10 is reported as 40.
  if (vertical)
    SetViewScrollInfo(&bar, layout_.scrollY - layout_.contentTop, page, layout_.contentHeight,
                      GetLineHeight());
  else
    SetViewScrollInfo(&bar, layout_.scrollX, page, layout_.contentWidth, GetLineHeight());
}

// This is the font size last set on the text canvas. DrawNode sets it to the height of the node it
// draws, so the result can follow the last character drawn.
int32_t RichText::GetLineHeight() const {
  Canvas* text = GetTextCanvas();
  if (!text) return style_.fontSize;
  TextStyle current;
  text->GetTextStyle(&current);
  return current.size;
}

// ---- Drawing -------------------------------------------------------------------

void RichText::RequestRedraw() {
  // Requests made while one is waiting collapse into a single redraw; Render clears the flag.
  if (redrawPending_) return;
  if (viewFlags_ & RTV_RENDER_NOW) {
    Render(true);
    return;
  }
  redrawPending_ = true;
  MessageRecord redraw;
  if (!Delay(kRichTextRedrawDelayMs, MakeMessage(&redraw, GetHandle(), EV_RICHTEXT_REDRAW))) {
    // Without a queued message no Render would come to clear the flag, and later requests would be
    // dropped, so it is reset here.
    redrawPending_ = false;
  }
}

void RichText::Render(bool useCache) {
  redrawPending_ = false;
  if (viewFlags_ & RTV_EDIT) useCache = false;
  renderTime_ = GetTime();
  if (IsCaretShown()) SetCaret(caretNode_);
  Canvas* text = GetTextCanvas();
  if (!text) return;
  const int32_t viewWidth = layout_.viewWidth;
  const int32_t viewHeight = layout_.viewHeight;
  // The last frame's pixels serve nodes that stay in view, when the view
  // moved by less than its height and not sideways.
  useCache = useCache && renderCache_ && cacheTop_ != RichTextLayout::kNoCacheTop &&
             std::abs(layout_.scrollY - cacheTop_) < viewHeight && cacheScrollX_ == layout_.scrollX &&
             cacheWidth_ == viewWidth && cacheHeight_ == viewHeight && text->GetPixelWidth() == viewWidth &&
             text->GetPixelHeight() == viewHeight;
  if (useCache) {
    // The canvas still holds the last frame here and must be saved before Clear wipes it. The size
    // checks above keep the copy of 4 bytes per pixel within both buffers.
    std::memcpy(renderCache_.get(), text->GetPixels(), size_t(viewWidth) * size_t(viewHeight) * 4);
  }
  text->Clear();
  DropPlacedItems();
  const TextNode* lastDrawn = nullptr;
  // Drawing starts at the line on the top edge and ends at the first line starting below the view:
  // with scrollY 100 and height 200, at lineTop 300. Nodes outside sideways are skipped without
  // ending the loop, since later lines may be in view.
  for (TextNode* node = layout_.FindNodeAtY(layout_.scrollY);
       node && node->lineTop < layout_.scrollY + viewHeight; node = node->next) {
    if (node->x + node->width >= layout_.scrollX && node->x < layout_.scrollX + viewWidth) {
      DrawNode(*text, *node, useCache);
      lastDrawn = node;
    }
  }
  // Stored after the loop, because CopyFromCache compares nodes with the previous frame's last
  // node while this one is drawn. The same holds for cacheTop_ below.
  if (lastDrawn) {
    layout_.cacheLastX = lastDrawn->x;
    layout_.cacheLastY = lastDrawn->lineTop;
  } else {
    layout_.cacheLastX = layout_.cacheLastY = 0;
  }
  text->Invalidate();
  Invalidate();
  cacheTop_ = layout_.scrollY;
  cacheScrollX_ = layout_.scrollX;
  if (selectionStart_) SelectRange(selectionStart_, selectionEnd_);
  // Comes last, because showing or hiding a bar calls SetViewSize, which renders again and
  // replaces the cache.
  UpdateScrollBars();
}

bool RichText::CopyFromCache(Canvas& canvas, const TextNode& node) {
  // Only nodes drawn in the last frame (up to its last node, in reading
  // order, and not placed again since), wholly inside it and this one.
  const bool drawnBefore = node.lineTop < layout_.cacheLastY ||
                           (node.lineTop == layout_.cacheLastY && node.x <= layout_.cacheLastX);
  const int32_t viewHeight = layout_.viewHeight;
  // A node ending exactly on the bottom edge is drawn afresh: y 284 and height 16 with cacheTop_
  // 100 and a view of 200 give 300 >= 300.
  if (!drawnBefore || node.y < cacheTop_ || node.y + node.height >= cacheTop_ + viewHeight ||
      node.y < layout_.scrollY || node.y + node.height >= layout_.scrollY + viewHeight) {
    return false;
  }
  const int32_t left = node.x - layout_.scrollX;
  // A node cut by the right edge is copied in part: at left 190 in a view of 200, a width of 16
  // becomes 10. One cut by the left edge is refused below.
  const int32_t width = std::min<int32_t>(node.width, layout_.viewWidth - left);
  if (left < 0 || width <= 0) return false;
  auto* target = reinterpret_cast<uint32_t*>(canvas.GetPixels());
  if (!target) return false;
  for (int32_t row = 0; row < node.height; ++row) {
    // The row shifts by the scroll distance: a node at y 150 is read from row 50 with cacheTop_
    // 100 and written to row 30 with scrollY 120.
    const uint32_t* from = renderCache_.get() + size_t(node.y - cacheTop_ + row) * size_t(cacheWidth_) + left;
    uint32_t* to = target + size_t(node.y - layout_.scrollY + row) * size_t(layout_.viewWidth) + left;
    std::memcpy(to, from, size_t(width) * 4);
  }
  return true;
}

void RichText::DrawNode(Canvas& canvas, TextNode& node, bool useCache) {
  if (node.flags & (TN_NOT_DRAWN | TN_HIDDEN)) return;
  if (node.flags & TN_OBJECT) {
    auto* item = Part<RichItem>(static_cast<int32_t>(node.code));
    if (!item) return;
    // Items are positioned by their centre, so half the node's size, rounded up, is added to its
    // top left corner on the screen.
    item->SetPosition(TextLeft() + node.x - layout_.scrollX + (node.width + 1) / 2,
                      TextTop() + node.y - layout_.scrollY + (node.height + 1) / 2);
    const plat::RECT clip = GetViewRect();
    item->SetItemClip(&clip);
    if (IsVisible()) item->ShowItem(static_cast<int32_t>(renderTime_));
    item->SetZ(canvas.GetZ() + 0.001);
    item->Invalidate();
    canvas.AddChild(item, LINK_TEXT_CANVAS);
    // Remembered so that UpdateClip reaches the item and the next DropPlacedItems detaches it.
    shownItems_.push_back(item->GetHandle());
    return;
  }
  if (useCache && CopyFromCache(canvas, node)) return;
  canvas.SetItalic((node.flags & TN_ITALIC) != 0);
  const char* face = node.face;
  TextStyle current;
  // A node without a face keeps the canvas's current one. It is read from a local copy, which must
  // outlive the SetFont call that writes the canvas's own face buffer.
  if (!face) face = canvas.GetTextStyle(&current)->face;
  canvas.SetFont(node.height, (node.flags & TN_BOLD) ? 700 : 400, face);
  canvas.SetUnderline((node.flags & TN_UNDERLINE) != 0);
  canvas.SetTextColour(node.colour, 1.0);
  std::string_view shown = NodeText(node);
  // A two-byte character is masked by two asterisks, each half the size wide, so the mask fills
  // the node's width.
  if (viewFlags_ & RTV_PASSWORD) shown = (node.flags & TN_DOUBLE) ? "**" : "*";
  canvas.DrawText(node.x - layout_.scrollX, node.y - layout_.scrollY, shown);
}
