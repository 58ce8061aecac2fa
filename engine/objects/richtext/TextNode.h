// The records of rich text: one TextNode per character or embedded object,
// the style bits each carries, the view flags of a rich text view and the
// message ids it and its items answer.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

// ---- TextNode::flags -------------------------------------------------------
// Set by the markup for following characters.
inline constexpr uint32_t TN_ITALIC = 0x10;
inline constexpr uint32_t TN_UNDERLINE = 0x20;
inline constexpr uint32_t TN_BOLD = 0x80;
inline constexpr uint32_t TN_LINK = 0x2000;      // text of a link object
inline constexpr uint32_t TN_SELF_LINK = 0x100;  // the text is itself an address (derived dialects)
// The kind of node.
inline constexpr uint32_t TN_SINGLE = 0x1;         // one-byte character
inline constexpr uint32_t TN_DOUBLE = 0x2;         // two-byte character
inline constexpr uint32_t TN_OBJECT = 0x8;         // embedded item; code is its handle
inline constexpr uint32_t TN_BUTTON = 0x200;       // with TN_OBJECT: a button item
inline constexpr uint32_t TN_LINK_FIRST = 0x400;   // first node of a link's text
inline constexpr uint32_t TN_LINK_LAST = 0x800;    // last node of a link's text
inline constexpr uint32_t TN_LINE_BREAK = 0x1000;  // '\n': the line ends after it
inline constexpr uint32_t TN_NOT_DRAWN = 0x4000;
inline constexpr uint32_t TN_HIDDEN = 0x8000;  // takes no room and is not drawn

// ---- View flags ------------------------------------------------------------
inline constexpr uint32_t RTV_SCROLLBARS = 0x1;
inline constexpr uint32_t RTV_KEEP_VISIBLE = 0x2;
inline constexpr uint32_t RTV_SELECTABLE = 0x4;
inline constexpr uint32_t RTV_ON_CREATED = 0x8;
inline constexpr uint32_t RTV_IMAGE_BACKGROUND = 0x100;
inline constexpr uint32_t RTV_PLAIN_BACKGROUND = 0x200;
inline constexpr uint32_t RTV_LINKS = 0x400;
inline constexpr uint32_t RTV_URL_LOAD = 0x800;
inline constexpr uint32_t RTV_SINGLE_LINE = 0x2000;
inline constexpr uint32_t RTV_EDIT = 0x4000;
inline constexpr uint32_t RTV_GROW = 0x8000;
inline constexpr uint32_t RTV_PASSWORD = 0x10000;
inline constexpr uint32_t RTV_RENDER_NOW = 0x20000;
inline constexpr uint32_t RTV_HISTORY = 0x40000;
inline constexpr uint32_t RTV_HIDE_ON_BLUR = 0x80000;
inline constexpr uint32_t RTV_LIVE = 0x100000;

// ---- Messages --------------------------------------------------------------
// A view's own commands (private numbers of the rich text view).
inline constexpr int32_t EV_RICHTEXT_REDRAW = 1040;
inline constexpr int32_t EV_RICHTEXT_APPEND = 1041;  // p1: zero-terminated text, the sender's
inline constexpr int32_t EV_RICHTEXT_SCROLL_END = 1042;
inline constexpr int32_t EV_RICHTEXT_CONTEXT_CLICK = 1043;
inline constexpr int32_t EV_RICHTEXT_CLEAR = 1044;
inline constexpr int32_t EV_RICHTEXT_SCROLL_TOP = 1045;
// To an embedded item: p1 view width, p2 view height.
inline constexpr int32_t EV_RICHITEM_VIEW_SIZE = 1049;
// A link or button item was clicked: p1 points to its zero-terminated
// address, which stays the sender's.
inline constexpr int32_t EV_LINK_CLICK = 80000007;

// One character or embedded object of a view's text. Nodes come from the
// view's pool and are chained through `next`.
struct TextNode {
  int32_t x;        // left edge, content coordinates
  int32_t y;        // top edge
  uint16_t width;   // pixels: half the size for one byte, the size for two, the item's width
  uint16_t height;  // the size, or the item's height
  int32_t lineTop;  // top of the node's line
  int32_t advance;  // extra pixels after the node (letter spacing)
  uint32_t flags;   // TN_ bits
  // The character's bytes, first byte lowest, zero-padded (so the four bytes
  // read as a terminated string in memory order); or an object's handle.
  uint32_t code;
  uint32_t colour;   // COLORREF
  const char* face;  // an entry of the view's font table, or null
  TextNode* next;
};

// The one or two bytes of a character node, read in place.
static_assert(std::endian::native == std::endian::little, "character codes are read in memory order");
inline std::string_view NodeText(const TextNode& node) {
  const auto* bytes = reinterpret_cast<const char*>(&node.code);
  return std::string_view(bytes, (node.flags & TN_DOUBLE) ? 2 : 1);
}
inline uint32_t PackCharacter(const char* bytes, int32_t length) {
  const auto b0 = static_cast<uint8_t>(bytes[0]);
  const auto b1 = length == 2 ? static_cast<uint8_t>(bytes[1]) : uint8_t{0};
  return uint32_t{b0} | (uint32_t{b1} << 8);
}
inline bool IsCharacterNode(const TextNode& node) {
  return (node.flags & TN_OBJECT) == 0;
}
inline bool IsShownNode(const TextNode& node) {
  return (node.flags & TN_HIDDEN) == 0;
}
