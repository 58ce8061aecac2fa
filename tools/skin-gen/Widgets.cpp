// Recipes of the frame, the boxes and the side bar: caption and borders,
// felt, buttons of four looks, boards, notices, banners, glyph and digit
// strips, box templates, list rows, scroll-bar parts and small icons.
#include <algorithm>
#include <cmath>

#include "tools/skin-gen/Paint.h"
#include "tools/skin-gen/Recipes.h"

namespace skin {

namespace {

// Frame looks of a button image.
enum Look { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

// Green is the fallback, so an unknown or misspelt style still gives a usable button. Button
// passes the style here after its special looks have been ruled out.
Rgb StyleColour(const std::string& style) {
  if (style == "gold") return Hex(0xe3a92f);
  if (style == "blue") return Hex(0x2f6fb3);
  if (style == "red") return Hex(0xc33b36);
  if (style == "grey") return Hex(0x7b8a84);
  return Hex(0x2e8b57);  // green
}

// The common start for button captions. The Chinese face is the default; ButtonContent swaps it
// for captions made of capitals and digits.
TextStyle ButtonText(double size, Rgb colour) {
  TextStyle t;
  t.face = Face::Cjk;
  t.size = size;
  t.bold = true;
  t.fill = colour;
  return t;
}

// The caption or icon of a button, centred in its face.
void ButtonContent(cairo_t* cr, const SkinItem& item, double x, double y, double w, double h, Rgb fg,
                   double textSize, bool shadow) {
  // Caption and icon are both optional. With both, the text goes left and the icon right; with
  // only an icon, it fills the largest centred square; with neither, nothing is drawn.
  std::string icon = item.TextArg("icon");
  if (!item.text.empty()) {
    TextStyle t = ButtonText(textSize, fg);
    // Only digits and capitals count as latin: "OK" gets the condensed face, while "Ok" or a
    // caption with a space stays in the Chinese one. The bytes of a Chinese character in UTF-8 are
    // outside the list and so fail the test as well.
    bool latin = item.text.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
    if (latin) t.face = Face::SansCondensed;
    if (shadow) t.shadow = 1, t.shadowAlpha = 0.35;
    double textW = w;
    // An icon takes 0.7 of the height off the right end, and the text is centred in what is left.
    // With w = 100 and h = 20 the text is centred at x = 43.
    if (!icon.empty()) textW = w - h * 0.7;
    DrawTextCentred(cr, item.text, x + textW / 2, y + h / 2, t, textW - 4);
    if (!icon.empty()) DrawIcon(cr, icon, x + w - h * 0.85, y + h * 0.1, h * 0.8, h * 0.8, fg);
  } else if (!icon.empty()) {
    double s = std::min(w, h);
    DrawIcon(cr, icon, x + (w - s) / 2, y + (h - s) / 2, s, s, fg);
  }
}

void GlossyButton(cairo_t* cr, const SkinItem& item, int look, Rgb base) {
  double w = item.width, h = item.height;
  // The corners grow with the height up to 7 pixels: a height of 20 gives 6, and from about 23 on
  // the radius stays the same.
  double r = std::min(h * 0.3, 7.0);
  // Hover and pressed are shades of the base colour. Disabled, set on the next line, drops the
  // base altogether, so disabled buttons look alike in each style.
  Rgb c = look == kHover ? Lighter(base, 0.18) : look == kPressed ? Darker(base, 0.16) : base;
  if (look == kDisabled) c = Hex(0xa7aeab);
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, r);
  SetRgb(cr, Darker(c, 0.5));
  cairo_fill(cr);
  RoundRect(cr, 1.5, 1.5, w - 3, h - 3, r - 1);
  // A pressed button has its gradient turned round, dark above and light below, which makes the
  // face look sunk in.
  if (look == kPressed)
    FillPathVertical(cr, 1, h - 1, Darker(c, 0.12), Lighter(c, 0.18));
  else
    FillPathVertical(cr, 1, h - 1, Lighter(c, 0.38), Darker(c, 0.1));
  // The gloss would undo the sunken look of a pressed button and make a disabled one look active.
  if (look != kPressed && look != kDisabled) {  // gloss on the upper half
    RoundRect(cr, 2.5, 2, w - 5, h * 0.42, r - 1.5);
    FillPathVertical(cr, 2, 2 + h * 0.42, {1, 1, 1}, {1, 1, 1}, 0.22);
  }
  if (look == kHover) {  // a light rim when the pointer is on it
    RoundRect(cr, 1.5, 1.5, w - 3, h - 3, r - 1);
    SetRgb(cr, pal::kGoldLight, 0.9);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  // Gold is too light for white text, so this style gets a dark brown caption without the shadow
  // that the other styles have.
  bool darkText = item.TextArg("style") == "gold";
  Rgb fg = look == kDisabled ? Hex(0xeef1ef) : darkText ? Hex(0x4a2a00) : Hex(0xffffff);
  // A positive "font" argument sets the size. Without it the size is half the height, at most 14:
  // a button 22 high gets 11, one 40 high gets 14.
  double size = item.IntArg("font", 0) > 0 ? item.IntArg("font", 0) : std::min(14.0, h * 0.5);
  // The caption moves down a pixel with the press; the face itself stays where it is.
  double dy = look == kPressed ? 1 : 0;
  ButtonContent(cr, item, 0, dy, w, h, fg, size, !darkText && look != kDisabled);
}

void SmallButton(cairo_t* cr, const SkinItem& item, int look) {
  double w = item.width, h = item.height;
  Rgb body = look == kHover ? Hex(0x2f7a54) : look == kPressed ? pal::kGold : Hex(0x225b3f);
  if (look == kDisabled) body = Hex(0x6f7a75);
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
  SetRgb(cr, look == kDisabled ? Hex(0x9aa39f) : look == kPressed ? pal::kGoldDark : pal::kGold);
  cairo_fill(cr);
  RoundRect(cr, 1.5, 1.5, w - 3, h - 3, 3);
  FillPathVertical(cr, 1, h - 1, Lighter(body, 0.2), Darker(body, 0.12));
  Rgb fg = look == kDisabled ? Hex(0xc9cfcc) : look == kPressed ? Hex(0x1d3b2a) : pal::kGoldLight;
  // size() counts bytes, and a Chinese character usually takes three in UTF-8. One such character
  // or up to three letters keep 14; anything longer gets 9.5.
  double size = item.text.size() > 3 ? 9.5 : 14;
  ButtonContent(cr, item, 0, look == kPressed ? 1 : 0, w, h, fg, size, false);
}

// Normal and disabled buttons paint no background, so the caption bar shows through and only the
// symbol is visible. Hover and pressed lay a tint on the bar, or red in the close style.
void CaptionButton(cairo_t* cr, const SkinItem& item, int look, bool closeStyle) {
  double w = item.width, h = item.height;
  if (look == kHover || look == kPressed) {
    RoundRect(cr, 1, 1, w - 2, h - 2, 3);
    if (closeStyle)
      SetRgb(cr, look == kHover ? Hex(0xd2463c) : Hex(0x9e2c25));
    else
      SetRgb(cr, look == kHover ? Hex(0xffffff) : Hex(0x000000), look == kHover ? 0.2 : 0.3);
    cairo_fill(cr);
  }
  Rgb fg = look == kDisabled ? Hex(0x6e8a7c) : look == kHover ? Hex(0xffffff) : pal::kCream;
  ButtonContent(cr, item, 0, look == kPressed ? 1 : 0, w, h, fg, 12, false);
}

void RoundCloseButton(cairo_t* cr, const SkinItem& item, int look) {
  // The smaller side sets the radius, so the button stays a circle in an oblong image.
  double w = item.width, h = item.height, r = std::min(w, h) / 2 - 0.5;
  Rgb c = look == kHover ? Hex(0xe0564a) : look == kPressed ? Hex(0x92271f) : Hex(0xbf3a31);
  if (look == kDisabled) c = Hex(0x9aa19e);
  Circle(cr, w / 2, h / 2, r);
  SetRgb(cr, Darker(c, 0.45));
  cairo_fill(cr);
  Circle(cr, w / 2, h / 2, r - 1);
  FillPathVertical(cr, 0, h, Lighter(c, 0.3), Darker(c, 0.1));
  // The cross fills a square of 1.6 times the radius around the centre. It moves only half a pixel
  // when pressed.
  DrawIcon(cr, "close", w / 2 - r * 0.8, h / 2 - r * 0.8 + (look == kPressed ? 0.5 : 0), r * 1.6, r * 1.6,
           Hex(0xffffff));
}

void RoundButton(cairo_t* cr, const SkinItem& item, int look) {
  // One pixel is left free around the disc because the hover halo below reaches 0.8 beyond it.
  double w = item.width, h = item.height, r = std::min(w, h) / 2 - 1;
  Rgb c = look == kHover ? Hex(0x2f8a5e) : look == kPressed ? Hex(0x164d33) : Hex(0x226f4a);
  if (look == kDisabled) c = Hex(0x65716c);
  if (look == kHover) {
    Circle(cr, w / 2, h / 2, r + 0.8);
    SetRgb(cr, pal::kGoldLight, 0.6);
    cairo_fill(cr);
  }
  Circle(cr, w / 2, h / 2, r);
  SetRgb(cr, look == kDisabled ? Hex(0x8d9591) : pal::kGold);
  cairo_fill(cr);
  // This disc is 1.5 pixels smaller, and what remains of the one before is the rim: gold, or grey
  // when disabled.
  Circle(cr, w / 2, h / 2, r - 1.5);
  FillPathVertical(cr, 0, h, Lighter(c, 0.25), Darker(c, 0.2));
  Rgb fg = look == kDisabled ? Hex(0xb5bcb8) : pal::kCream;
  double s = r * 1.5;
  DrawIcon(cr, item.TextArg("icon"), w / 2 - s / 2, h / 2 - s / 2 + (look == kPressed ? 1 : 0), s, s, fg);
}

void TabButton(cairo_t* cr, const SkinItem& item, int look) {
  double w = item.width, h = item.height, r = 5;
  // The path starts and ends on the bottom edge with square corners, and only the top corners are
  // round, so the tab stands flush on whatever lies under it.
  cairo_new_path(cr);
  cairo_move_to(cr, 0.5, h);
  cairo_line_to(cr, 0.5, r + 0.5);
  cairo_arc(cr, r + 0.5, r + 0.5, r, M_PI, 1.5 * M_PI);
  cairo_arc(cr, w - r - 0.5, r + 0.5, r, 1.5 * M_PI, 2 * M_PI);
  cairo_line_to(cr, w - 0.5, h);
  cairo_close_path(cr);
  Rgb top = Hex(0xd5e8d6), bottom = Hex(0xb4d3ba);
  if (look == kHover) top = Hex(0xe6f3e6), bottom = Hex(0xc9e2cc);
  // The chosen tab is plain paper colour without a gradient, which lets it run into a page of the
  // same colour below.
  if (look == kPressed) top = pal::kPaper, bottom = pal::kPaper;
  if (look == kDisabled) top = Hex(0xd3d7d5), bottom = Hex(0xc2c7c4);
  // The fill consumes the path, so a copy is kept for the outline. FillAndOutline is not used
  // because the fill here is a gradient.
  cairo_path_t* path = cairo_copy_path(cr);
  FillPathVertical(cr, 0, h, top, bottom);
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
  SetRgb(cr, Hex(0x7fa487));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (look == kPressed) {  // the chosen tab: a gold top line and no floor
    cairo_rectangle(cr, r, 1, w - 2 * r, 2);
    SetRgb(cr, pal::kGold);
    cairo_fill(cr);
  } else {
    cairo_rectangle(cr, 0, h - 1, w, 1);
    SetRgb(cr, Hex(0x7fa487));
    cairo_fill(cr);
  }
  Rgb fg = look == kDisabled ? Hex(0x8c9490) : look == kPressed ? Hex(0x1d4d33) : Hex(0x2f6b4a);
  TextStyle t = ButtonText(12, fg);
  // Undoes the bold that ButtonText sets, except on the chosen tab.
  t.bold = look == kPressed;
  DrawTextCentred(cr, item.text, w / 2, h / 2 + 1, t, w - 6);
}

void ToolButton(cairo_t* cr, const SkinItem& item, int look) {
  double w = item.width, h = item.height;
  Rgb fill = look == kHover ? Hex(0xffffff) : look == kPressed ? Hex(0xcfe0cc) : Hex(0xe9f1e5);
  Rgb line = look == kHover ? Hex(0x5c9a6e) : Hex(0xa9c0a6);
  if (look == kDisabled) fill = Hex(0xe3e6e4), line = Hex(0xc5cbc8);
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
  FillAndOutline(cr, fill, line, 1);
  Rgb fg = look == kDisabled ? Hex(0xa0aaa5) : Hex(0x2f6b4a);
  cairo_save(cr);
  // A disabled button draws its content on a group, which is then laid down at 45%. Caption and
  // icon so fade together as one picture.
  if (look == kDisabled) cairo_push_group(cr);
  ButtonContent(cr, item, 1, 1 + (look == kPressed ? 1 : 0), w - 2, h - 2, fg, 11, false);
  // Must test the same condition as the push above, because each cairo_push_group needs its pop.
  if (look == kDisabled) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.45);
  }
  cairo_restore(cr);
}

void ToolTextButton(cairo_t* cr, const SkinItem& item, int look) {
  double w = item.width, h = item.height;
  Rgb body = look == kHover ? Hex(0x357f59) : look == kPressed ? Hex(0x1b4a33) : Hex(0x275f43);
  if (look == kDisabled) body = Hex(0x6f7a75);
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
  FillAndOutline(cr, body, {look == kDisabled ? Hex(0x9aa39f) : pal::kGold, 0.8}, 1);
  Rgb fg = look == kDisabled ? Hex(0xc9cfcc) : pal::kCream;
  // The content area is two pixels narrower on each side than the button, which keeps longer
  // captions off the rim.
  ButtonContent(cr, item, 2, look == kPressed ? 1 : 0, w - 4, h, fg, 11, false);
}

void ScrollButton(cairo_t* cr, const SkinItem& item, int look) {
  double w = item.width, h = item.height;
  Rgb top = Hex(0xd9eadb), bottom = Hex(0xb7d3bb);
  // Hover lightens both ends of the gradient. Pressed makes the top darker than the bottom, the
  // reverse of the normal look, for a sunken effect.
  if (look == kHover) top = Hex(0xeaf5ea), bottom = Hex(0xc8e2cb);
  if (look == kPressed) top = Hex(0xa9c9ae), bottom = Hex(0xc4dcc7);
  if (look == kDisabled) top = Hex(0xe1e4e2), bottom = Hex(0xd2d6d4);
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 2.5);
  cairo_path_t* path = cairo_copy_path(cr);
  FillPathVertical(cr, 0, h, top, bottom);
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
  SetRgb(cr, Hex(0x86a88c));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Rgb fg = look == kDisabled ? Hex(0xa9b1ad) : Hex(0x2f6b4a);
  DrawIcon(cr, item.TextArg("icon"), 1, 1 + (look == kPressed ? 0.5 : 0), w - 2, h - 2, fg);
}

void Button(cairo_t* cr, const SkinItem& item, int frame, int) {
  std::string style = item.TextArg("style", "green");
  // The looks repeat after four frames in the order of the enum: normal, hover, pressed, disabled.
  // A longer strip starts over, so frame 5 is hover again.
  int look = frame % 4;
  // Styles with a look of their own are tried first. Whatever is left goes to GlossyButton as a
  // colour name, and StyleColour turns unknown names into green.
  if (style == "caption" || style == "caption-close")
    CaptionButton(cr, item, look, style == "caption-close");
  else if (style == "round-close")
    RoundCloseButton(cr, item, look);
  else if (style == "round")
    RoundButton(cr, item, look);
  else if (style == "tab")
    TabButton(cr, item, look);
  else if (style == "tool")
    ToolButton(cr, item, look);
  else if (style == "tool-text")
    ToolTextButton(cr, item, look);
  else if (style == "scroll")
    ScrollButton(cr, item, look);
  else if (style == "small")
    SmallButton(cr, item, look);
  else
    GlossyButton(cr, item, look, StyleColour(style));
}

// ---- frame and table background

void CaptionTile(cairo_t* cr, const SkinItem& item, int, int) {
  // Nothing here changes along x, so the tile can be repeated sideways without a visible joint.
  // The last two rows are the gold line and the dark edge under it.
  double w = item.width, h = item.height;
  cairo_rectangle(cr, 0, 0, w, h);
  FillPathVertical(cr, 0, h, pal::kFrameLight, pal::kFrame);
  cairo_rectangle(cr, 0, 0, w, 1);
  SetRgb(cr, Hex(0x3f8a6a));
  cairo_fill(cr);
  cairo_rectangle(cr, 0, h - 2, w, 1);
  SetRgb(cr, pal::kGoldDark);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, h - 1, w, 1);
  SetRgb(cr, Hex(0x0a281e));
  cairo_fill(cr);
}

// A translucent sheen that fades out to the right. It brings no background of its own and has to
// lie over something like the caption tile.
void CaptionLeft(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, 0.55, 0.8, 0.62, 0.28);
  cairo_pattern_add_color_stop_rgba(p, 0.6, 0.55, 0.8, 0.62, 0.08);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.55, 0.8, 0.62, 0);
  // Covers rows 1 to h - 3 only. The highlight in row 0 and the two closing lines at the bottom of
  // CaptionTile stay untouched at the same height.
  cairo_rectangle(cr, 0, 1, w, h - 3);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // The first pattern has to be released before p is used again for the swoosh.
  cairo_pattern_destroy(p);
  // A gold swoosh under the title that thins out to the right.
  p = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, pal::kGold.r, pal::kGold.g, pal::kGold.b, 0.9);
  cairo_pattern_add_color_stop_rgba(p, 1, pal::kGold.r, pal::kGold.g, pal::kGold.b, 0);
  cairo_move_to(cr, 4, h - 4);
  cairo_curve_to(cr, w * 0.3, h - 6, w * 0.6, h - 3.5, w, h - 4.5);
  cairo_set_line_width(cr, 1.2);
  cairo_set_source(cr, p);
  cairo_stroke(cr);
  cairo_pattern_destroy(p);
}

void CaptionRight(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  cairo_new_path(cr);
  cairo_move_to(cr, w, 1);
  cairo_line_to(cr, 30, 1);
  // The curve forms the slanted left end of the dark field, from x = 30 at the top to x = 6 at the
  // bottom.
  cairo_curve_to(cr, 18, 1, 20, h - 2, 6, h - 2);
  cairo_line_to(cr, w, h - 2);
  cairo_close_path(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  FillPathVertical(cr, 0, h, Hex(0x0c3226), Hex(0x082419), 0.85);
  // The gold line follows only the top edge and the curve, so this path is open and the right and
  // bottom sides get no line. At half-pixel positions a line one pixel wide covers exactly one
  // row.
  cairo_new_path(cr);
  cairo_move_to(cr, w, 1.5);
  cairo_line_to(cr, 30, 1.5);
  cairo_curve_to(cr, 18, 1.5, 20, h - 2.5, 6, h - 2.5);
  SetRgb(cr, pal::kGold, 0.75);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_path_destroy(path);
}

void CaptionMiddle(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height, cy = h / 2 - 1;
  for (int side = -1; side <= 1; side += 2) {
    // The gradient starts in the middle of the image and fades to nothing at the outer edge, once
    // for each side.
    cairo_pattern_t* p = cairo_pattern_create_linear(w / 2, 0, side < 0 ? 0 : w, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, pal::kGold.r, pal::kGold.g, pal::kGold.b, 0.9);
    cairo_pattern_add_color_stop_rgba(p, 1, pal::kGold.r, pal::kGold.g, pal::kGold.b, 0);
    // Both lines stop 44 pixels short of the centre, which leaves 88 pixels for the suits.
    // Rounding cy puts the line on a whole pixel row, where it stays sharp.
    cairo_rectangle(cr, side < 0 ? 0 : w / 2 + 44, std::round(cy), w / 2 - 44, 1);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  const int order[4] = {3, 2, 1, 0};
  for (int i = 0; i < 4; ++i) {
    // The suits stand at -30, -10, 10 and 30 from the centre, and cream and gold alternate.
    double x = w / 2 - 30 + i * 20;
    DrawSuit(cr, order[i], x, cy, 11, i % 2 ? pal::kGoldLight : pal::kCream);
  }
}

void Border(cairo_t* cr, const SkinItem& item, int, int) {
  bool vertical = item.TextArg("dir", "v") == "v";
  // Thickness and length change places with the direction, so one loop draws side borders and top
  // or bottom borders alike.
  double n = vertical ? item.width : item.height;
  double len = vertical ? item.height : item.width;
  const Rgb bands[4] = {Hex(0x0a281e), Hex(0x1f5e47), pal::kGoldDark, Hex(0x0d3a2a)};
  for (int i = 0; i < static_cast<int>(n); ++i) {
    // Spreads the four bands over the thickness by whole-number division. Six pixels get bands 0,
    // 0, 1, 2, 2, 3. A thickness of 0 skips the loop, so there is no division by zero.
    Rgb c = bands[std::min(3, i * 4 / static_cast<int>(n))];
    if (vertical)
      cairo_rectangle(cr, i, 0, 1, len);
    else
      cairo_rectangle(cr, 0, i, len, 1);
    SetRgb(cr, c);
    cairo_fill(cr);
  }
}

// Writes the pixels straight into memory, as each one has its own shade. The target therefore has
// to be an image surface with 32-bit pixels, and the context's transformation and clip have no
// effect.
void Felt(cairo_t* cr, const SkinItem& item, int, int) {
  int w = item.width, h = item.height;
  cairo_surface_t* s = cairo_get_target(cr);
  // Drawing that cairo still holds back must reach the memory before the bytes are touched.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  // Rows may be padded, so the address of a row comes from the stride and not from w * 4.
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Baize: fine grain plus a faint diagonal weave of period 4, so the
      // tile repeats without a seam.
      double grain = Noise(7, x, y) - 0.5;
      // In C++ the remainder of a negative number is not positive, so 400, a multiple of 4, is
      // added to keep x - y from going below zero without shifting the pattern. This holds while y
      // is at most 400 larger than x. For the weave to meet at the joints, width and height have
      // to be multiples of 4.
      double weave = ((x + y) % 4 == 0 ? 0.012 : 0) - ((x - y + 400) % 4 == 2 ? 0.01 : 0);
      double k = 1 + grain * 0.07 + weave;
      // The clamp comes before the conversion: a value above 255 would spill into the neighbouring
      // channel when the three are shifted together.
      auto ch = [&](double v) { return static_cast<uint32_t>(std::clamp(v * k * 255.0, 0.0, 255.0)); };
      // Alpha is full, so the premultiplied form that cairo expects is the same as the plain
      // colour. The word is built as alpha, red, green, blue from the highest byte down.
      uint32_t px = 0xff000000u | ch(pal::kFelt.r) << 16 | ch(pal::kFelt.g) << 8 | ch(pal::kFelt.b);
      *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) = px;
    }
  }
  // Tells cairo that the pixels changed behind its back; without it cairo may go on using what it
  // had cached.
  cairo_surface_mark_dirty(s);
}

void Halo(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  // The fade ends at half the width. Beyond that a gradient goes on with its last stop, which has
  // an alpha of 0, so the corners of the rectangle stay clear.
  cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
  cairo_pattern_add_color_stop_rgba(p, 0, 0.78, 1, 0.85, 0.2);
  cairo_pattern_add_color_stop_rgba(p, 0.55, 0.7, 1, 0.8, 0.09);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.7, 1, 0.8, 0);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void TableCorner(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  // Two letters: l or r, then t or b. The shape is described once for the top left, and the other
  // corners are mirror images of it.
  std::string c = item.TextArg("corner", "lt");
  cairo_save(cr);
  // Moving by w and then scaling x by -1 sends x to w - x. The bottom corners do the same with y
  // and h.
  if (c[1] == 't' && c[0] == 'r') cairo_translate(cr, w, 0), cairo_scale(cr, -1, 1);
  if (c == "lb") cairo_translate(cr, 0, h), cairo_scale(cr, 1, -1);
  if (c == "rb") cairo_translate(cr, w, h), cairo_scale(cr, -1, -1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // First a wide dark line shifted by one pixel as a shadow, then the thinner gold line over it.
  // The shift is mirrored along with the shape, so the shadow falls towards the inner side of each
  // corner.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0)
      SetRgb(cr, Hex(0x000000), 0.35), cairo_set_line_width(cr, 3.2);
    else
      SetRgb(cr, pal::kGold, 0.85), cairo_set_line_width(cr, 1.6);
    double o = pass == 0 ? 1 : 0;
    // The outer line runs up the side, round the bend and along the top. The inner one, five
    // pixels further in, is ten pixels shorter at both ends.
    cairo_move_to(cr, 6 + o, h - 4 + o);
    cairo_line_to(cr, 6 + o, 14 + o);
    cairo_curve_to(cr, 6 + o, 9 + o, 9 + o, 6 + o, 14 + o, 6 + o);
    cairo_line_to(cr, w - 4 + o, 6 + o);
    cairo_stroke(cr);
    cairo_move_to(cr, 11 + o, h - 14 + o);
    cairo_line_to(cr, 11 + o, 17 + o);
    cairo_curve_to(cr, 11 + o, 13 + o, 13 + o, 11 + o, 17 + o, 11 + o);
    cairo_line_to(cr, w - 14 + o, 11 + o);
    cairo_stroke(cr);
  }
  // The suit is drawn under the same mirroring, so it stands upside down in the two bottom
  // corners.
  DrawSuit(cr, 3, 18, 18, 7, pal::kGold);
  cairo_restore(cr);
}

void Splitter(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  const Rgb cols[8] = {Hex(0x0a281e),  Hex(0x164a37), Hex(0x1f5e47), pal::kGoldDark,
                       pal::kGoldDark, Hex(0x1f5e47), Hex(0x164a37), Hex(0x0a281e)};
  for (int i = 0; i < static_cast<int>(w); ++i) {
    cairo_rectangle(cr, i, 0, 1, h);
    // Maps the columns to the eight colours. At a width of 8 each colour gets one column; at 16
    // each gets two. The colours mirror around the middle, which gives the bar a rounded look with
    // a gold ridge.
    SetRgb(cr, cols[i * 8 / static_cast<int>(w)]);
    cairo_fill(cr);
  }
}

void SplitterArrow(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
  FillAndOutline(cr, frame ? Hex(0x2f8a5e) : Hex(0x1b5a40), {pal::kGold, frame ? 1.0 : 0.8}, 1);
  // Any direction other than "left" points right. The icon's box is twice as high as wide and
  // centred in the height, so the arrow stays in the middle of a tall handle.
  DrawIcon(cr, item.TextArg("dir") == "left" ? "left" : "right", 0, h / 2 - w, w, 2 * w,
           frame ? Hex(0xffffff) : pal::kGoldLight);
}

void GameIcon(cairo_t* cr, const SkinItem& item, int, int) {
  double s = std::min(item.width, item.height);
  cairo_save(cr);
  // The picture is described on a grid of 20 units and scaled by the smaller side, so a 32-pixel
  // icon uses a factor of 1.6.
  cairo_scale(cr, s / 20.0, s / 20.0);
  for (int i = 0; i < 2; ++i) {
    cairo_save(cr);
    // Both cards turn around (10, 17), the middle of their lower edge, and so spread like a fan.
    // The second one is painted over the first.
    cairo_translate(cr, 10, 17);
    cairo_rotate(cr, i == 0 ? -0.32 : 0.28);
    RoundRect(cr, -5.5, -15, 11, 15, 1.6);
    SetRgb(cr, Hex(0x3a2a10));
    cairo_fill(cr);
    RoundRect(cr, -5, -14.5, 10, 14, 1.3);
    SetRgb(cr, pal::kPaper);
    cairo_fill(cr);
    DrawSuit(cr, i == 0 ? 3 : 2, 0, -7.5, 7, i == 0 ? Hex(0x1b1b1b) : pal::kRed);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

// ---- boards and notices

// A rounded panel with a gold rim; `band` > 0 adds a title band that tall.
void Panel(cairo_t* cr, double w, double h, bool light, double band, const std::string& title) {
  // Three nested shapes: the rim, the body 1.5 pixels further in, and a faint hairline inside
  // that. Each smaller shape has a smaller radius to match.
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 9);
  SetRgb(cr, light ? Hex(0x5f8f6e) : pal::kGoldDark);
  cairo_fill(cr);
  RoundRect(cr, 2, 2, w - 4, h - 4, 7.5);
  if (light)
    FillPathVertical(cr, 0, h, pal::kPaper, Hex(0xe9efde));
  else
    FillPathVertical(cr, 0, h, Hex(0x1d5a42), Hex(0x0f3a2a));
  RoundRect(cr, 3.5, 3.5, w - 7, h - 7, 6.5);
  SetRgb(cr, light ? Hex(0xffffff) : pal::kGold, light ? 0.7 : 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (band > 0) {
    cairo_save(cr);
    // The square band is clipped to the body's shape to follow its round corners. The title is
    // drawn after the restore.
    RoundRect(cr, 2, 2, w - 4, h - 4, 7.5);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 0, w, band);
    if (light)
      FillPathVertical(cr, 0, band, Hex(0x3e8a60), Hex(0x2a6a48));
    else
      FillPathVertical(cr, 0, band, Hex(0x2c7854), Hex(0x17503a));
    cairo_rectangle(cr, 0, band, w, 1);
    SetRgb(cr, pal::kGold);
    cairo_fill(cr);
    cairo_restore(cr);
    TextStyle t;
    // The title's size follows the band: 30 pixels give 15.6. With no band this block is skipped
    // and the title is not drawn at all, which is why callers without one pass an empty text.
    t.size = band * 0.52;
    t.bold = true;
    t.fill = pal::kGoldLight;
    t.shadow = 1;
    DrawTextCentred(cr, title, w / 2, band / 2 + 1, t);
  }
}

void Board(cairo_t* cr, const SkinItem& item, int, int) {
  // One item is light by its title alone, without a tone argument. The others need "light" in the
  // tone, or they come out dark.
  Panel(cr, item.width, item.height, item.TextArg("tone") == "light" || item.title == "bit_gamesetboard", 30,
        item.text);
}

// The tournament result box: the portrait at (15, 15), the rank at (170, 30)
// on a ribbon, the prize text in the middle, a button at the bottom.
void MatchResult(cairo_t* cr, const SkinItem& item, int, int) {
  // The parts stand at fixed pixel positions so that what is later drawn over the image falls into
  // place. Only the right edges follow the width.
  double w = item.width, h = item.height;
  Panel(cr, w, h, false, 0, "");
  RoundRect(cr, 12.5, 12.5, 53, 53, 4);
  SetRgb(cr, pal::kGold);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // A ribbon behind the rank.
  cairo_move_to(cr, 90, 14);
  cairo_line_to(cr, w - 16, 14);
  // The ends are notched by ten pixels: the points at y = 31 lie inside the corners at 14 and 48.
  cairo_line_to(cr, w - 26, 31);
  cairo_line_to(cr, w - 16, 48);
  cairo_line_to(cr, 90, 48);
  cairo_line_to(cr, 100, 31);
  cairo_close_path(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  FillPathVertical(cr, 14, 48, Hex(0xb3262b), Hex(0x7c1418));
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
  SetRgb(cr, pal::kGold);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  TextStyle t;
  t.size = 13;
  t.bold = true;
  t.fill = pal::kGoldLight;
  t.shadow = 1;
  DrawTextCentred(cr, item.text, w / 2 + 30, 62, t);
  // A dark box for the prize text, from y = 86 to 194 with 28 pixels free on both sides. The stars
  // below it stand 40 pixels from either edge.
  RoundRect(cr, 28, 86, w - 56, 108, 6);
  FillAndOutline(cr, {Hex(0x000000), 0.28}, {pal::kGold, 0.45}, 1);
  for (int s = 0; s < 2; ++s) {
    StarPath(cr, s ? w - 40 : 40, 210, 7, 3);
    SetRgb(cr, pal::kGold, 0.7);
    cairo_fill(cr);
  }
}

void TextCard(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  // The disc covers x = 5 to 31. The text is centred in the space from 36 to the right edge, not
  // in the whole image. There is no background.
  Circle(cr, 18, h / 2, 13);
  SetRgb(cr, pal::kGold);
  cairo_fill(cr);
  TextStyle q;
  q.face = Face::Sans;
  q.size = 18;
  q.bold = true;
  q.fill = Hex(0x2a1d00);
  DrawTextCentred(cr, "?", 18, h / 2, q);
  TextStyle t;
  t.size = 14;
  t.fill = pal::kCream;
  DrawTextCentred(cr, item.text, 36 + (w - 36) / 2, h / 2, t, w - 40);
}

void Notice(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  // A radius of half the height gives the plate fully round ends.
  RoundRect(cr, 1, 1, w - 2, h - 2, h / 2 - 1);
  FillAndOutline(cr, {Hex(0x0b2c20), 0.82}, pal::kGold, 2);
  TextStyle t;
  t.size = 18;
  t.bold = true;
  t.fill = pal::kGoldLight;
  t.shadow = 1.5;
  DrawTextCentred(cr, item.text, w / 2, h / 2, t, w - 30);
}

// A spinner of eight spokes with spoke `frame` lit.
void Spinner(cairo_t* cr, double cx, double cy, double r, int frame, int frames) {
  for (int i = 0; i < 8; ++i) {
    // Spoke 0 points straight up, and the following ones go clockwise in steps of 45 degrees,
    // since y grows downwards.
    double a = i * M_PI / 4 - M_PI / 2;
    // How many steps ago the spoke was lit. The + 16 keeps the number positive before the
    // remainder is taken. With 8 frames, frame 3 and spoke 5, it is (3 - 5 + 16) % 8 = 6, an alpha
    // of 0.34; the lit spoke has age 0 and full strength.
    int age = ((frame * 8 / std::max(1, frames)) - i + 16) % 8;
    cairo_move_to(cr, cx + std::cos(a) * r * 0.45, cy + std::sin(a) * r * 0.45);
    cairo_line_to(cr, cx + std::cos(a) * r, cy + std::sin(a) * r);
    SetRgb(cr, pal::kGoldLight, 1.0 - age * 0.11);
    cairo_set_line_width(cr, r * 0.28);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
}

// A plate with a moving picture on the left, the text, and three running dots. The picture is the
// spinner unless the item names an icon.
void AnimWait(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 1, 1, w - 2, h - 2, std::min(14.0, h / 2 - 1));
  FillAndOutline(cr, {Hex(0x0b2c20), 0.8}, {pal::kGold, 0.9}, 1.5);
  double r = h * 0.26;
  std::string icon = item.TextArg("icon");
  if (icon.empty()) {
    Spinner(cr, 10 + r + 4, h / 2, r, frame, item.frames);
  } else {
    // One full sine wave over the strip moves the icon two pixels up and down and ends where it
    // began, so the loop is smooth.
    double bob = std::sin(frame * 2 * M_PI / item.frames) * 2;
    DrawIcon(cr, icon, 10, h / 2 - r * 1.3 + bob, r * 2.6, r * 2.6, pal::kGoldLight);
  }
  TextStyle t;
  t.size = std::min(18.0, h * 0.34);
  t.bold = true;
  t.fill = pal::kCream;
  t.shadow = 1;
  // The text starts after the picture: with h = 50 the radius is 13 and left is 50. The 36 pixels
  // taken off the width in the next line are room for the dots.
  double left = 10 + 2 * r + 14;
  double textW = w - left - 36;
  TextSize ts = MeasureText(cr, item.text, t);
  // Text wider than the limit is held to textW, so the dots are placed by the smaller of the two
  // widths. They start 8 pixels after the visible end of the text, short or long.
  double tw = std::min(ts.width, textW);
  double cx = left + textW / 2;
  DrawTextCentred(cr, item.text, cx, h / 2, t, textW);
  // Running dots after the text.
  int lit = frame % 4;
  // The number of bright dots goes 0, 1, 2, 3 and starts again. The strip loops evenly when its
  // frame count is a multiple of 4.
  for (int i = 0; i < 3; ++i) {
    Circle(cr, cx + tw / 2 + 8 + i * 7, h / 2 + t.size * 0.3, 2);
    SetRgb(cr, pal::kGoldLight, i < lit ? 1.0 : 0.25);
    cairo_fill(cr);
  }
}

void AnimBanner(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  // Runs from 0 in the first frame to 1 in the last. A single frame counts as the end of the run,
  // which also avoids dividing by zero.
  double t = item.frames > 1 ? static_cast<double>(frame) / (item.frames - 1) : 1;
  // The title grows from 70% to full size and is done at t = 0.625, then holds for the rest of the
  // strip.
  double grow = 0.7 + 0.3 * std::min(1.0, t * 1.6);
  // The glow is at half strength at both ends of the run and full in the middle. It drives the
  // light behind the title and the size of the sparkles.
  double glow = 0.5 + 0.5 * std::sin(t * M_PI);
  cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.86, 0.45, 0.45 * glow);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.86, 0.45, 0);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  TextStyle s;
  s.size = h * 0.5 * grow;
  s.bold = true;
  s.fill = pal::kGoldLight;
  s.outline = 2.5;
  s.outlineColour = Hex(0x5a2e00);
  s.shadow = 2;
  s.spacing = 4;
  DrawTextCentred(cr, item.text, w / 2, h / 2, s, w - 10);
  for (int i = 0; i < 4; ++i) {  // sparkles that turn as the title grows
    // The four sparkles stand a quarter turn apart on an ellipse and move on by two radians over
    // the run.
    double a = i * M_PI / 2 + t * 2;
    StarPath(cr, w / 2 + std::cos(a) * w * 0.42, h / 2 + std::sin(a) * h * 0.36, 5 * glow + 1,
             2 * glow + 0.5);
    SetRgb(cr, Hex(0xffffff), 0.85);
    cairo_fill(cr);
  }
}

TextStyle GlyphStyle(const std::string& style, double size) {
  TextStyle t;
  t.size = size;
  t.bold = true;
  // The outline is picked from the size passed in and is not changed when a caller sets another
  // size later. GlyphStrip passes the frame's height, so a strip 20 high has an outline of 1.5.
  t.outline = size > 24 ? 2 : size > 15 ? 1.5 : 1;
  if (style == "white")
    t.fill = Hex(0xffffff), t.outlineColour = Hex(0x173a2b);
  else if (style == "cyan")
    t.fill = Hex(0x8ff3ff), t.outlineColour = Hex(0x0c3540);
  else if (style == "yellow")
    t.fill = Hex(0xffe34d), t.outlineColour = Hex(0x6b3d00);
  else if (style == "clock")
    t.fill = Hex(0xffb347), t.outlineColour = Hex(0x4a1600);
  else
    t.fill = Hex(0xffd25a), t.outlineColour = Hex(0x5a3300);  // gold
  return t;
}

// One character a frame, filling the frame's height.
void GlyphStrip(cairo_t* cr, const SkinItem& item, int frame, bool digits) {
  double w = item.width, h = item.height;
  std::vector<std::string> chars = Utf8Chars(item.text);
  // A strip with more frames than characters leaves the surplus frames empty.
  if (frame >= static_cast<int>(chars.size())) return;
  const std::string& ch = chars[frame];
  TextStyle t = GlyphStyle(item.TextArg("style", "gold"), h);
  t.face = digits ? Face::SansCondensed : Face::Cjk;
  // One byte in UTF-8 means an ASCII character.
  bool ascii = ch.size() == 1;
  // Digits and signs share one size so that a number reads evenly.
  std::string sample = digits ? "0" : ascii ? ch : U8(u8"国");
  // The size is fitted to a sample and not to each character by itself. Chinese characters are
  // measured by one that fills its box, so a row of them keeps an even size.
  double size = FitTextSize(cr, sample, t, w - 1, h - 1);
  // ASCII characters in a Chinese strip are measured by "8", so a small mark such as ':' is not
  // blown up to the full height of the frame.
  if (!digits && ascii) size = FitTextSize(cr, "8", t, w - 1, h - 1);
  t.size = size;
  double maxW = w - 1;
  // Bars can be placed on exact pixels and get the same strength in each set. The test looks only
  // at the character, so it applies to both kinds of strip.
  if (ch == "+" || ch == "-") {  // signs of the digit sets, drawn as bars
    // The bar is 13% of the height, at least 2 pixels thick: a height of 20 gives 3. The length is
    // half the height, or less where a narrow frame has to hold the outline on both sides too.
    double bw = std::max(2.0, std::round(h * 0.13)), len = std::min(w - 2 * t.outline - 1, h * 0.5);
    double cx = w / 2, cy = h / 2;
    // The first pass draws the bars enlarged by the outline's width in the outline colour, the
    // second draws them at their own size on top.
    for (int pass = 0; pass < 2; ++pass) {
      double o = pass == 0 ? t.outline : 0;
      SetRgb(cr, pass == 0 ? t.outlineColour : t.fill);
      cairo_rectangle(cr, std::round(cx - len / 2 - o), std::round(cy - bw / 2 - o), std::round(len + 2 * o),
                      std::round(bw + 2 * o));
      // The second bar joins the same path. Both run in the same direction, so under cairo's usual
      // winding rule the crossing is filled and not left open.
      if (ch == "+")
        cairo_rectangle(cr, std::round(cx - bw / 2 - o), std::round(cy - len / 2 - o), std::round(bw + 2 * o),
                        std::round(len + 2 * o));
      cairo_fill(cr);
    }
    return;
  }
  // The strips serve proportional bitmap texts, where every glyph takes its
  // frame's whole width, one-byte characters (':') included.
  DrawTextCentred(cr, ch, w / 2, h / 2, t, maxW);
}

void Glyphs(cairo_t* cr, const SkinItem& item, int frame, int) {
  GlyphStrip(cr, item, frame, false);
}
void Digits(cairo_t* cr, const SkinItem& item, int frame, int) {
  GlyphStrip(cr, item, frame, true);
}

void Label(cairo_t* cr, const SkinItem& item, int, int) {
  // The cream label borrows the dark green outline of the white style and replaces the fill two
  // lines further down. Any other style is gold.
  TextStyle t = GlyphStyle(item.TextArg("style") == "cream" ? "white" : "gold", 14);
  // At most 14, and less in a low image so that two pixels stay free above and below.
  t.size = std::min(14.0, item.height - 4.0);
  if (item.TextArg("style") == "cream") t.fill = pal::kCream;
  DrawTextLeft(cr, item.text, 2, item.height / 2.0, t);
}

void DetailCard(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  Panel(cr, w, h, false, 0, "");
  // The portrait's window at (10, 10), 135 x 270.
  RoundRect(cr, 8.5, 8.5, 139, 274, 4);
  SetRgb(cr, pal::kGold, 0.9);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // Filled after the frame line, at the exact size of the portrait, so its backdrop has clean
  // edges.
  cairo_rectangle(cr, 10, 10, 135, 270);
  FillPathVertical(cr, 10, 280, Hex(0x0c2e21), Hex(0x184c38));
  TextStyle t;
  t.size = 13;
  t.bold = true;
  t.fill = pal::kGold;
  DrawTextCentred(cr, item.text, 237, 20, t);
  // Rules under the name and between the text rows.
  for (int i = 0; i < 2; ++i) {
    // The rules start at x = 152, right of the portrait's frame, at y = 58 and 262, and end ten
    // pixels before the right edge.
    cairo_rectangle(cr, 152, i == 0 ? 58 : 262, w - 162, 1);
    SetRgb(cr, pal::kGold, 0.55);
    cairo_fill(cr);
  }
  // Eleven faint lines with a pitch of 18, from y = 79 to 259, all between the two gold rules.
  for (int y = 79; y < 260; y += 18) {
    cairo_rectangle(cr, 156, y, w - 170, 1);
    SetRgb(cr, Hex(0xffffff), 0.06);
    cairo_fill(cr);
  }
}

void RankBadge(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  std::vector<std::string> names = item.TextList();
  // A frame beyond the list still gets a badge, only without a name.
  std::string name = frame < static_cast<int>(names.size()) ? names[frame] : "";
  int n = static_cast<int>(names.size());
  // The colour marks a tier: frame 0, then three groups of three, then the rest, with the last
  // name in a colour of its own. With 14 names, frames 10 to 12 are red and 13 is purple. The
  // tests run in order, so in a list of ten or fewer the last name keeps the colour of its group.
  Rgb c = frame == 0      ? Hex(0x7d8a86)
          : frame <= 3    ? Hex(0xb06b2c)
          : frame <= 6    ? Hex(0x8e9eae)
          : frame <= 9    ? Hex(0xd7a21e)
          : frame < n - 1 ? Hex(0xc8392f)
                          : Hex(0x7b3fb0);
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5);
  SetRgb(cr, Darker(c, 0.45));
  cairo_fill(cr);
  RoundRect(cr, 1.5, 1.5, w - 3, h - 3, h / 2 - 1.5);
  FillPathVertical(cr, 0, h, Lighter(c, 0.35), Darker(c, 0.1));
  StarPath(cr, 8, h / 2, 4.5, 1.9);
  SetRgb(cr, Hex(0xfff4c4));
  cairo_fill(cr);
  TextStyle t;
  t.size = 11;
  t.bold = true;
  t.fill = Hex(0xffffff);
  t.shadow = 1;
  // The text is centred in the part to the right of the star's centre, which keeps the two apart.
  DrawTextCentred(cr, name, 8 + (w - 8) / 2, h / 2, t, w - 16);
}

// Frame 0: the frame with a transparent hole where the box's content goes;
// frame 1: the background stretched over the centre.
void BoxTemplate(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  // Height of the title band and thickness of the other three sides, in pixels. Together they set
  // where the hole begins and ends.
  int band = item.IntArg("title", 24), edge = item.IntArg("edge", 6);
  bool notice = item.TextArg("tone") == "notice";
  // The background is a plain gradient with no frame or corners, so it can be stretched to any
  // size.
  if (frame == 1) {
    cairo_rectangle(cr, 0, 0, w, h);
    FillPathVertical(cr, 0, h, pal::kPaper, notice ? Hex(0xeaf2f7) : Hex(0xeef3e3));
    return;
  }
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
  SetRgb(cr, notice ? Hex(0x3f6f8e) : Hex(0x3b7a55));
  cairo_fill(cr);
  RoundRect(cr, 1.5, 1.5, w - 3, h - 3, 5);
  if (notice)
    FillPathVertical(cr, 0, h, Hex(0xd7e8f2), Hex(0xbcd5e5));
  else
    FillPathVertical(cr, 0, h, Hex(0xdcefdc), Hex(0xb9d9bf));
  // A lighter title band with a gold line under it.
  cairo_rectangle(cr, 2, 2, w - 4, band - 3);
  FillPathVertical(cr, 2, band - 1, notice ? Hex(0xeaf4fa) : Hex(0xeef8ec),
                   notice ? Hex(0xc7deec) : Hex(0xc5e3c9));
  // The gold line takes the last pixel row of the band, directly above the hole, and reaches one
  // pixel past it on both sides.
  cairo_rectangle(cr, edge - 1, band - 1, w - 2 * edge + 2, 1);
  SetRgb(cr, pal::kGoldDark, 0.8);
  cairo_fill(cr);
  // CLEAR wipes pixels to full transparency whatever the source colour is. It comes last because
  // it cuts through the layers painted before. An image of 200 x 150 with the default sizes gets a
  // hole of 188 x 120 at (6, 24).
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, edge, band, w - 2 * edge, h - band - edge);
  cairo_fill(cr);
  // Back to normal drawing; otherwise anything painted later with this context would erase as
  // well.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void AvatarFrame(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
  SetRgb(cr, pal::kGoldDark);
  cairo_fill(cr);
  RoundRect(cr, 2, 2, w - 4, h - 4, 4);
  FillPathVertical(cr, 0, h, pal::kGoldLight, pal::kGold);
  // A white field of 34 x 34 around the centre, whatever the size of the frame.
  cairo_rectangle(cr, w / 2 - 17, h / 2 - 17, 34, 34);
  SetRgb(cr, Hex(0xffffff));
  cairo_fill(cr);
}

// ---- side bar

void BarSlices(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  Rgb body = Hex(0xeef3e8), line = Hex(0x8fae94);
  cairo_rectangle(cr, 0, 0, w, h);
  SetRgb(cr, body);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 0, 1, h);
  cairo_rectangle(cr, w - 1, 0, 1, h);
  SetRgb(cr, line);
  cairo_fill(cr);
  // Frame 0 is the top piece and frame 2 the bottom one. Any other frame is the middle, which is
  // the same in each row and so can be repeated or stretched downwards.
  if (frame == 0) {
    cairo_rectangle(cr, 0, 0, w, 3);
    FillPathVertical(cr, 0, 3, Hex(0x3e8a60), Hex(0x2a6a48));
    cairo_rectangle(cr, 0, 3, w, 1);
    SetRgb(cr, pal::kGold, 0.8);
    cairo_fill(cr);
  } else if (frame == 2) {
    cairo_rectangle(cr, 0, h - 2, w, 2);
    SetRgb(cr, line);
    cairo_fill(cr);
  }
}

void SideStrip(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  // Unknown kinds end in the last branch as the green strip. They differ from "plain" only by the
  // side edges added at the end.
  std::string kind = item.TextArg("kind");
  if (kind == "chat-tile") {
    cairo_rectangle(cr, 0, 0, w, h);
    SetRgb(cr, pal::kPaper);
    cairo_fill(cr);
  } else if (kind == "chat-top") {
    cairo_rectangle(cr, 0, 0, w, h);
    FillPathVertical(cr, 0, h, Hex(0xe4efdf), pal::kPaper);
    cairo_rectangle(cr, 0, 0, w, 2);
    SetRgb(cr, Hex(0x2f6b4a));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 2, w, 1);
    SetRgb(cr, pal::kGold, 0.7);
    cairo_fill(cr);
  } else if (kind == "input") {
    cairo_rectangle(cr, 0, 0, w, h);
    FillPathVertical(cr, 0, h, Hex(0xdcebd9), Hex(0xc3dcc4));
    cairo_rectangle(cr, 0, 0, w, 1);
    SetRgb(cr, Hex(0x8fae94));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 1, w, 1);
    SetRgb(cr, Hex(0xffffff), 0.7);
    cairo_fill(cr);
    // This line stays at y = 29 whatever the height, and splits the strip into an upper and a
    // lower part.
    cairo_rectangle(cr, 0, 29, w, 1);
    SetRgb(cr, Hex(0xa9c4ab));
    cairo_fill(cr);
  } else {
    cairo_rectangle(cr, 0, 0, w, h);
    FillPathVertical(cr, 0, h, Hex(0x3e8a60), Hex(0x245c41));
    cairo_rectangle(cr, 0, h - 1, w, 1);
    SetRgb(cr, pal::kGold, 0.8);
    cairo_fill(cr);
  }
  // Drawn last so that the edges run over the lines of each kind. The plain strip goes without,
  // and its ends stay open.
  if (kind != "plain") {  // side edges
    cairo_rectangle(cr, 0, 0, 1, h);
    cairo_rectangle(cr, w - 1, 0, 1, h);
    SetRgb(cr, Hex(0x8fae94));
    cairo_fill(cr);
  }
}

void InputField(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
  FillAndOutline(cr, Hex(0xffffff), Hex(0x7f9f86), 1);
  // A faint line just under the top edge, which makes the field look slightly sunk.
  cairo_rectangle(cr, 2, 1.5, w - 4, 1);
  SetRgb(cr, Hex(0x000000), 0.08);
  cairo_fill(cr);
}

void Icon(cairo_t* cr, const SkinItem& item, int, int) {
  DrawIcon(cr, item.TextArg("icon"), 0, 0, item.width, item.height, Hex(0x2f6b4a));
}

void Tag(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
  SetRgb(cr, Hex(0xc8392f));
  cairo_fill(cr);
  TextStyle t;
  t.size = 11;
  t.bold = true;
  t.fill = Hex(0xffffff);
  DrawTextCentred(cr, item.text, w / 2, h / 2, t, w - 4);
}

void AnimIcon(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  DrawIcon(cr, item.TextArg("icon"), 0, 0, w, h, Hex(0xe3a21a));
  // A glint that sweeps across.
  double x = (frame + 0.5) * w / item.frames;
  StarPath(cr, x, h * 0.45, 3.2, 1.1);
  SetRgb(cr, Hex(0xffffff), 0.9);
  cairo_fill(cr);
}

void ListHeader(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  // Constant along x like the caption tile, so the header can be stretched to any list width.
  cairo_rectangle(cr, 0, 0, w, h);
  FillPathVertical(cr, 0, h, Hex(0x3e8a60), Hex(0x2a6a48));
  cairo_rectangle(cr, 0, 0, w, 1);
  SetRgb(cr, Hex(0x6fb48c));
  cairo_fill(cr);
  cairo_rectangle(cr, 0, h - 1, w, 1);
  SetRgb(cr, pal::kGold, 0.85);
  cairo_fill(cr);
}

void Divider(cairo_t* cr, const SkinItem& item, int, int) {
  // A dark and a light column side by side read as a groove. Columns from x = 2 on stay
  // transparent.
  cairo_rectangle(cr, 0, 0, 1, item.height);
  SetRgb(cr, Hex(0x173f2c), 0.7);
  cairo_fill(cr);
  cairo_rectangle(cr, 1, 0, 1, item.height);
  SetRgb(cr, Hex(0xffffff), 0.45);
  cairo_fill(cr);
}

void MatchPanel(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  // The dark upper part is always 150 high, and the paper below takes up the rest. The column
  // heads are placed relative to this line.
  double split = 150;
  cairo_rectangle(cr, 0, 0, w, h);
  FillPathVertical(cr, 0, split, Hex(0x1d5a42), Hex(0x113d2d));
  cairo_rectangle(cr, 0, split, w, h - split);
  SetRgb(cr, pal::kPaper);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, split, w, 16);
  FillPathVertical(cr, split, split + 16, Hex(0x3e8a60), Hex(0x2a6a48));
  // Words of the panel, from the inventory: three column heads, two labels.
  std::vector<std::string> words = item.TextList();
  // Four words are read below; missing ones become empty texts instead of reads past the end.
  words.resize(4);
  TextStyle head;
  head.size = 11;
  head.fill = pal::kCream;
  // The heads are centred in columns of a quarter, a half and a quarter of the width. With w = 200
  // they stand at 25, 100 and 175.
  DrawTextCentred(cr, words[0], w / 8, split + 8, head);
  DrawTextCentred(cr, words[1], w / 2, split + 8, head);
  DrawTextCentred(cr, words[2], 7 * w / 8, split + 8, head);
  cairo_rectangle(cr, 0, split - 1, w, 1);
  SetRgb(cr, pal::kGold);
  cairo_fill(cr);
  // The name band, the clock line, the portrait frame and the rank label.
  cairo_rectangle(cr, 10, 49, w - 20, 1);
  SetRgb(cr, pal::kGold, 0.5);
  cairo_fill(cr);
  RoundRect(cr, 9.5, 93.5, 53, 53, 4);
  SetRgb(cr, pal::kGold, 0.9);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  TextStyle label;
  label.size = 12;
  label.fill = Hex(0xcdecd1);
  // The rank and the players left are drawn as "12/48" right of the label.
  DrawTextLeft(cr, words[3], 76, 121, label);
  // The side edges come last, so they run unbroken over the bands and rules.
  cairo_rectangle(cr, 0, 0, 1, h);
  cairo_rectangle(cr, w - 1, 0, 1, h);
  SetRgb(cr, Hex(0x8fae94));
  cairo_fill(cr);
}

void Division(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  cairo_move_to(cr, w - 3, 3);
  cairo_line_to(cr, 3, h - 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  SetRgb(cr, Hex(0x5a3300));
  cairo_set_line_width(cr, 4);
  // The path is kept for a second, thinner stroke. What remains visible of the first is a dark
  // outline one pixel wide on each side.
  cairo_stroke_preserve(cr);
  SetRgb(cr, Hex(0xffd25a));
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

void ListRow(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  // Tables of kind "match" have five row colours, others three. Frames past the end of a set start
  // over.
  bool match = item.TextArg("rows") == "match";
  Rgb c;
  if (match) {
    const Rgb cols[5] = {Hex(0xffe7a3), Hex(0xfbeec8), Hex(0xf7e6b5), Hex(0xf4f8f0), Hex(0xe7efe2)};
    c = cols[frame % 5];
  } else {
    const Rgb cols[3] = {Hex(0xfff1c2), Hex(0xf6f9f2), Hex(0xe6f0e2)};
    c = cols[frame % 3];
  }
  cairo_rectangle(cr, 0, 0, w, h);
  SetRgb(cr, c);
  cairo_fill(cr);
  // Tests the frame itself and not the wrapped colour index, so a later frame that reuses the
  // first colour gets no gold edge.
  if (frame == 0) {  // the highlighted row gets a gold edge
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    SetRgb(cr, pal::kGold);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  // Painted over the bottom of the gold edge too, so the line between rows is the same on the
  // highlighted row.
  cairo_rectangle(cr, 0, h - 1, w, 1);
  SetRgb(cr, Hex(0xc9d8c6));
  cairo_fill(cr);
}

void ScrollCorner(cairo_t* cr, const SkinItem& item, int, int) {
  cairo_rectangle(cr, 0, 0, item.width, item.height);
  SetRgb(cr, Hex(0xc7dcc9));
  cairo_fill(cr);
}

void ScrollTrack(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  cairo_rectangle(cr, 0, 0, w, h);
  SetRgb(cr, Hex(0xe3eee2));
  cairo_fill(cr);
  // The groove is inset equally on all sides, so the recipe needs no direction and serves both
  // kinds of scroll bar.
  RoundRect(cr, 2.5, 2.5, w - 5, h - 5, 3);
  FillAndOutline(cr, Hex(0xcfdfcf), Hex(0xa8c2aa), 1);
}

void ScrollThumb(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  bool vertical = item.TextArg("dir", "v") == "v";
  // Frame 1 is the lighter look and frame 2 the darker one. Any other frame gets the normal
  // colour.
  Rgb c = frame == 1 ? Hex(0x6fb68a) : frame == 2 ? Hex(0x3c7f56) : Hex(0x559d70);
  RoundRect(cr, 1.5, 1.5, w - 3, h - 3, 4);
  SetRgb(cr, Darker(c, 0.4));
  cairo_fill(cr);
  RoundRect(cr, 2.5, 2.5, w - 5, h - 5, 3);
  // The gradient runs across the bar, left to right on a vertical one and top to bottom on a
  // horizontal one. The shading therefore keeps its look however long the thumb is.
  cairo_pattern_t* p =
      vertical ? cairo_pattern_create_linear(0, 0, w, 0) : cairo_pattern_create_linear(0, 0, 0, h);
  Rgb a = Lighter(c, 0.3), b = Darker(c, 0.1);
  cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void ScrollGrip(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  bool vertical = item.TextArg("dir", "v") == "v";
  for (int i = 0; i < 3; ++i) {
    // The three lines start at 1, 3.5 and 6, so the image has to be at least 7 pixels long in that
    // direction to show them all. They lie across the direction of scrolling.
    double o = 1 + i * 2.5;
    if (vertical)
      cairo_rectangle(cr, 1, o, w - 2, 1);
    else
      cairo_rectangle(cr, o, 1, 1, h - 2);
    SetRgb(cr, Hex(0xffffff), 0.85);
    cairo_fill(cr);
  }
}

void Banner(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
  // Kept for the gold outline, because the fill below uses up the path. The gradient runs from
  // left to right here, so FillPathVertical would not do.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.13, 0.42, 0.29);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.2, 0.55, 0.38);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
  SetRgb(cr, pal::kGold);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Both icons are squares of h - 16 and stand 10 pixels from their edge: the right one starts at
  // w - h + 6 and ends at w - 10. The text keeps a full height's width free on each side for them.
  DrawIcon(cr, "safe", 10, 8, h - 16, h - 16, Hex(0x6d4d0c));
  DrawIcon(cr, "coins", w - h + 6, 8, h - 16, h - 16, Hex(0x6a7380));
  TextStyle t;
  t.size = 16;
  t.bold = true;
  t.fill = pal::kGoldLight;
  t.shadow = 1;
  DrawTextCentred(cr, item.text, w / 2, h / 2, t, w - 2 * h);
}

void FrameLine(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
  FillAndOutline(cr, Hex(0xf2f7ee), Hex(0x64a08c), 1);
  RoundRect(cr, 3.5, 3.5, w - 7, h - 7, 3);
  SetRgb(cr, Hex(0x64a08c), 0.35);
  cairo_stroke(cr);
}

void InfoBox(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 7);
  FillAndOutline(cr, {Hex(0x082a1d), 0.72}, {pal::kGold, 0.8}, 1);
}

void AnimNotice(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  int n = item.frames;
  // Fades in over three frames with 1/3, 2/3 and 1, and out over the last two with 2/3 and 1/3. In
  // a very short strip the fade-in is tested first and wins.
  double a = frame < 3 ? (frame + 1) / 3.0 : frame >= n - 2 ? (n - frame) / 3.0 : 1.0;
  // Plate and text are drawn on a group and then laid down with one alpha. Fading them separately
  // would let the plate show through the letters.
  cairo_push_group(cr);
  RoundRect(cr, 1, 1, w - 2, h - 2, h / 2 - 1);
  FillAndOutline(cr, {Hex(0x2a0d08), 0.8}, Hex(0xff9a5a), 1.5);
  TextStyle t;
  t.size = 17;
  t.bold = true;
  t.fill = Hex(0xffe2a8);
  t.shadow = 1;
  DrawTextCentred(cr, item.text, w / 2, h / 2, t, w - 20);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, a);
}

void WaitDialog(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  cairo_rectangle(cr, 0, 0, w, h);
  FillPathVertical(cr, 0, h, pal::kPaper, Hex(0xe2eedc));
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  SetRgb(cr, Hex(0x2f6b4a));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Drawn after the outline, so the bar covers it along the top edge.
  cairo_rectangle(cr, 0, 0, w, 4);
  SetRgb(cr, Hex(0x2f6b4a));
  cairo_fill(cr);
  for (int i = 0; i < 4; ++i)
    DrawSuit(cr, 3 - i, w - 54 + i * 13, 14, 9, Mix(pal::kPaper, Hex(0x2f6b4a), 0.35));
}

}  // namespace

// As in the table's set, the recipes above are private to their namespace, and this list makes
// them available by name. It has to run before an item that names one of them can be drawn.
// Several looks share one entry: "button" alone covers each style that Button tells apart.
void RegisterWidgetRecipes() {
  AddRecipe("button", Button);
  AddRecipe("caption-tile", CaptionTile);
  AddRecipe("caption-left", CaptionLeft);
  AddRecipe("caption-right", CaptionRight);
  AddRecipe("caption-middle", CaptionMiddle);
  AddRecipe("border", Border);
  AddRecipe("felt", Felt);
  AddRecipe("halo", Halo);
  AddRecipe("table-corner", TableCorner);
  AddRecipe("splitter", Splitter);
  AddRecipe("splitter-arrow", SplitterArrow);
  AddRecipe("game-icon", GameIcon);
  AddRecipe("board", Board);
  AddRecipe("text-card", TextCard);
  AddRecipe("match-result", MatchResult);
  AddRecipe("notice", Notice);
  AddRecipe("anim-wait", AnimWait);
  AddRecipe("anim-banner", AnimBanner);
  AddRecipe("glyphs", Glyphs);
  AddRecipe("digits", Digits);
  AddRecipe("label", Label);
  AddRecipe("detail-card", DetailCard);
  AddRecipe("rank-badge", RankBadge);
  AddRecipe("box-template", BoxTemplate);
  AddRecipe("avatar-frame", AvatarFrame);
  AddRecipe("bar-slices", BarSlices);
  AddRecipe("side-strip", SideStrip);
  AddRecipe("input-field", InputField);
  AddRecipe("icon", Icon);
  AddRecipe("tag", Tag);
  AddRecipe("anim-icon", AnimIcon);
  AddRecipe("list-header", ListHeader);
  AddRecipe("divider", Divider);
  AddRecipe("match-panel", MatchPanel);
  AddRecipe("division", Division);
  AddRecipe("list-row", ListRow);
  AddRecipe("scroll-corner", ScrollCorner);
  AddRecipe("scroll-track", ScrollTrack);
  AddRecipe("scroll-thumb", ScrollThumb);
  AddRecipe("scroll-grip", ScrollGrip);
  AddRecipe("banner", Banner);
  AddRecipe("frame-line", FrameLine);
  AddRecipe("info-box", InfoBox);
  AddRecipe("anim-notice", AnimNotice);
  AddRecipe("wait-dialog", WaitDialog);
}

}  // namespace skin
