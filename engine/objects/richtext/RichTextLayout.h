// The text of a rich text view and its geometry: the chain of nodes, the
// chain the markup is still filling, how nodes are broken into lines, how
// many lines are kept, the scroll position and the hit tests on content
// points. It knows nothing of objects or drawing; freeing a node is first
// told to the owner (which deletes the node's item or link and moves its
// caret and selection off the node), then the node goes back to the pool.
//
// Content coordinates: x from the left edge of the text, y from the top of
// the first line ever laid out; contentTop is the top of the first line
// still kept. Hidden nodes take no room: each takes the place of the shown
// node before it and is skipped by hit tests and line counts.
#pragma once

#include <cstdint>

#include "engine/core/kernel/MemoryPool.h"
#include "engine/objects/richtext/TextNode.h"
#include "platform/base/Types.h"

class RichTextLayoutOwner {
 public:
  // The node is about to go back to the pool; its `next` is still valid.
  virtual void OnFreeNode(TextNode* node) = 0;

 protected:
  ~RichTextLayoutOwner() = default;
};

class RichTextLayout {
 public:
  static constexpr uint32_t kNodesPerBlock = 1024;
  // cacheTop when no frame was rendered.
  static constexpr int32_t kNoCacheTop = 0x0F000000;

  explicit RichTextLayout(RichTextLayoutOwner* owner);
  RichTextLayout(const RichTextLayout&) = delete;
  RichTextLayout& operator=(const RichTextLayout&) = delete;

  // ---- Nodes ----
  // A zeroed node from the pool (null when the heap fails).
  TextNode* NewNode();
  // Tells the owner, then returns the node to the pool.
  void FreeNode(TextNode* node);
  // Appends to the chain the markup is filling.
  void AppendPending(TextNode* node);
  // Frees whatever is still pending and empties the chain.
  void ResetPending();
  TextNode* GetPendingFirst() const { return pendingFirst_; }
  TextNode* GetPendingLast() const { return pendingLast_; }
  int32_t GetPendingCount() const { return pendingCount_; }
  // Lays the pending chain out: before `caret` when it is a node of the
  // text (the tail after it is laid out again behind the new nodes), else
  // after the last node, continuing its line, then the line cap is applied.
  void FlushPending(TextNode* caret);

  // ---- Layout ----
  // Places up to `count` nodes from `from`, continuing a line that already
  // reaches x at line top y; where the next node would go.
  plat::POINT LayoutLine(int32_t x, int32_t y, TextNode* from, int32_t count);
  // Line count, node count, content height and width from the chain.
  void CountLines();
  // Cuts the text before `node`, the continuation moving to its place; the
  // node before it (null when `node` was the first) in *before. False, and
  // nothing changed, when `node` is not in the text.
  bool CutBefore(TextNode* node, TextNode** before);
  // Links `chain` after the last node, lays it out and recounts.
  void AppendNodes(TextNode* chain);
  // Deletes the nodes from `from` up to `to` (exclusive; from == to deletes
  // one node, null runs to the end) and lays the rest out again. The node
  // the caret stands before afterwards (null: the end), or `from` unchanged
  // when nothing was deleted (`from` not in the text, `to` not after it).
  TextNode* DeleteRange(TextNode* from, TextNode* to, bool* deleted = nullptr);
  // Drops the first line (with at least two lines counted); false otherwise.
  bool RemoveFirstLine();
  // Keeps maxLines completed lines and the open one, pads the content of an
  // overflowing view, and keeps a short text at the top.
  void TrimToMaxLines();
  // Lays everything out again for a new view size, the line at the top of
  // the view staying there.
  void Relayout();
  // Empties the text and returns every node to the pool at once (the owner
  // is not told: it clears what nodes referred to itself).
  void Clear();

  // ---- Line geometry ----
  // Pixels below a line of height h that belong to it.
  int32_t Spacing(int32_t lineHeight) const;
  // Top of the line after one at 0 of height h.
  int32_t LineStep(int32_t lineHeight) const { return lineHeight + Spacing(lineHeight); }
  // The height of the node's line and the row a hit test gives it.
  static int32_t LineHeightOf(const TextNode& node) { return node.y + node.height - node.lineTop; }
  int32_t RowBottom(const TextNode& node) const { return node.y + node.height + Spacing(LineHeightOf(node)); }
  bool RowHolds(const TextNode& node, int32_t y) const { return y >= node.lineTop && y < RowBottom(node); }

  // ---- Hit tests (content coordinates) ----
  // First shown node with x in [x, x + width + advance) and y in its row.
  TextNode* NodeAtPoint(int32_t x, int32_t y) const;
  // The node the caret goes before for a press at (x, y): the node in whose
  // left half x lies, the one after when it lies in its right half, a line
  // break for a point right of it on its line; null for the end.
  TextNode* CaretNodeAt(int32_t x, int32_t y) const;
  // As CaretNodeAt, but a point right of the end of a line ends the range
  // before the first node of the next line.
  TextNode* SelectionEndAt(int32_t x, int32_t y) const;
  // The last node on the node's line.
  TextNode* LineEndNode(TextNode* node) const;
  // The node before `node` (the last node for null); null before the first.
  TextNode* FindPrevNode(const TextNode* node) const;
  // First shown node whose bottom is below y.
  TextNode* FindNodeAtY(int32_t y) const;
  // The node with that 0-based index, or null.
  TextNode* NodeAt(int32_t index) const;
  // Whether `node` is in the text (a walk).
  bool Contains(const TextNode* node) const;
  // True when `a` comes before `b` in the text (null is the end).
  bool Precedes(const TextNode* a, const TextNode* b) const;

  // ---- Scrolling ----
  // The bounded scroll position for p (scrollX in single-line views,
  // scrollY otherwise).
  int32_t ClampScroll(int32_t p) const;

  // Content height as set from the text, plus the padding TrimToMaxLines adds.
  void SetContentHeight(int32_t height) {
    contentHeight = height;
    padding_ = 0;
  }

  TextNode* GetFirst() const { return first_; }
  TextNode* GetLast() const { return last_; }

  // ---- Settings and geometry, read and set by the view ----
  bool singleLine = false;
  bool editMode = false;     // pads by the last line's height
  double lineSpacing = 0.2;  // >= 0: a factor of the line height; < 0: fixed pixels
  int32_t maxLines = 1000;   // completed lines kept
  int32_t bottomPadding = 0;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  int32_t contentTop = 0;
  int32_t contentHeight = 0;
  int32_t contentWidth = 0;
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  int32_t continueX = 0;
  int32_t continueY = 0;
  int32_t lastLineHeight = 0;
  int32_t lineCount = 0;
  int32_t nodeCount = 0;
  // The render cache is trusted only for nodes up to this position: a line
  // placed again from its start moves it back.
  int32_t cacheLastX = 0;
  int32_t cacheLastY = 0;

 private:
  // CaretNodeAt, and with `lineBelowEnds` SelectionEndAt.
  TextNode* NodeAtPoint(int32_t x, int32_t y, bool lineBelowEnds) const;
  // The first shown node from `node` on; hidden nodes passed take (x, y,
  // lineTop) and count against *remaining.
  static TextNode* SkipHidden(TextNode* node, int32_t x, int32_t y, int32_t lineTop, int32_t* remaining);
  // Places the line's nodes from `from` through `to` (and the hidden nodes
  // right after it) from x on a line at `top` of height `height`; the x
  // after the last.
  int32_t PlaceLine(TextNode* from, TextNode* to, int32_t x, int32_t top, int32_t height);
  // The first shown node of the line at `top`.
  TextNode* FindLineStart(int32_t top) const;
  plat::POINT LayoutSingleLine(int32_t x, int32_t y, TextNode* from);

  RichTextLayoutOwner* owner_;
  MemoryPool pool_;
  TextNode* first_ = nullptr;
  TextNode* last_ = nullptr;
  TextNode* pendingFirst_ = nullptr;
  TextNode* pendingLast_ = nullptr;
  int32_t pendingCount_ = 0;
  int32_t padding_ = 0;
};
