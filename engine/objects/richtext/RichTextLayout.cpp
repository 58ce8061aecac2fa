/*
 * Keeps a linked chain of text nodes, breaks it into lines and turns points into nodes. New nodes
 * gather in a pending chain until FlushPending links them into the text, and LayoutLine then gives
 * them positions, continuing the open line from continueX, continueY and lastLineHeight. An edit
 * inside the text cuts the chain with CutBefore, which moves that continuation back to the cut;
 * AppendNodes then lays the tail out again and recounts. These three fields must describe the end
 * of the chain before more nodes are laid out. Old lines are dropped from the front by advancing
 * contentTop, not by moving the nodes that stay.
 */
#include "engine/objects/richtext/RichTextLayout.h"

#include <algorithm>
#include <cstring>

RichTextLayout::RichTextLayout(RichTextLayoutOwner* owner)
    : owner_(owner), pool_(sizeof(TextNode), kNodesPerBlock) {}

TextNode* RichTextLayout::NewNode() {
  void* memory = pool_.Alloc(sizeof(TextNode));
  if (!memory) return nullptr;
  // No constructor runs on pool memory, so a node starts with a null next, no flags and zero
  // geometry.
  std::memset(memory, 0, sizeof(TextNode));
  return static_cast<TextNode*>(memory);
}

void RichTextLayout::FreeNode(TextNode* node) {
  if (!node) return;
  if (owner_) owner_->OnFreeNode(node);
  pool_.Free(node);
}

void RichTextLayout::AppendPending(TextNode* node) {
  if (!node) return;
  // Just one node is taken: anything linked behind it is cut off here, which keeps pendingLast_
  // the true end of the chain.
  node->next = nullptr;
  if (pendingLast_) {
    pendingLast_->next = node;
  } else {
    pendingFirst_ = node;
  }
  pendingLast_ = node;
  ++pendingCount_;
}

void RichTextLayout::ResetPending() {
  for (TextNode* node = pendingFirst_; node;) {
    // Read before FreeNode, since the node's memory belongs to the pool again afterwards.
    TextNode* next = node->next;
    FreeNode(node);
    node = next;
  }
  pendingFirst_ = pendingLast_ = nullptr;
  pendingCount_ = 0;
}

void RichTextLayout::FlushPending(TextNode* caret) {
  if (!pendingFirst_) return;
  TextNode* chain = pendingFirst_;
  TextNode* chainLast = pendingLast_;
  const int32_t count = pendingCount_;
  // The chain now belongs to the text. If it also stayed pending, a later ResetPending would free
  // nodes the text still links to.
  pendingFirst_ = pendingLast_ = nullptr;
  pendingCount_ = 0;

  TextNode* before = nullptr;
  // CutBefore detaches the tail starting at caret, so the new chain goes in first and the tail
  // follows it, each laid out from where the one before ended. A caret that is not in the text
  // changes nothing, and the chain goes to the end.
  if (caret && last_ && CutBefore(caret, &before)) {
    AppendNodes(chain);
    AppendNodes(caret);
    return;
  }
  if (last_) {
    last_->next = chain;
  } else {
    first_ = chain;
  }
  const plat::POINT end = LayoutLine(continueX, continueY, chain, count);
  continueX = end.x;
  continueY = end.y;
  last_ = chainLast;
  nodeCount += count;
  SetContentHeight(last_->y + last_->height - contentTop);
  TrimToMaxLines();
}

int32_t RichTextLayout::Spacing(int32_t lineHeight) const {
  // The factor result is truncated: 0.2 with a line height of 18 gives 3 pixels, so LineStep is
  // 21. A lineSpacing of -5 gives 5 pixels for any line height.
  if (lineSpacing >= 0) return static_cast<int32_t>(lineSpacing * lineHeight);
  return static_cast<int32_t>(-lineSpacing);
}

TextNode* RichTextLayout::SkipHidden(TextNode* node, int32_t x, int32_t y, int32_t lineTop,
                                     int32_t* remaining) {
  while (node && !IsShownNode(*node)) {
    node->x = x;
    node->y = y;
    node->lineTop = lineTop;
    if (remaining) --*remaining;
    // The count ran out on a hidden node. Null ends the caller's loop even if the chain goes on.
    if (remaining && *remaining <= 0) return nullptr;
    node = node->next;
  }
  return node;
}

int32_t RichTextLayout::PlaceLine(TextNode* from, TextNode* to, int32_t x, int32_t top, int32_t height) {
  const TextNode* placed = nullptr;
  for (TextNode* node = from; node; node = node->next) {
    if (!IsShownNode(*node)) {
      // Takes the place of the shown node before it.
      node->x = placed ? placed->x : x;
      node->y = placed ? placed->y : top;
      node->lineTop = top;
      continue;
    }
    // Tested only at a shown node, so the loop runs past `to` and still places the hidden nodes
    // behind it, stopping at the first shown node of the next line.
    if (placed == to) break;
    node->x = x;
    x += node->width + node->advance;
    node->lineTop = top;
    // Aligns bottoms: on a line at top 100 of height 24, a node 16 high gets y 108.
    node->y = top + height - node->height;
    placed = node;
  }
  // Layout only ever widens contentWidth; CountLines measures it afresh and can shrink it.
  contentWidth = std::max(contentWidth, x);
  return x;
}

TextNode* RichTextLayout::FindLineStart(int32_t top) const {
  for (TextNode* node = first_; node; node = node->next) {
    if (IsShownNode(*node) && node->lineTop == top) return node;
  }
  return nullptr;
}

plat::POINT RichTextLayout::LayoutSingleLine(int32_t x, int32_t y, TextNode* from) {
  const TextNode* placed = nullptr;
  for (TextNode* node = from; node; node = node->next) {
    if (!IsShownNode(*node)) {
      node->x = placed ? placed->x : x;
      node->y = placed ? placed->y : y;
      node->lineTop = y;
      continue;
    }
    node->x = x;
    x += node->width + node->advance;
    // The node's bottom sits one pixel above the view's: a height of 20 in a view of 30 gives y 9.
    // A node taller than the view starts at 0. As y depends on viewHeight, a new view height needs
    // a new layout.
    node->y = std::max(viewHeight - 1 - int32_t{node->height}, 0);
    node->lineTop = y;
    placed = node;
  }
  contentWidth = std::max(contentWidth, x);
  return {x, y};
}

// Multi-line views: a line takes nodes while they fit the view's width and
// ends after a line break. Nodes on a line share their bottom edge, so a
// taller node added to a line laid out earlier moves the whole line down.
plat::POINT RichTextLayout::LayoutLine(int32_t x, int32_t y, TextNode* from, int32_t count) {
  if (singleLine) return LayoutSingleLine(x, y, from);
  // Kept to tell whether nodes added by this call make the continued line taller than it was when
  // first placed.
  const int32_t entryLineHeight = lastLineHeight;
  bool continued = x != 0;
  int32_t lineHeight = lastLineHeight;
  int64_t measure = x;
  int32_t remaining = count;
  TextNode* lineStart = nullptr;
  TextNode* lineEnd = nullptr;

  // Places the current line, from its first node when it continued a line
  // laid out earlier and grew taller (the render cache is told).
  const auto placeCurrentLine = [&]() {
    TextNode* start = lineStart;
    int32_t startX = x;
    if (continued && lineHeight > entryLineHeight) {
      if (TextNode* earlier = FindLineStart(y)) {
        start = earlier;
        startX = 0;
        cacheLastX = 0;
        cacheLastY = y - 1;
      }
    }
    return PlaceLine(start, lineEnd, startX, y, lineHeight);
  };

  TextNode* node = SkipHidden(from, x, y, y, &remaining);
  while (node && remaining > 0) {
    --remaining;
    const int32_t w = node->width + node->advance;
    // Reached by the first node of a call that does not fit the continued line, or by a node wider
    // than the view. Nodes taken earlier in this call are already placed, because the look-ahead
    // below closes their line first; lineStart is therefore null here.
    if (measure + w > viewWidth) {
      // The line cannot take it: the next line starts.
      ++lineCount;
      y += LineStep(lineHeight);
      x = 0;
      measure = 0;
      lineHeight = 0;
      continued = false;
      if (w > viewWidth) {
        // Too wide for any line: it stands alone at the left, and the next
        // line starts below it.
        node->x = 0;
        node->y = y;
        node->lineTop = y;
        y += node->height;
        node = remaining > 0 ? SkipHidden(node->next, 0, node->y, node->lineTop, &remaining) : nullptr;
        continue;
      }
    }
    if (!lineStart) lineStart = node;
    lineEnd = node;
    measure += w;
    lineHeight = std::max<int32_t>(lineHeight, node->height);
    const bool lineBreak = (node->flags & TN_LINE_BREAK) != 0;

    // The hidden nodes after this one are placed with the line.
    TextNode* next = node->next;
    // Hidden nodes use up the count too. They are counted on a copy, which becomes `remaining`
    // once the line has been dealt with.
    int32_t lookRemaining = remaining;
    while (next && lookRemaining > 0 && !IsShownNode(*next)) {
      next = next->next;
      --lookRemaining;
    }
    if (lookRemaining <= 0) next = nullptr;
    // In a view 100 wide, a line measuring 90 closes when the next shown node needs 15, since 105
    // exceeds 100. A node that fills the view exactly still fits.
    if (lineBreak || (next && measure + next->width + next->advance > viewWidth)) {
      placeCurrentLine();
      ++lineCount;
      y += LineStep(lineHeight);
      x = 0;
      measure = 0;
      lineHeight = 0;
      continued = false;
      lineStart = lineEnd = nullptr;
    }
    remaining = lookRemaining;
    node = next;
  }
  // The last line stays open: it is placed but not added to lineCount. The returned x and y, with
  // lastLineHeight, let the next call go on with it.
  if (lineStart) x = placeCurrentLine();
  lastLineHeight = lineHeight;
  return {x, y};
}

void RichTextLayout::CountLines() {
  lineCount = 0;
  nodeCount = 0;
  int32_t width = 0;
  const TextNode* lastShown = nullptr;
  for (const TextNode* node = first_; node; node = node->next) {
    ++nodeCount;
    if (!IsShownNode(*node)) continue;
    // Counts changes of line top, hence completed lines. Tops of 0, 20 and 40 give 2, and the
    // check after the loop makes it 3 if the text ends in a line break.
    if (lastShown && node->lineTop != lastShown->lineTop) ++lineCount;
    width = std::max(width, node->x + node->width + node->advance);
    lastShown = node;
  }
  // A text ending in a line break has completed its last line, as the
  // layout counts it.
  if (!singleLine && lastShown && (lastShown->flags & TN_LINE_BREAK)) ++lineCount;
  contentWidth = width;
  SetContentHeight(lastShown ? lastShown->y + lastShown->height - contentTop : 0);
}

bool RichTextLayout::CutBefore(TextNode* node, TextNode** before) {
  *before = nullptr;
  if (!node) return false;
  TextNode* prev = nullptr;
  TextNode* at = first_;
  while (at && at != node) {
    prev = at;
    at = at->next;
  }
  if (!at) return false;
  // Takes the whole tail off the count. lineCount is left stale until CountLines runs, so a cut
  // has to be followed by AppendNodes, even with a null chain.
  for (const TextNode* n = node; n; n = n->next) --nodeCount;
  if (!prev) {
    continueX = 0;
    continueY = contentTop;
    lastLineHeight = 0;
    first_ = last_ = nullptr;
    return true;
  }
  prev->next = nullptr;
  last_ = prev;
  continueX = node->x;
  continueY = node->lineTop;
  // The line continued is the one the cut node stood on; when the node
  // started a line of its own, the new line starts empty.
  lastLineHeight = prev->lineTop == node->lineTop ? LineHeightOf(*prev) : 0;
  // A nonzero x would make LayoutLine treat the empty line as a continued one.
  if (lastLineHeight == 0) continueX = 0;
  *before = prev;
  return true;
}

void RichTextLayout::AppendNodes(TextNode* chain) {
  // A null chain, as after deleting to the end, has nothing to lay out but still needs the recount
  // below.
  if (chain) {
    if (last_) {
      last_->next = chain;
    } else {
      first_ = chain;
    }
    int32_t count = 0;
    TextNode* tail = chain;
    for (TextNode* n = chain; n; n = n->next) {
      ++count;
      tail = n;
    }
    const plat::POINT end = LayoutLine(continueX, continueY, chain, count);
    continueX = end.x;
    continueY = end.y;
    last_ = tail;
  }
  // Replaces what LayoutLine added to lineCount, because the old figure still included lines of
  // the tail that was cut off.
  CountLines();
}

TextNode* RichTextLayout::DeleteRange(TextNode* from, TextNode* to, bool* deleted) {
  if (deleted) *deleted = false;
  if (!from) return from;
  if (from == to) to = from->next;
  // `to` must follow `from`, or the rest of the text would be lost or
  // linked into itself.
  const TextNode* walk = from;
  while (walk && walk != to) walk = walk->next;
  // A null `to` passes, as the walk then ends on null. The test comes before the cut, so a refused
  // range leaves the text untouched.
  if (walk != to) return from;
  TextNode* before = nullptr;
  if (!CutBefore(from, &before)) return from;
  for (TextNode* node = from; node != to;) {
    TextNode* next = node->next;
    FreeNode(node);
    node = next;
  }
  AppendNodes(to);
  if (deleted) *deleted = true;
  // AppendNodes has linked `to` behind `before`, so this yields `to` itself, or null when the
  // range ran to the end.
  return before ? before->next : first_;
}

bool RichTextLayout::RemoveFirstLine() {
  if (lineCount < 2 || !first_) return false;
  const int32_t top = first_->lineTop;
  const int32_t bottom = first_->y + first_->height;
  TextNode* node = first_;
  // Hidden nodes carry the line top of their line, so they are freed along with it.
  while (node && node->lineTop == top) {
    TextNode* next = node->next;
    FreeNode(node);
    --nodeCount;
    node = next;
  }
  first_ = node;
  if (!first_) {
    last_ = nullptr;
    continueX = 0;
    continueY = bottom;
    lastLineHeight = 0;
  }
  contentHeight -= bottom - contentTop;
  // The remaining nodes keep their y. With contentTop 0 and contentHeight 100, dropping a line
  // whose bottom is 20 leaves a top of 20 and a height of 80.
  contentTop = bottom;
  scrollY = std::max(scrollY, contentTop);
  --lineCount;
  return true;
}

void RichTextLayout::TrimToMaxLines() {
  // A maxLines below 1 counts as 1. The break ends the loop when RemoveFirstLine refuses, which
  // would otherwise repeat forever.
  while (lineCount > std::max(maxLines, 1)) {
    if (!RemoveFirstLine()) break;
  }
  // The padding is worked out afresh, so trimming twice never pads twice.
  contentHeight -= padding_;
  padding_ = 0;
  if (contentHeight > viewHeight && last_) {
    padding_ = bottomPadding;
    // Leaves room for at least one more line like the last: a last line of 20 with 4 pixels of
    // spacing pads by 24, unless bottomPadding is larger.
    if (editMode) padding_ = std::max(bottomPadding, LineStep(LineHeightOf(*last_)));
    contentHeight += padding_;
  }
  if (contentHeight < viewHeight) scrollY = contentTop;
}

void RichTextLayout::Relayout() {
  if (!first_) {
    contentWidth = 0;
    SetContentHeight(0);
    scrollY = contentTop;
    return;
  }
  // Looked up by the old positions, before the layout below overwrites them.
  const TextNode* top = FindNodeAtY(scrollY);
  continueX = 0;
  continueY = contentTop;
  // LayoutLine adds to lineCount and starts from lastLineHeight, so both must be zero before a
  // full layout.
  lineCount = 0;
  lastLineHeight = 0;
  const plat::POINT end = LayoutLine(0, contentTop, first_, nodeCount);
  continueX = end.x;
  continueY = end.y;
  SetContentHeight(last_->y + last_->height - contentTop);
  if (singleLine) {
    contentWidth = std::max(contentWidth, last_->x + int32_t{last_->width});
  } else {
    contentWidth = viewWidth;
  }
  TrimToMaxLines();
  // The line that was at the top of the view stays there.
  scrollY = ClampScroll(top ? top->lineTop : scrollY);
}

void RichTextLayout::Clear() {
  // Pending nodes come from the same pool, so both chains must be dropped together with it.
  pool_.Reset();
  first_ = last_ = nullptr;
  pendingFirst_ = pendingLast_ = nullptr;
  pendingCount_ = 0;
  padding_ = 0;
  continueX = continueY = 0;
  contentTop = contentHeight = contentWidth = 0;
  scrollX = scrollY = 0;
  lastLineHeight = lineCount = nodeCount = 0;
  cacheLastX = cacheLastY = 0;
}

TextNode* RichTextLayout::NodeAtPoint(int32_t x, int32_t y) const {
  for (TextNode* node = first_; node; node = node->next) {
    if (!IsShownNode(*node)) continue;
    // The y test uses the row, not the node's own box, so a short node on a tall line is also hit
    // above its top and in the spacing below.
    if (x >= node->x && x < node->x + node->width + node->advance && RowHolds(*node, y)) return node;
  }
  return nullptr;
}

namespace {

TextNode* NextShown(TextNode* node) {
  while (node && !IsShownNode(*node)) node = node->next;
  return node;
}

}  // namespace

TextNode* RichTextLayout::CaretNodeAt(int32_t x, int32_t y) const {
  return NodeAtPoint(x, y, false);
}

TextNode* RichTextLayout::SelectionEndAt(int32_t x, int32_t y) const {
  return NodeAtPoint(x, y, true);
}

TextNode* RichTextLayout::NodeAtPoint(int32_t x, int32_t y, bool lineBelowEnds) const {
  for (TextNode* node = first_; node; node = node->next) {
    if (!IsShownNode(*node)) continue;
    if (!RowHolds(*node, y)) {
      // The first node of a line below the point: the point lay right of
      // the end of the line before.
      if (lineBelowEnds && node->lineTop > y) return node;
      continue;
    }
    if (!singleLine && (node->flags & TN_LINE_BREAK) && x >= node->x && y < node->y + node->height)
      return node;
    // The middle is taken from the width without the advance. For x 10, width 8 and advance 2,
    // points 10 to 13 give this node and 14 to 19 the next shown one, or null at the end of the
    // text.
    const int32_t half = node->x + node->width / 2;
    if (x >= node->x && x < half) return node;
    if (x >= half && x < node->x + node->width + node->advance) return NextShown(node->next);
  }
  return nullptr;
}

TextNode* RichTextLayout::LineEndNode(TextNode* node) const {
  if (!node) return nullptr;
  TextNode* end = node;
  for (TextNode* n = node->next; n; n = n->next) {
    if (!IsShownNode(*n)) continue;
    if (n->lineTop != node->lineTop) break;
    end = n;
  }
  return end;
}

TextNode* RichTextLayout::FindPrevNode(const TextNode* node) const {
  if (!node) return last_;
  TextNode* prev = nullptr;
  // Nodes link only forward, so this walks from the start. For a node that is not in the text it
  // ends on the last node.
  for (TextNode* n = first_; n && n != node; n = n->next) prev = n;
  return prev;
}

TextNode* RichTextLayout::FindNodeAtY(int32_t y) const {
  for (TextNode* node = first_; node; node = node->next) {
    // As a line's nodes share their bottom, the match is the first shown node of its line.
    if (IsShownNode(*node) && node->y + node->height > y) return node;
  }
  return nullptr;
}

TextNode* RichTextLayout::NodeAt(int32_t index) const {
  // The index counts hidden nodes as well.
  if (index < 0) return nullptr;
  TextNode* node = first_;
  for (int32_t i = 0; node && i < index; ++i) node = node->next;
  return node;
}

bool RichTextLayout::Contains(const TextNode* node) const {
  for (const TextNode* n = first_; n; n = n->next) {
    if (n == node) return true;
  }
  return false;
}

bool RichTextLayout::Precedes(const TextNode* a, const TextNode* b) const {
  if (!a) return false;
  if (!b) return true;
  // Starting after `a` means a node does not precede itself.
  for (const TextNode* n = a->next; n; n = n->next) {
    if (n == b) return true;
  }
  return false;
}

int32_t RichTextLayout::ClampScroll(int32_t p) const {
  if (singleLine) {
    if (contentWidth < viewWidth) return 0;
    return std::clamp(p, 0, contentWidth - viewWidth);
  }
  // Returning early for short content keeps the upper bound below from falling under the lower
  // one, which std::clamp does not allow. With contentTop 40, contentHeight 300 and viewHeight
  // 100, the range is 40 to 240.
  if (contentHeight < viewHeight) return contentTop;
  return std::clamp(p, contentTop, contentTop + contentHeight - viewHeight);
}
