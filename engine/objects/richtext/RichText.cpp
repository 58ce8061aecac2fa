// The view's creation, its markup and its content operations: appending,
// inserting at the caret, deleting, hiding and clearing, and the messages
// it answers.
#include "engine/objects/richtext/RichText.h"

#include <algorithm>
#include <cstring>

#include "engine/core/input/InputState.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/richtext/RichItem.h"
#include "engine/objects/richtext/UrlLink.h"
#include "engine/objects/views/Canvas.h"

// Hands the walker's calls to the view's own, overridable operations.
class RichText::Walker : public MarkupSink {
 public:
  Walker(RichText& view, const RichTextStyle& start) : view_(view), start_(start) {}
  int32_t ParseTag(const char* tag) override { return view_.ParseTag(tag); }
  int32_t ParseObjectTag(const char* tag) override { return view_.ParseObjectTag(tag); }
  int32_t AppendChar(const char* p) override { return view_.AppendChar(p); }
  void RestoreStartStyle() override { view_.RestoreStyle(start_); }

 private:
  RichText& view_;
  // Refers to the copy ParseMarkup makes, not to the view's own style, which the tags change
  // during the walk.
  const RichTextStyle& start_;
};

RichText::RichText() = default;

RichText::~RichText() {
  // Members are destroyed after this body, so the layout still holds its nodes and their text can
  // be overwritten.
  WipeText();
}

// Zeroes the characters of a password view in both the placed and the pending list. Item nodes are
// passed over, because their code is an object's handle and not text.
void RichText::WipeText() {
  if (!(viewFlags_ & RTV_PASSWORD)) return;
  for (TextNode* node = layout_.GetFirst(); node; node = node->next) {
    if (IsCharacterNode(*node)) node->code = 0;
  }
  for (TextNode* node = layout_.GetPendingFirst(); node; node = node->next) {
    if (IsCharacterNode(*node)) node->code = 0;
  }
}

Canvas* RichText::GetTextCanvas() const {
  return Part<Canvas>(textCanvas_);
}
Canvas* RichText::GetBackgroundCanvas() const {
  return Part<Canvas>(background_);
}
Canvas* RichText::SelectionCanvas() const {
  return Part<Canvas>(selectionCanvas_);
}
Canvas* RichText::CaretCanvas() const {
  return Part<Canvas>(caretCanvas_);
}

// ---- Creation ------------------------------------------------------------------

void RichText::Create(int32_t width, int32_t height, uint32_t flags, int32_t userWord) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  SetSize(width_, height_);
  Canvas* background = CreateCanvas(width_, height_, kRichTextBackground);
  Canvas* text = CreateCanvas(width_, height_, NO_TINT);
  if (!background || !text) return;
  background->SetPosition(GetX(), GetY());
  text->SetPosition(GetX(), GetY());
  // Depth goes up in steps of 0.01: the text stands over the background, and the selection canvas
  // and GetItemZ each add the same step to the text's depth.
  text->SetZ(background->GetZ() + 0.01);
  background_ = background->GetHandle();
  textCanvas_ = text->GetHandle();
  SetBody(background, LINK_BODY);
  background->AddChild(text, LINK_TEXT_CANVAS);
  userWord_ = userWord;
  // Has to follow the storing of the canvas handles and the linking of the text canvas, since it
  // looks both canvases up to attach handlers and the selection canvas.
  SetViewFlags(flags);
  SetViewSize(width_, height_);
  // In a new view the first two faces become the font table's permanent entries, which stay when
  // Clear resets the table.
  AddFontFace("宋体");
  AddFontFace("黑体");
  AddFontFace("幼圆");
  const int32_t size = GetIntSetting(GCS_DEFAULT_FONT_SIZE);
  SetFontSize(size > 0 ? size : kRichTextDefaultFontSize);
  Clear();
}

// Replaces all flags at once, then builds or drops the parts they call for. A repeated call keeps
// an existing selection canvas; the scroll bars and the extra object are deleted when their flags
// are off.
void RichText::SetViewFlags(uint32_t flags) {
  viewFlags_ = flags;
  layout_.singleLine = (flags & RTV_SINGLE_LINE) != 0;
  layout_.editMode = (flags & RTV_EDIT) != 0;
  SetFocusable(true);
  if (Canvas* text = GetTextCanvas()) text->AddHandler(EV_MOUSE_MOVE, GetHandle(), EV_MOUSE_MOVE);
  SubscribeOwn(EV_FOCUS_LOST);
  SubscribeOwn(EV_WHEEL_UP);
  SubscribeOwn(EV_WHEEL_DOWN);
  if (flags & RTV_SELECTABLE) {
    SetSelectable(true);
    Canvas* text = GetTextCanvas();
    if (!SelectionCanvas() && text) {
      Canvas* selection = CreateCanvas(10, 10, NO_TINT);
      if (selection) {
        selection->SetPosition(text->GetX(), text->GetY());
        selection->SetZ(text->GetZ() + 0.01);
        selection->SetTextColour(kRichTextSelection, 1.0);
        selection->Show();
        selection->AddFlags(OBJF_INVERT);
        selectionCanvas_ = selection->GetHandle();
        text->AddChild(selection, LINK_SELECTION_CANVAS);
      }
    }
    // Reached only inside the selectable branch, so RTV_EDIT without RTV_SELECTABLE makes no caret
    // here.
    if (flags & RTV_EDIT) CreateCaret();
  }
  if (flags & RTV_SCROLLBARS) {
    EnsureScrollBars();
    UpdateScrollBars();
  } else {
    DeleteScrollBars();
  }
  if (flags & RTV_ON_CREATED) {
    OnCreated();
  } else if (extraObject_) {
    DeleteObject(GetObject(extraObject_), true);
    extraObject_ = 0;
  }
}

void RichText::TakeFocus() {
  // The background canvas takes the focus when there is one, and SubscribeOwn forwards its events
  // to the view. Before Create has stored it, the view itself is focused.
  SetFocus(background_ ? background_ : GetHandle());
}

// Listens on both the view and its background canvas. Unsubscribing first keeps a repeated call,
// as from SetViewFlags, from stacking a second handler for the same event.
void RichText::SubscribeOwn(int32_t event) {
  UnsubscribeOwn(event);
  AddSelfHandler(event);
  if (Canvas* background = GetBackgroundCanvas()) background->AddHandler(event, GetHandle(), event);
}

void RichText::UnsubscribeOwn(int32_t event) {
  RemoveHandler(event);
  if (Canvas* background = GetBackgroundCanvas()) background->RemoveHandler(event);
}

// Changes the stored bits alone. Unlike SetViewFlags it creates and deletes nothing and leaves the
// layout's own copies of the flags as they are.
void RichText::SetViewFlagBits(uint32_t bits, bool on) {
  viewFlags_ = on ? viewFlags_ | bits : viewFlags_ & ~bits;
}

void RichText::EnableLinks(bool enable) {
  SetViewFlagBits(RTV_LINKS, enable);
}

void RichText::DrawBackground() {
  Canvas* background = GetBackgroundCanvas();
  if (!background) return;
  background->SetBackColour(backgroundColour_);
  background->Clear();
  if ((viewFlags_ & RTV_IMAGE_BACKGROUND) && !backgroundImage_.empty()) {
    ImageRef image;
    GetImage(&image, backgroundImage_.c_str(), 0);
    // Drawn after the clear, which would otherwise wipe it.
    background->DrawImage(&image, 0, 0, 0, 0, 0, 1.0);
  }
  background->Invalidate();
}

void RichText::SetMaxLines(int32_t lines) {
  layout_.maxLines = std::max(lines, 1);
  TrimToMaxLines();
  RequestRedraw();
}

void RichText::SetBackgroundSize(uint32_t width, int32_t height) {
  Canvas* background = GetBackgroundCanvas();
  if (!background || width < 1 || height < 1) return;
  background->ResizeBuffer(static_cast<int32_t>(width), height);
  background->SetRawSize(width, height);
  DrawBackground();
}

void RichText::SetBackgroundColour(uint32_t colour) {
  backgroundColour_ = colour;
  // The colour and image setters keep these two flags opposite, so DrawBackground passes over an
  // image name left from earlier.
  SetViewFlagBits(RTV_PLAIN_BACKGROUND, true);
  SetViewFlagBits(RTV_IMAGE_BACKGROUND, false);
  DrawBackground();
}

void RichText::SetBackgroundImage(const char* name) {
  backgroundColour_ = NO_TINT;
  SetViewFlagBits(RTV_IMAGE_BACKGROUND, true);
  SetViewFlagBits(RTV_PLAIN_BACKGROUND, false);
  backgroundImage_ = name ? name : "";
  DrawBackground();
}

// Paints straight onto the background canvas and keeps no record of the picture, so the next
// DrawBackground, for example from SetBackgroundSize, does not bring it back.
void RichText::DrawImage(const ImageRef& ref, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (Canvas* background = GetBackgroundCanvas()) {
    background->DrawImage(&ref, x, y, width, height, 0, 1.0);
    background->Invalidate();
  }
}

int32_t RichText::AddFontFace(const char* face) {
  return fonts_.Add(face ? face : "");
}

const char* RichText::FindOrAddFont(const char* face) {
  return fonts_.FindOrAdd(face ? face : "");
}

void RichText::SetTextColour(uint32_t colour) {
  style_.colour = colour;
  SetCaretColour(colour);
}

void RichText::SetFontSize(int32_t size) {
  style_.fontSize = std::clamp(size, 1, kMaxRichFontSize);
}

void RichText::SetMaxFontSize(int32_t size) {
  style_.maxFontSize = std::clamp(size, 1, kMaxRichFontSize);
}

void RichText::SetMargins(int32_t left, int32_t top) {
  leftMargin_ = left;
  topMargin_ = top;
  SetViewSize(layout_.viewWidth, layout_.viewHeight);
}

double RichText::GetItemZ() {
  Canvas* text = GetTextCanvas();
  return (text ? text->GetZ() : GetZ()) + 0.01;
}

// ---- Markup --------------------------------------------------------------------

void RichText::ParseMarkup(const char* text) {
  // A copy is needed because tags change the view's style as they are read. An empty tag returns
  // to this copy, and so does the end of the string, so one string's markup does not carry over
  // into the next.
  const RichTextStyle start = style_;
  layout_.ResetPending();
  readPosition_ = 0;
  Walker walker(*this, start);
  WalkMarkup(text, walker, readPosition_);
  // Nodes gather in the pending list during the walk and enter the text in one step here.
  // AppendLink depends on this, as it finds a link's nodes by looking at the end of that list.
  FlushPending();
  RestoreStyle(start);
}

// The character style markup may change: size, face, colour and style bits.
void RichText::RestoreStyle(const RichTextStyle& saved) {
  // The size limit and the letter spacing are left out, since no attribute in ApplyStyleAttributes
  // writes them.
  style_.fontSize = saved.fontSize;
  std::memcpy(style_.face, saved.face, sizeof style_.face);
  style_.colour = saved.colour;
  style_.styleBits = saved.styleBits;
}

// Turns one character into a node carrying the current style and puts it at the end of the pending
// list; FlushPending later moves it into the text. The result is at least 1, which the loops in
// AppendLink and AppendPlainText need to reach their end.
int32_t RichText::AppendChar(const char* p) {
  const int32_t length = MarkupCharLength(p);
  TextNode* node = layout_.NewNode();
  // Without a node the character is dropped, but its length is still returned so that the caller
  // steps past it.
  if (!node) return length;
  // Node sizes are 16-bit, so the clamp keeps the casts below from wrapping.
  const int32_t size = std::clamp(style_.fontSize, 1, kMaxRichFontSize);
  node->colour = style_.colour;
  // The node points into the font table and holds no copy, which is why the table may be reset
  // only together with the nodes. A full table that lacks this face gives null.
  node->face = fonts_.FindOrAdd(style_.face);
  node->code = PackCharacter(p, length);
  node->height = static_cast<uint16_t>(size);
  if (length == 2) {
    // A two-byte character is as wide as it is high and takes the letter spacing twice; a one-byte
    // character gets half the width, rounded down, and the spacing once. Size 15 with spacing 1
    // gives width 15 and advance 2, against width 7 and advance 1.
    node->width = static_cast<uint16_t>(size);
    node->advance = 2 * style_.letterSpacing;
    node->flags = style_.styleBits | TN_DOUBLE;
  } else {
    node->width = static_cast<uint16_t>(size / 2);
    node->advance = style_.letterSpacing;
    node->flags = style_.styleBits | TN_SINGLE | (*p == '\n' ? TN_LINE_BREAK : 0);
  }
  layout_.AppendPending(node);
  return length;
}

int32_t RichText::ParseTag(const char* tag) {
  if (!tag) return 0;
  const std::string_view text(tag);
  // Such a tag is taken whole: none of its attributes is applied and it leaves no text behind.
  if (text.find("notify") != std::string_view::npos) return 1;
  // Style attributes come before the links below, so a link in the same tag is appended in the new
  // size and face.
  int32_t applied = ApplyStyleAttributes(text, style_);
  if (const size_t at = FindTagKey(text, "url="); at != std::string_view::npos) {
    const std::string url(ValueToSemicolon(text, at));
    AppendLink(url, url, "");
    applied = 1;
  }
  bool found = false;
  std::vector<TextValue> parts = SplitTagValue(text, "url_text=", &found);
  // The parts are address, shown text and an optional hover image; with fewer than two the key is
  // passed over. "url_text=a,b" shows b and links to a.
  if (found && parts.size() >= 2) {
    AppendLink(parts[0].text, parts[1].text, parts.size() >= 3 ? parts[2].text : "");
    applied = 1;
  }
  parts = SplitTagValue(text, "url_load=", &found);
  if (found && (viewFlags_ & RTV_URL_LOAD) && parts.size() >= 2) {
    // The tag lists address, text, flag and extra, while the call takes the text first. A missing
    // flag becomes 0 and a missing extra becomes null.
    const int32_t flag = parts.size() >= 3 ? parts[2].ToBool() : 0;
    applied = OnUrlLoadTag(parts[1].text.c_str(), parts[0].text.c_str(), flag,
                           parts.size() >= 4 ? parts[3].text.c_str() : nullptr);
  }
  return applied;
}

int32_t RichText::OnUrlLoadTag(const char* /*text*/, const char* /*url*/, int32_t /*flag*/,
                               const char* /*extra*/) {
  return 0;
}

// Appends a link's text as ordinary nodes and ties a link object to the first of them. The object
// is made before the text and registered after it, once that first node is known. Without
// RTV_LINKS there is no object and the text keeps the current style.
void RichText::AppendLink(const std::string& url, const std::string& text, const std::string& hoverImage) {
  const uint32_t colour = style_.colour;
  const uint32_t bits = style_.styleBits;
  TextNode* first = nullptr;
  int32_t link = 0;
  if (viewFlags_ & RTV_LINKS) {
    style_.colour = 0xFF0000;
    style_.styleBits |= TN_LINK | TN_UNDERLINE;
    auto* object = new UrlLink();
    // Registration comes before Create, since the handle read afterwards is what the link map
    // stores. An object that could not be registered is still owned here and deleted directly.
    if (RegisterObject(object)) {
      object->Create(url.c_str(), hoverImage.c_str(), GetHandle());
      link = object->GetHandle();
    } else {
      delete object;
    }
  }
  TextNode* lastBefore = layout_.GetPendingLast();
  // The text goes straight to AppendChar and not through the walker, so markup inside it shows as
  // typed.
  for (size_t i = 0; i < text.size();) {
    i += static_cast<size_t>(AppendChar(text.c_str() + i));
  }
  TextNode* lastAfter = layout_.GetPendingLast();
  // An unchanged end of the pending list means that no node was added, either because the text was
  // empty or because no node could be had.
  if (link && lastAfter != lastBefore) {
    // The link begins after the old end of the pending list, or at the list's start when nothing
    // was pending. A link of one character gets both flags on the same node.
    first = lastBefore ? lastBefore->next : layout_.GetPendingFirst();
    first->flags |= TN_LINK_FIRST;
    lastAfter->flags |= TN_LINK_LAST;
    RegisterLink(first, link);
  } else if (link) {
    // A link without text has nothing to stand on.
    DeleteObject(GetObject(link), true);
  }
  style_.colour = colour;
  style_.styleBits = bits;
}

int32_t RichText::ParseObjectTag(const char* tag) {
  if (!tag) return 0;
  return AppendObjectTag(tag);
}

// Returns 0 for a tag it does not take, which the walker then shows as text, and 1 for one it used
// up, even if no object came of it. The kind decides how the comma-separated parts are read.
int32_t RichText::AppendObjectTag(const char* tag) {
  const std::string_view text(tag);
  enum class Kind { Picture, Animation, Button } kind;
  const char* key = nullptr;
  // The first key found decides the kind, so "z=" wins over the other two when a tag holds
  // several.
  if (FindTagKey(text, "z=") != std::string_view::npos) {
    kind = Kind::Picture;
    key = "z=";
  } else if (FindTagKey(text, "m=") != std::string_view::npos) {
    kind = Kind::Animation;
    key = "m=";
  } else if (FindTagKey(text, "url_btn=") != std::string_view::npos) {
    kind = Kind::Button;
    key = "url_btn=";
  } else {
    return 0;
  }
  const std::vector<TextValue> parts = SplitTagValue(text, key);
  if (parts.empty()) return 0;
  // A button needs links switched on and both an address and an image name.
  if (kind == Kind::Button && (!(viewFlags_ & RTV_LINKS) || parts.size() < 2)) return 0;
  // A size counts only when there are exactly four parts: "z=a,0,40,30" asks for 40 x 30, while
  // "z=a,0,40" leaves both at 0, the image's own size.
  const int32_t width = parts.size() == 4 ? parts[2].ToInt() : 0;
  const int32_t height = parts.size() == 4 ? parts[3].ToInt() : 0;
  ImageRef image;
  switch (kind) {
    case Kind::Picture:
      GetImage(&image, parts[0].text.c_str(), parts.size() >= 2 ? parts[1].ToInt() : 0);
      break;
    case Kind::Animation:
      GetImage(&image, parts[0].text.c_str(), 0);
      break;
    case Kind::Button:
      GetImage(&image, parts[1].text.c_str(), 0);
      break;
  }
  // A missing image drops the item but takes the tag.
  if (!image.image.Get()) return 1;
  auto* item = new RichItem();
  // Registered before it is built, because the create calls use and return the item's handle. If
  // that fails the item is still owned here.
  if (!RegisterObject(item)) {
    delete item;
    return 1;
  }
  switch (kind) {
    case Kind::Picture:
      item->CreatePicture(image, width, height);
      break;
    case Kind::Animation:
      item->CreateAnimation(parts[0].text.c_str(), width, height);
      // Replaces the animation placeholder that CreateAnimation has just set, so an animation made
      // from a tag is copied as the picture text.
      item->SetPlaceholder(kItemPicture);
      break;
    case Kind::Button:
      // The view names itself as the target, so a click comes back as EV_LINK_CLICK and
      // HandleMessage passes the address to OpenUrl.
      item->CreateButton(parts[1].text.c_str(), GetHandle(), width, height);
      item->SetClickText(parts[0].text.c_str());
      item->SetPlaceholder(parts[0].text.c_str());
      break;
  }
  if (TextNode* node = AddItemNode(item); node && kind == Kind::Button) node->flags |= TN_BUTTON;
  return 1;
}

TextNode* RichText::AddItemNode(RichItem* item) {
  if (!item) return nullptr;
  TextNode* node = layout_.NewNode();
  if (!node) return nullptr;
  if (GetFlags() & OBJF_TOPMOST) item->MakeTopmost();
  const plat::RECT clip = GetViewRect();
  item->SetItemClip(&clip);
  item->SetZ(GetItemZ());
  // Node sizes hold 16 bits: an item 70000 wide is recorded as 65535 and not as the wrapped 4464.
  node->width = static_cast<uint16_t>(std::clamp(item->GetItemWidth(), 0, 65535));
  node->height = static_cast<uint16_t>(std::clamp(item->GetItemHeight(), 0, 65535));
  // For an item node the code is the object's handle; RemoveItem, Clear and OnFreeNode read it
  // back to reach the object.
  node->code = static_cast<uint32_t>(item->GetHandle());
  node->advance = 2 * style_.letterSpacing;
  node->flags = TN_OBJECT;
  node->colour = style_.colour;
  layout_.AppendPending(node);
  return node;
}

void RichText::FlushPending() {
  layout_.FlushPending(caretNode_);
}

// ---- Content -------------------------------------------------------------------

// An edit view types over its selection; other views always append.
void RichText::PrepareInsert() {
  if (!(viewFlags_ & RTV_EDIT)) {
    // With no caret node, FlushPending puts the new nodes at the end of the text.
    caretNode_ = nullptr;
  } else if (selectionStart_) {
    DeleteSelection();
  }
}

int32_t RichText::AppendText(const char* text) {
  if (!text || !*text) return 0;
  // Comes before the parsing because it settles where the new nodes go: deleting the selection
  // moves the caret node that FlushPending uses.
  PrepareInsert();
  ParseMarkup(text);
  EnsureVisible();
  RequestRedraw();
  return 1;
}

int32_t RichText::AppendTextAndFree(char* text) {
  // Takes ownership and releases the buffer with delete[] on return, so it must come from new[].
  // Null is allowed, as AppendText returns 0 for it.
  const std::unique_ptr<char[]> owned(text);
  return AppendText(owned.get());
}

// Follows the same steps as AppendText but without the walker, so '#' and '<' are ordinary
// characters and the style needs no restoring. Carriage returns are dropped here too.
int32_t RichText::AppendPlainText(const char* text) {
  if (!text || !*text) return 0;
  PrepareInsert();
  layout_.ResetPending();
  for (const char* p = text; *p;) {
    if (*p == '\r') {
      ++p;
      continue;
    }
    p += AppendChar(p);
  }
  FlushPending();
  EnsureVisible();
  RequestRedraw();
  return 1;
}

void RichText::AppendItem(RichItem* item) {
  if (!item) return;
  // An item larger than the view in either direction is told the view's size first. The handler is
  // called directly and not posted, so any change of size is in place before AddItemNode reads it.
  if (item->GetItemWidth() > layout_.viewWidth || item->GetItemHeight() > layout_.viewHeight) {
    MessageRecord resize;
    item->HandleMessage(MakeMessage(&resize, item->GetHandle(), EV_RICHITEM_VIEW_SIZE, layout_.viewWidth,
                                    layout_.viewHeight));
  }
  PrepareInsert();
  layout_.ResetPending();
  AddItemNode(item);
  FlushPending();
  EnsureVisible();
  RequestRedraw();
}

// The end node is exclusive: DeleteNode passes the following node to remove just one. The layout
// does the removal and returns the new caret node; when it reports nothing deleted, the caret,
// scroll position and cache stay as they were.
void RichText::DeleteRange(TextNode* from, TextNode* to) {
  if (!from) return;
  bool deleted = false;
  TextNode* caret = layout_.DeleteRange(from, to, &deleted);
  if (!deleted) return;
  caretNode_ = caret;
  // The text may now end above the view: the view comes back onto it
  // instead of showing nothing.
  if (layout_.singleLine) {
    layout_.scrollX = layout_.ClampScroll(layout_.scrollX);
  } else {
    layout_.scrollY = layout_.ClampScroll(layout_.scrollY);
  }
  cacheTop_ = RichTextLayout::kNoCacheTop;
  RequestRedraw();
}

void RichText::DeleteNode(TextNode* node) {
  if (node) DeleteRange(node, node->next);
}

void RichText::DeleteNodeAt(int32_t index) {
  if (index < 0 || index >= layout_.nodeCount) return;
  DeleteNode(layout_.NodeAt(index));
}

void RichText::RemoveItem(int32_t handle, bool deleteObject) {
  if (handle == 0) return;
  for (TextNode* node = layout_.GetFirst(); node; node = node->next) {
    if (!(node->flags & TN_OBJECT) || node->code != static_cast<uint32_t>(handle)) continue;
    if (!deleteObject) {
      // The caller keeps the object, so the node must forget it before it is freed: OnFreeNode
      // deletes the object that a non-zero code names.
      node->code = 0;
      links_.Remove(node);
      if (BaseObject* item = GetObject(handle)) {
        // Off the text canvas, so it no longer moves or shows with the view.
        if (Canvas* text = GetTextCanvas()) text->RemoveChild(handle);
        std::erase(shownItems_, handle);
        item->Hide();
        item->Invalidate();
      }
    }
    DeleteRange(node, node->next);
    // The loop cannot go on from here, as the node it stands on has just been deleted.
    return;
  }
}

void RichText::HideNodeAt(int32_t index) {
  if (index < 0 || index >= layout_.nodeCount) return;
  TextNode* node = layout_.NodeAt(index);
  if (!node) return;
  node->flags |= TN_HIDDEN;
  // An item is an object of its own on screen, so flagging its node is not enough and the object
  // is hidden as well.
  if (node->flags & TN_OBJECT) {
    if (auto* item = dynamic_cast<RichItem*>(GetObject(static_cast<int32_t>(node->code)))) item->HideItem();
  }
}

void RichText::ShowNodeAt(int32_t index) {
  if (index < 0 || index >= layout_.nodeCount) return;
  if (TextNode* node = layout_.NodeAt(index)) node->flags &= ~TN_HIDDEN;
}

void RichText::ShowAllNodes() {
  for (TextNode* node = layout_.GetFirst(); node; node = node->next) node->flags &= ~TN_HIDDEN;
}

void RichText::FreeNode(TextNode* node) {
  layout_.FreeNode(node);
}

void RichText::OnFreeNode(TextNode* node) {
  // Nothing may keep pointing at the node: the caret and the selection move
  // on to the node after it, the hovered link is let go.
  if (caretNode_ == node) caretNode_ = node->next;
  // The node must still be linked when this runs, since its successor is read. If A and then B are
  // freed with the selection starting at A, the start moves to B and then to the node after B, or
  // to null at the end of the text.
  if (selectionStart_ == node) selectionStart_ = node->next;
  if (selectionEnd_ == node) selectionEnd_ = node->next;
  if (shiftAnchor_ == node) shiftAnchor_ = node->next;
  if (node->flags & TN_OBJECT) {
    const auto handle = static_cast<int32_t>(node->code);
    // A zero code means RemoveItem has already let the object go, so it is left alive.
    if (handle) {
      std::erase(shownItems_, handle);
      DeleteObject(GetObject(handle), true);
    }
    links_.Remove(node);
  } else if (viewFlags_ & RTV_PASSWORD) {
    // A password character is overwritten before its node is given up.
    node->code = 0;
  }
  if (IsCharacterNode(*node) && (node->flags & TN_LINK) && (node->flags & TN_LINK_FIRST)) {
    // The link object is registered under the first node of its text, so it goes when that node
    // does. Removing the map entry also yields the handle needed to delete it.
    const int32_t link = links_.Remove(node);
    if (link) {
      auto* object = dynamic_cast<UrlLink*>(GetObject(link));
      if (link == hoveredLink_) {
        // The hover is ended while the object still exists, and the remembered handle is cleared
        // so that nothing asks for it later.
        if (object) object->OnMouseLeave(0, 0);
        hoveredLink_ = 0;
      }
      DeleteObject(object, true);
    }
  }
}

void RichText::Clear() {
  if (Canvas* text = GetTextCanvas()) {
    text->Clear();
    text->Invalidate();
  }
  DropPlacedItems();
  ClearSelection();
  // Every embedded object and link object goes, deferred.
  for (TextNode* node = layout_.GetFirst(); node; node = node->next) {
    if ((node->flags & TN_OBJECT) && node->code)
      DeleteObject(GetObject(static_cast<int32_t>(node->code)), true);
  }
  // Items still waiting in the pending list own objects too, which the loop above does not reach.
  for (TextNode* node = layout_.GetPendingFirst(); node; node = node->next) {
    if ((node->flags & TN_OBJECT) && node->code)
      DeleteObject(GetObject(static_cast<int32_t>(node->code)), true);
  }
  // Link handles are kept in the map and not in the nodes, so the links are deleted from there,
  // before the map is emptied.
  links_.ForEachHandle([this](int32_t handle) {
    if (handle == hoveredLink_) {
      if (auto* link = dynamic_cast<UrlLink*>(GetObject(handle))) link->OnMouseLeave(0, 0);
    }
    DeleteObject(GetObject(handle), true);
  });
  links_.Clear();
  // Has to come before the layout is cleared, after which the characters can no longer be reached.
  WipeText();
  layout_.Clear();
  cacheTop_ = RichTextLayout::kNoCacheTop;
  caretNode_ = nullptr;
  selectionStart_ = selectionEnd_ = shiftAnchor_ = nullptr;
  hoveredLink_ = 0;
  // Nodes point into the font table, so its entries may be given up only now that the nodes are
  // gone.
  fonts_.Reset();
  UpdateScrollBars();
  if (IsCaretShown()) SetCaret(nullptr);
}

// ---- Messages ------------------------------------------------------------------

plat::POINT RichText::EventPoint(const MessageRecord& record) const {
  if (!record.p2) return {0, 0};
  const auto& input = *reinterpret_cast<const InputState*>(record.p2);
  // Input comes in the view's coordinates, objects stand in the world's.
  plat::RECT view{};
  if (ObjectModule* module = GetObjectModule()) view = module->GetViewRect();
  // Adds the corner of the module's view: input at 10, 20 with the view's corner at 100, 50 gives
  // 110, 70. Without a module the corner is 0, 0 and the point stays as it is.
  return {input.x + view.left, input.y + view.top};
}

int32_t RichText::HandleMessage(const MessageRecord* record) {
  const plat::POINT point = EventPoint(*record);
  switch (record->message) {
    case EV_MOUSE_MOVE:
      OnMouseMove(point.x, point.y);
      return 1;
    case EV_LBUTTON_DOWN:
      OnMouseDown(point.x, point.y);
      return 1;
    case EV_LBUTTON_UP:
      OnMouseUp(point.x, point.y);
      return 1;
    case EV_LBUTTON_DRAG:
      // A view without selection still answers 1, so the drag counts as handled although nothing
      // happens.
      if (viewFlags_ & RTV_SELECTABLE) OnMouseDrag(point.x, point.y);
      return 1;
    case EV_LBUTTON_DBLCLK:
      OnDoubleClick(point.x, point.y);
      return 1;
    case EV_WHEEL_UP:
    case EV_SCROLL_UP:
      ScrollUp();
      return 1;
    case EV_WHEEL_DOWN:
    case EV_SCROLL_DOWN:
      ScrollDown();
      return 1;
    case EV_KEY_DOWN: {
      const InputState* input = reinterpret_cast<const InputState*>(record->p2);
      if (input) OnKeyDown(input->keyDown, input->keyFlags);
      return 1;
    }
    case EV_FOCUS_LOST:
      OnKillFocus();
      return 1;
    case EV_SCROLL_CHANGED:
      if (record->p1) {
        const double position = reinterpret_cast<const double*>(record->p1)[0];
        // The position counts from the top of the content: 40 with a content top of 200 scrolls to
        // 240. The clamp comes before the cast because converting a double outside the int32 range
        // is undefined.
        ScrollTo(layout_.contentTop + static_cast<int32_t>(std::clamp(position, -1e9, 1e9)));
      }
      return 0;
    case EV_DATA_MESSAGE:
    case EV_RICHTEXT_APPEND:
      // The block is its deliverer's; the text is only read here.
      AppendText(reinterpret_cast<const char*>(record->p1));
      return 1;
    case EV_RICHTEXT_REDRAW:
      Render(true);
      return 1;
    case EV_RICHTEXT_SCROLL_END:
      ScrollToEnd();
      return 1;
    case EV_RICHTEXT_CONTEXT_CLICK:
      OnContextClick(point.x, point.y);
      return 1;
    case EV_RICHTEXT_CLEAR:
      Clear();
      return 1;
    case EV_RICHTEXT_SCROLL_TOP:
      ScrollToTop();
      return 0;
    case EV_LINK_CLICK:
      OpenUrl(reinterpret_cast<const char*>(record->p1));
      return 0;
    default:
      return Control::HandleMessage(record);
  }
}
