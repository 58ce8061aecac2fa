// The engine's multi-line text view: chat and notice panes, lists, captions
// and, through EditBox, every text input. A control whose body is a
// background canvas; over it a transparent text canvas shows the visible
// part of a chain of text nodes (one per character or embedded object) read
// from markup, laid out in lines, scrolled and drawn. A selectable view adds
// a selection canvas (mouse selection, Ctrl+C, link clicks); an edit view a
// blinking caret that keeps the input method's window beside it.
//
// Parts (canvases, scroll bars, items, links) are kept by handle and looked
// up when used, so a part deleted elsewhere is simply gone. Nodes are never
// referred to once freed: freeing one moves the caret, the selection and
// the hovered link off it first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/image/ImageInfo.h"
#include "engine/objects/model/Control.h"
#include "engine/objects/richtext/FontTable.h"
#include "engine/objects/richtext/LinkMap.h"
#include "engine/objects/richtext/Markup.h"
#include "engine/objects/richtext/RichTextLayout.h"
#include "engine/objects/richtext/TextNode.h"
#include "engine/objects/widgets/WidgetServices.h"
#include "platform/base/Types.h"

class Canvas;
class RichItem;
class ScrollBar;
class UrlLink;
struct InputState;

// Links of the view's parts.
inline constexpr uint32_t LINK_TEXT_CANVAS = 0x1980A3;  // text canvas and placed items
inline constexpr uint32_t LINK_SELECTION_CANVAS = 0x19C0A2;
inline constexpr uint32_t LINK_CARET = 0x1C0A3;
inline constexpr uint32_t LINK_SCROLL_BAR = 0x190A3;
// Colours of the view's canvases.
inline constexpr uint32_t kRichTextBackground = 0xFFFFFF;
inline constexpr uint32_t kRichTextSelection = 0x7CA781;
inline constexpr uint32_t kRichTextColour = 0x010101;
inline constexpr int32_t kRichTextDefaultFontSize = 14;
inline constexpr int32_t kRichTextCaretBlinkMs = 500;
inline constexpr int32_t kRichTextRedrawDelayMs = 5;

class RichText : public Control, private RichTextLayoutOwner {
 public:
  RichText();
  ~RichText() override;

  // ---- Creation and appearance ----
  // Builds the canvases of width x height, sets the flags and the view size,
  // adds the three standard faces, takes the default font size and clears.
  virtual void Create(int32_t width, int32_t height, uint32_t flags, int32_t userWord);
  virtual void OnCreated() {}
  virtual void SetViewFlags(uint32_t flags);
  virtual void EnsureScrollBars();
  virtual void DrawBackground();
  // The text area for a view of width x height (less a shown scroll bar),
  // the text laid out again, the line at the top kept there, rendered.
  virtual void SetViewSize(int32_t width, int32_t height);
  virtual void Refresh() { RequestRedraw(); }
  // At least 1; trims at once.
  virtual void SetMaxLines(int32_t lines);
  virtual void SetBackgroundSize(uint32_t width, int32_t height);
  virtual void SetBackgroundColour(uint32_t colour);
  virtual void SetBackgroundImage(const char* name);
  virtual void DrawImage(const ImageRef& ref, int32_t x, int32_t y, int32_t width, int32_t height);

  // ---- Markup ----
  // Style and link attributes (see Markup.h); 1 when one applied.
  virtual int32_t ParseTag(const char* tag);
  // "z=", "m=" or "url_btn=": an embedded item; 1 when the tag is consumed.
  virtual int32_t ParseObjectTag(const char* tag);
  // "url_load=" when the view takes it; nothing here (0).
  virtual int32_t OnUrlLoadTag(const char* text, const char* url, int32_t flag, const char* extra);
  // Walks the text into the pending chain, then lays it out.
  virtual void ParseMarkup(const char* text);
  virtual int32_t AddFontFace(const char* face);

  // ---- Content ----
  // Markup appended (in an edit view, inserted at the caret); 0 for empty
  // text, else 1.
  virtual int32_t AppendText(const char* text);
  // AppendText, then the buffer (made with new[]) is deleted.
  virtual int32_t AppendTextAndFree(char* text);
  // The bytes appended (inserted at the caret) as characters in the current
  // style, no markup read; 0 for empty text, else 1.
  int32_t AppendPlainText(const char* text);
  // A registered item appended as one node (in an edit view, at the caret).
  virtual void AppendItem(RichItem* item);
  virtual void DeleteNodeAt(int32_t index);
  virtual void DeleteRange(TextNode* from, TextNode* to);
  virtual void DeleteNode(TextNode* node);
  // The node of the embedded object `handle`; the object is deleted with it
  // unless `deleteObject` is false, when it survives, still registered.
  virtual void RemoveItem(int32_t handle, bool deleteObject);
  virtual void HideNodeAt(int32_t index);
  virtual void ShowNodeAt(int32_t index);
  virtual void ShowAllNodes();
  // Deletes the node's item or link (deferred) and returns it to the pool.
  virtual void FreeNode(TextNode* node);
  // Back to the created state: no text, items or links, scrolled to the top.
  virtual void Clear();
  virtual int32_t GetViewWidth() const { return layout_.viewWidth; }
  virtual int32_t GetViewHeight() const { return layout_.viewHeight; }
  virtual double GetItemZ();
  virtual int32_t GetNodeCount() const { return layout_.nodeCount; }

  // ---- Layout, scrolling and drawing ----
  virtual void EnsureVisible();
  // A render now (RTV_RENDER_NOW) or in a few milliseconds, once however
  // often it is asked for in between.
  virtual void RequestRedraw();
  virtual void Render(bool useCache);
  virtual void UpdateScrollBars();
  virtual void ScrollUp();
  virtual void ScrollDown();
  virtual void ScreenToContent(plat::POINT* point);
  virtual void TrimToMaxLines();
  // The text canvas's current font size.
  int32_t GetLineHeight() const;

  // ---- Links and input ----
  // Opens an http or https address in the user's browser; any other is
  // refused (logged).
  virtual void OpenUrl(const char* url);
  virtual void OnContextClick(int32_t /*x*/, int32_t /*y*/) {}
  virtual void OnMouseMove(int32_t x, int32_t y);
  virtual void OnMouseDrag(int32_t x, int32_t y);
  virtual void OnMouseDown(int32_t x, int32_t y);
  virtual void OnMouseUp(int32_t x, int32_t y);
  virtual void OnKeyDown(uint32_t key, uint32_t keyFlags);
  virtual void OnDoubleClick(int32_t x, int32_t y);
  virtual void OnKillFocus();
  virtual void OnHoverCursorEnter();
  virtual void OnHoverCursorLeave();

  // ---- Caret ----
  virtual void CreateCaret();
  // The caret before `node` (null: at the end), shown blinking, the input
  // method's window moved beside it.
  virtual void SetCaret(TextNode* node);
  virtual void HideCaret();
  // Backspace and Delete: the selection, else the node before or after the
  // caret.
  virtual void DeleteBackward();
  virtual void DeleteForward();

  // ---- Object overrides ----
  void SetPosition(double x, double y) override;
  void MoveBy(double dx, double dy) override;
  void ScaleBy(double sx, double sy) override;
  void EnableDrag(bool enable) override;
  int32_t HandleMessage(const MessageRecord* record) override;

  // ---- Non-virtual operations ----
  // Also the caret's colour.
  void SetTextColour(uint32_t colour);
  // Kept within 1 and 65535.
  void SetFontSize(int32_t size);
  // Fixed spacing of `pixels` between lines.
  void SetLineSpacing(int32_t pixels) {
    layout_.lineSpacing = -static_cast<double>(pixels < 0 ? -pixels : pixels);
  }
  void SetLineSpacingFactor(double factor) { layout_.lineSpacing = factor; }
  void SetMaxFontSize(int32_t size);
  void SetBottomPadding(int32_t pixels) { layout_.bottomPadding = pixels; }
  void SetMargins(int32_t left, int32_t top);
  void EnableLinks(bool enable);
  void SetSelectable(bool selectable);
  void SetLetterSpacing(int32_t pixels) { style_.letterSpacing = pixels; }
  void ScrollToTop();
  void ScrollToEnd();
  void ScrollTo(int32_t position);
  Canvas* GetTextCanvas() const;
  // The bar of the view's direction (vertical, or horizontal in single-line
  // views); null without one.
  ScrollBar* GetScrollBar() const;
  Canvas* GetBackgroundCanvas() const;
  int32_t GetContentHeight() const { return layout_.contentHeight; }
  TextNode* GetLastNode() const { return layout_.GetLast(); }
  TextNode* GetFirstNode() const { return layout_.GetFirst(); }
  const char* FindOrAddFont(const char* face);
  void FlushPending();
  uint32_t GetViewFlags() const { return viewFlags_; }
  const RichTextStyle& GetStyle() const { return style_; }
  const RichTextLayout& GetLayout() const { return layout_; }
  // The text area on the screen (the engine's view is still
  // ObjectApi::GetViewRect (RECT*)).
  plat::RECT GetViewRect() const;
  using ObjectApi::GetViewRect;

  // ---- Markup building blocks, for views with dialects of their own ----
  // One character node in the current style, appended to the pending
  // chain; the bytes used (1 or 2).
  int32_t AppendChar(const char* p);
  // A node for a registered item (its handle, size, the view's clip and
  // depth), appended to the pending chain.
  TextNode* AddItemNode(RichItem* item);
  void AppendNode(TextNode* node) { layout_.AppendPending(node); }
  int32_t GetReadPosition() const { return readPosition_; }

  // ---- Links ----
  void RegisterLink(TextNode* first, int32_t linkHandle) { links_.Register(first, linkHandle); }
  UrlLink* FindLink(const TextNode* first) const;
  // The link whose text holds `node`.
  UrlLink* FindLinkOfNode(const TextNode* node);
  // Opens the run of TN_SELF_LINK nodes that holds `node`.
  void OpenUrlAtNode(const TextNode* node);
  int32_t GetHoveredLink() const { return hoveredLink_; }

  // ---- Selection and caret ----
  void SelectRange(TextNode* from, TextNode* to);
  void ClearSelection();
  void RedrawSelection();
  void SelectWordAt(int32_t x, int32_t y);
  void SelectAll();
  TextNode* GetSelectionStart() const { return selectionStart_; }
  TextNode* GetSelectionEnd() const { return selectionEnd_; }
  bool HasSelection() const { return selectionStart_ != nullptr && selectionStart_ != selectionEnd_; }
  // The selected text (placeholders for items) on the clipboard; refused in
  // password views, which also give no RangeText.
  void CopySelection();
  // The clipboard's text appended as markup.
  void ReadClipboard();
  void SetCaretColour(uint32_t colour);
  TextNode* GetCaretNode() const { return caretNode_; }
  bool IsCaretShown() const;
  void MoveCaretLeft();
  void MoveCaretRight();
  void MoveCaretUp();
  // Shift with Left or Right: the caret moves one node and the selection
  // runs from where it stood when the selection began.
  void ExtendSelection(bool forward);
  void MoveCaretDown();
  // The text of the nodes from `from` up to `to` (exclusive; null: the
  // end), items by their placeholders.
  std::string RangeText(const TextNode* from, const TextNode* to) const;

 protected:
  // The view's part kept under `handle`, when it is still there.
  template <class T>
  T* Part(int32_t handle) const;
  Canvas* SelectionCanvas() const;
  Canvas* CaretCanvas() const;
  RichTextLayout& Layout() { return layout_; }
  void SetViewFlagBits(uint32_t bits, bool on);
  // The keyboard focus and the events that come with it (keys, characters,
  // the wheel, focus loss) land on the view's body; these take the focus
  // for the view and deliver its body's events to it.
  void TakeFocus();
  void SubscribeOwn(int32_t event);
  void UnsubscribeOwn(int32_t event);
  // Where new content goes: an edit view drops its selection, others append.
  void PrepareInsert();
  // One scroll bar of UpdateScrollBars: the vertical or the horizontal one.
  void UpdateScrollBar(BaseObject& bar, bool& shown, bool vertical);
  // Puts back the character style markup may have changed.
  void RestoreStyle(const RichTextStyle& saved);
  // Takes the caret off a freed or replaced node (Clear, deletions).
  void SetCaretNode(TextNode* node) { caretNode_ = node; }

 private:
  class Walker;

  void OnFreeNode(TextNode* node) override;
  // A link object for the text of "url=" or "url_text=", and its text.
  void AppendLink(const std::string& url, const std::string& text, const std::string& hoverImage);
  // An item for "z=", "m=" or "url_btn=".
  int32_t AppendObjectTag(const char* tag);
  // Items: every one placed on the text canvas taken off and hidden.
  void DropPlacedItems();
  void ResizeItems();
  void UpdateClip();
  void DrawNode(Canvas& canvas, TextNode& node, bool useCache);
  bool CopyFromCache(Canvas& canvas, const TextNode& node);
  // The left and top pixel of the text canvas on the screen.
  int32_t TextLeft() const;
  int32_t TextTop() const;
  // An input event's pointer in the objects' coordinates.
  plat::POINT EventPoint(const MessageRecord& record) const;
  void DeleteSelection();
  bool DeleteSelectionAtCaret();
  void DeleteScrollBars();
  // In password views: the characters' bytes of every node zeroed before
  // the nodes go back to the pool.
  void WipeText();

  // Parts, by handle.
  int32_t background_ = 0;
  int32_t textCanvas_ = 0;
  int32_t selectionCanvas_ = 0;
  int32_t caretCanvas_ = 0;
  int32_t verticalBar_ = 0;
  int32_t horizontalBar_ = 0;
  int32_t extraObject_ = 0;
  bool verticalBarShown_ = false;
  bool horizontalBarShown_ = false;

  uint32_t viewFlags_ = RTV_KEEP_VISIBLE | RTV_PLAIN_BACKGROUND;
  int32_t userWord_ = 0;
  RichTextStyle style_;
  RichTextLayout layout_{this};
  FontTable fonts_;
  LinkMap links_;
  int32_t readPosition_ = 0;
  bool redrawPending_ = false;
  uint32_t renderTime_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::string backgroundImage_;
  uint32_t backgroundColour_ = kRichTextBackground;
  int32_t leftMargin_ = 0;
  int32_t topMargin_ = 0;
  int32_t cacheTop_ = RichTextLayout::kNoCacheTop;
  int32_t cacheScrollX_ = 0;
  std::vector<int32_t> shownItems_;
  // The previous frame's pixels of the text area, viewWidth x viewHeight.
  std::unique_ptr<uint32_t[]> renderCache_;
  int32_t cacheWidth_ = 0;
  int32_t cacheHeight_ = 0;

  TextNode* caretNode_ = nullptr;
  TextNode* selectionStart_ = nullptr;
  TextNode* selectionEnd_ = nullptr;
  int32_t hoveredLink_ = 0;
  // Where a selection made with the keyboard began (null: the end).
  TextNode* shiftAnchor_ = nullptr;
  plat::POINT anchor_{0, 0};
  plat::POINT end_{0, 0};
  bool dragging_ = false;
};

template <class T>
T* RichText::Part(int32_t handle) const {
  return FindPart<T>(*this, handle);
}
