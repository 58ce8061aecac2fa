// Drawing helpers of the skin generator, on Cairo and Pango: colours of the
// skin's palette, rounded shapes, gradients, text in the CJK and Latin faces
// Debian ships, suit shapes and the small line icons of buttons.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace skin {

// Plain literals of this build are GBK; Pango takes UTF-8, written u8"...".
inline std::string U8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

struct Rgb {
  double r = 0, g = 0, b = 0;
};
// 0xRRGGBB.
constexpr Rgb Hex(uint32_t v) {
  return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Lighter(Rgb c, double t);  // towards white
Rgb Darker(Rgb c, double t);   // towards black

// The palette every picture of the skin draws from.
namespace pal {
inline constexpr Rgb kFelt = Hex(0x1d6b47);
inline constexpr Rgb kFeltDark = Hex(0x124a31);
inline constexpr Rgb kFrame = Hex(0x123f30);
inline constexpr Rgb kFrameLight = Hex(0x1f5e47);
inline constexpr Rgb kGold = Hex(0xe2b659);
inline constexpr Rgb kGoldLight = Hex(0xf7dc92);
inline constexpr Rgb kGoldDark = Hex(0x9c7428);
inline constexpr Rgb kCream = Hex(0xf6f1e1);
inline constexpr Rgb kPaper = Hex(0xfbf8ef);
inline constexpr Rgb kInk = Hex(0x26302b);
inline constexpr Rgb kPanelLine = Hex(0xb7c7a9);
inline constexpr Rgb kPanelHead = Hex(0x2f6b4a);
inline constexpr Rgb kRed = Hex(0xc8282d);
inline constexpr Rgb kBlue = Hex(0x2a5f9e);
inline constexpr Rgb kGrey = Hex(0x7d8883);
}  // namespace pal

void SetRgb(cairo_t* cr, Rgb c, double alpha = 1.0);
// A colour with its opacity.
struct Ink {
  Ink(Rgb c, double a = 1.0) : colour(c), alpha(a) {}
  Rgb colour;
  double alpha;
};
// Fills the current path with `fill`, then strokes its outline `width` pixels
// wide in `line`; the path is used up, the line colour and width stay set.
void FillAndOutline(cairo_t* cr, Ink fill, Ink line, double width);
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A circle as a sub-path of its own, so that several make one path.
void Circle(cairo_t* cr, double cx, double cy, double r);
// A vertical two-stop gradient over [y0, y1].
void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);
// Fills the current path with a vertical gradient, keeps nothing.
void FillPathVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);

// Text. Faces: the sans CJK face for Chinese, DejaVu for Latin and digits.
enum class Face { Cjk, CjkSerif, Sans, SansCondensed, Serif };
struct TextStyle {
  Face face = Face::Cjk;
  double size = 12;  // pixels
  bool bold = false;
  Rgb fill = pal::kInk;
  double fillAlpha = 1.0;
  double outline = 0;  // stroke width in pixels, 0 for none
  Rgb outlineColour = Hex(0x000000);
  double shadow = 0;  // drop-shadow offset in pixels, 0 for none
  double shadowAlpha = 0.45;
  double spacing = 0;  // extra pixels between letters
};
struct TextSize {
  double width = 0, height = 0;  // ink extents
};
TextSize MeasureText(cairo_t* cr, const std::string& utf8, const TextStyle& style);
// Draws the text with its ink centred on (cx, cy). Several lines are centred
// each. With maxWidth > 0 the text is scaled down to fit it.
void DrawTextCentred(cairo_t* cr, const std::string& utf8, double cx, double cy, const TextStyle& style,
                     double maxWidth = 0);

// The ink's left edge at x instead of its centre.
void DrawTextLeft(cairo_t* cr, const std::string& utf8, double x, double cy, const TextStyle& style);
// The largest size (in steps of a quarter pixel) at which the ink of `utf8`
// fits w x h, at most `limit`.
double FitTextSize(cairo_t* cr, const std::string& utf8, TextStyle style, double w, double h,
                   double limit = 200);

// Suits 0 diamonds, 1 clubs, 2 hearts, 3 spades: the shape filled in its
// colour, centred on (cx, cy), `size` its height.
void SuitPath(cairo_t* cr, int suit, double cx, double cy, double size);
void DrawSuit(cairo_t* cr, int suit, double cx, double cy, double size, Rgb colour);
inline bool IsRedSuit(int suit) {
  return suit == 0 || suit == 2;
}

// Line icons of buttons and menus, drawn into the box (x, y, w, h) in the
// given colour: close, max, restore, min, up, down, left, right, drop, play,
// pause, prev, next, stop, folder, smile, broom, camera, flag, safe, coins,
// eye, key, crown, robot. An unknown name draws nothing and returns false.
bool DrawIcon(cairo_t* cr, const std::string& name, double x, double y, double w, double h, Rgb colour);

// A five-pointed star centred on (cx, cy).
void StarPath(cairo_t* cr, double cx, double cy, double outer, double inner, double rotation = 0);

// A small deterministic noise in [0, 1) for textures: the same arguments give
// the same value on every run.
double Noise(uint32_t seed, int x, int y);

}  // namespace skin
