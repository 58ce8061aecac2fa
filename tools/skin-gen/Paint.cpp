/*
 * Paints shapes, text and pictograms into a cairo context that the caller owns. Path builders such
 * as RoundRect, Circle, SuitPath and StarPath only lay down the current path, and a later fill or
 * stroke uses it up. Measuring and drawing text both go through MakeLayout, so that a size found
 * by FitTextSize holds when DrawTextCentred paints with the same style. Source colour, line width
 * and fill rule can outlast a call, so a caller sets its own before painting.
 */
#include "tools/skin-gen/Paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace skin {

// Moves each channel in a straight line from a to b: 0.2 towards 0.6 at t = 0.25 gives 0.3. t
// isn't clamped, so a value outside 0 to 1 runs past the end colours.
Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Lighter(Rgb c, double t) {
  return Mix(c, {1, 1, 1}, t);
}
Rgb Darker(Rgb c, double t) {
  return Mix(c, {0, 0, 0}, t);
}

void SetRgb(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void FillAndOutline(cairo_t* cr, Ink fill, Ink line, double width) {
  SetRgb(cr, fill.colour, fill.alpha);
  // Keeps the path for the stroke below. The stroke goes second because it straddles the edge:
  // half its width lies over the fill and would be hidden by it in the other order.
  cairo_fill_preserve(cr);
  SetRgb(cr, line.colour, line.alpha);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Limits the radius to half the shorter side, so that opposite corners can't overlap: a 10 x 4
  // box asked for r = 3 gets 2. The outer max turns a negative radius into square corners.
  r = std::max(0.0, std::min(r, std::min(w, h) / 2));
  cairo_new_sub_path(cr);
  // The arcs run clockwise on screen from the top right corner, y growing downwards. cairo_arc
  // joins its start to the current point by a line, which is how the straight sides come about.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

void FillPathVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha) {
  double x0, x1, cy0, cy1;
  // The clip supplies the horizontal extent, so the band spans whatever width can be painted at
  // the moment. The rectangle is added to the current path, so a path left over from before would
  // be filled along with it.
  cairo_clip_extents(cr, &x0, &cy0, &x1, &cy1);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  FillPathVertical(cr, y0, y1, top, bottom, alpha);
}

namespace {

const char* FamilyOf(Face face) {
  switch (face) {
    case Face::Cjk:
      return "WenQuanYi Zen Hei";
    case Face::CjkSerif:
      return "AR PL UMing CN";
    case Face::Sans:
      return "DejaVu Sans";
    case Face::SansCondensed:
      return "DejaVu Sans";
    case Face::Serif:
      return "DejaVu Serif";
  }
  return "Sans";
}

// A layout in the style, hinted so that small text stays crisp.
PangoLayout* MakeLayout(cairo_t* cr, const std::string& utf8, const TextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  // A layout caches what it computed from its context, so it has to be told once the font options
  // there have changed.
  pango_layout_context_changed(layout);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, FamilyOf(style.face));
  // Absolute size means device units instead of points, in Pango's 1024ths: 12 pixels become
  // 12288.
  pango_font_description_set_absolute_size(desc, style.size * PANGO_SCALE);
  pango_font_description_set_weight(desc, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  if (style.face == Face::SansCondensed) pango_font_description_set_stretch(desc, PANGO_STRETCH_CONDENSED);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (style.spacing != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs,
                           pango_attr_letter_spacing_new(static_cast<int>(style.spacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, utf8.c_str(), -1);
  return layout;
}

}  // namespace

// Returns the box of the painted pixels, not the line box, so "a" comes out lower than "A".
// Outline and shadow aren't part of it; callers add the outline themselves.
TextSize MeasureText(cairo_t* cr, const std::string& utf8, const TextStyle& style) {
  PangoLayout* layout = MakeLayout(cr, utf8, style);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  g_object_unref(layout);
  return {static_cast<double>(ink.width), static_cast<double>(ink.height)};
}

void DrawTextCentred(cairo_t* cr, const std::string& utf8, double cx, double cy, const TextStyle& style,
                     double maxWidth) {
  if (utf8.empty()) return;
  PangoLayout* layout = MakeLayout(cr, utf8, style);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The outline reaches out by its width on both sides: ink 90 wide with an outline of 5 needs
  // 100, and a maxWidth of 50 then gives k = 0.5. The shadow isn't counted, and text that already
  // fits isn't enlarged.
  double needed = ink.width + 2 * style.outline;
  if (maxWidth > 0 && needed > maxWidth) {
    double k = maxWidth / needed;
    cairo_scale(cr, k, k);
  }
  // Whole-pixel placement of the ink box keeps stems on pixel edges.
  double x = std::round(-ink.x - ink.width / 2.0);
  // The ink starts at an offset of its own inside the layout, which is taken out here. With ink.y
  // = 3 and a height of 9 the exact -7.5 rounds to -8, so the ink runs from -5 to 4 around the
  // centre.
  double y = std::round(-ink.y - ink.height / 2.0);
  if (style.shadow > 0) {
    cairo_move_to(cr, x + style.shadow, y + style.shadow);
    pango_cairo_layout_path(cr, layout);
    cairo_set_source_rgba(cr, 0, 0, 0, style.shadowAlpha);
    if (style.outline > 0) {
      cairo_set_line_width(cr, style.outline * 2);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke_preserve(cr);
    }
    cairo_fill(cr);
  }
  // Painted before the glyphs: the stroke is twice the outline wide and centred on the glyph edge,
  // and the fill then covers its inner half, leaving just the outline outside.
  if (style.outline > 0) {
    cairo_move_to(cr, x, y);
    pango_cairo_layout_path(cr, layout);
    SetRgb(cr, style.outlineColour, style.fillAlpha);
    cairo_set_line_width(cr, style.outline * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, x, y);
  SetRgb(cr, style.fill, style.fillAlpha);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void DrawTextLeft(cairo_t* cr, const std::string& utf8, double x, double cy, const TextStyle& style) {
  TextSize size = MeasureText(cr, utf8, style);
  DrawTextCentred(cr, utf8, x + size.width / 2, cy, style);
}

double FitTextSize(cairo_t* cr, const std::string& utf8, TextStyle style, double w, double h, double limit) {
  style.size = 100;
  TextSize at100 = MeasureText(cr, utf8, style);
  // Text without ink, such as an empty string or blanks, would divide by zero below.
  if (at100.width <= 0 || at100.height <= 0) return std::min(limit, h);
  // Ink grows about in proportion to the size: 400 pixels wide at 100 and a box of 80 give 20. The
  // outline is taken off both sides first because it doesn't scale with the size.
  double size = std::min(
      {limit, 100 * (w - 2 * style.outline) / at100.width, 100 * (h - 2 * style.outline) / at100.height});
  // Hinting moves the ink by a pixel or so: step down until it really fits.
  for (int i = 0; i < 40 && size > 4; ++i) {
    style.size = size;
    TextSize got = MeasureText(cr, utf8, style);
    if (got.width + 2 * style.outline <= w && got.height + 2 * style.outline <= h) break;
    // Each failed trial takes off a quarter pixel, at most 40 times or 10 pixels in all, and no
    // trial is made at size 4 or below.
    size -= 0.25;
  }
  return size;
}

void SuitPath(cairo_t* cr, int suit, double cx, double cy, double size) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The shapes are written in units of the size, from -0.5 to 0.5 down the height: the heart's tip
  // at (0, 0.5) lands 10 pixels below cy for size 20.
  cairo_scale(cr, size, size);
  cairo_new_path(cr);
  switch (suit) {
    case 0:  // diamond
      cairo_move_to(cr, 0, -0.5);
      cairo_curve_to(cr, 0.12, -0.3, 0.26, -0.13, 0.39, 0);
      cairo_curve_to(cr, 0.26, 0.13, 0.12, 0.3, 0, 0.5);
      cairo_curve_to(cr, -0.12, 0.3, -0.26, 0.13, -0.39, 0);
      cairo_curve_to(cr, -0.26, -0.13, -0.12, -0.3, 0, -0.5);
      cairo_close_path(cr);
      break;
    case 1:  // club: three lobes and a flared stem
      cairo_new_sub_path(cr);
      Circle(cr, 0, -0.25, 0.225);
      cairo_new_sub_path(cr);
      Circle(cr, -0.255, 0.09, 0.225);
      cairo_new_sub_path(cr);
      Circle(cr, 0.255, 0.09, 0.225);
      cairo_new_sub_path(cr);
      // The stem runs clockwise like the lobes it overlaps, so the winding rule merges all four
      // into one shape.
      cairo_move_to(cr, -0.06, 0.0);
      cairo_line_to(cr, 0.06, 0.0);
      cairo_curve_to(cr, 0.06, 0.25, 0.1, 0.42, 0.2, 0.5);
      cairo_line_to(cr, -0.2, 0.5);
      cairo_curve_to(cr, -0.1, 0.42, -0.06, 0.25, -0.06, 0.0);
      cairo_close_path(cr);
      break;
    case 2:  // heart
      cairo_move_to(cr, 0, 0.5);
      cairo_curve_to(cr, -0.12, 0.33, -0.5, 0.12, -0.5, -0.16);
      cairo_curve_to(cr, -0.5, -0.4, -0.33, -0.5, -0.2, -0.5);
      cairo_curve_to(cr, -0.09, -0.5, -0.02, -0.43, 0, -0.32);
      cairo_curve_to(cr, 0.02, -0.43, 0.09, -0.5, 0.2, -0.5);
      cairo_curve_to(cr, 0.33, -0.5, 0.5, -0.4, 0.5, -0.16);
      cairo_curve_to(cr, 0.5, 0.12, 0.12, 0.33, 0, 0.5);
      cairo_close_path(cr);
      break;
    default:  // spade: an upturned heart on a flared stem
      cairo_move_to(cr, 0, -0.5);
      cairo_curve_to(cr, 0.12, -0.33, 0.48, -0.16, 0.48, 0.1);
      cairo_curve_to(cr, 0.48, 0.3, 0.33, 0.38, 0.2, 0.36);
      cairo_curve_to(cr, 0.12, 0.35, 0.07, 0.3, 0.05, 0.24);
      cairo_curve_to(cr, 0.06, 0.36, 0.1, 0.44, 0.2, 0.5);
      cairo_line_to(cr, -0.2, 0.5);
      cairo_curve_to(cr, -0.1, 0.44, -0.06, 0.36, -0.05, 0.24);
      cairo_curve_to(cr, -0.07, 0.3, -0.12, 0.35, -0.2, 0.36);
      cairo_curve_to(cr, -0.33, 0.38, -0.48, 0.3, -0.48, 0.1);
      cairo_curve_to(cr, -0.48, -0.16, -0.12, -0.33, 0, -0.5);
      cairo_close_path(cr);
      break;
  }
  // Undoes only the transform: cairo stores path points already transformed, so the shape keeps
  // its place and a later stroke has an unscaled line width.
  cairo_restore(cr);
}

void DrawSuit(cairo_t* cr, int suit, double cx, double cy, double size, Rgb colour) {
  SuitPath(cr, suit, cx, cy, size);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  SetRgb(cr, colour);
  cairo_fill(cr);
}

void StarPath(cairo_t* cr, double cx, double cy, double outer, double inner, double rotation) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < 10; ++i) {
    // Angle 0 points right in cairo, so a quarter turn is taken off to put the first tip at the
    // top. Ten steps of 36 degrees go round, even ones on the outer radius and odd ones on the
    // inner. rotation is in radians.
    double a = rotation - M_PI / 2 + i * M_PI / 5;
    double r = i % 2 ? inner : outer;
    double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

double Noise(uint32_t seed, int x, int y) {
  uint32_t h =
      seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  // A multiplication carries changes only to higher bits; the shifts bring them back down, so that
  // the low bits used at the end depend on the whole word.
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // Keeps 24 bits and divides by 2 to the 24th: the largest result is 16777215 / 16777216, just
  // under 1.
  return (h & 0xFFFFFF) / 16777216.0;
}

// Sets up pen and colour, then lets one branch paint around the box's centre, largely in fractions
// of s, the shorter side. No branch clears the path first, so the context should come without a
// pending one.
bool DrawIcon(cairo_t* cr, const std::string& name, double x, double y, double w, double h, Rgb colour) {
  cairo_save(cr);
  double s = std::min(w, h);
  double cx = x + w / 2, cy = y + h / 2;
  double lw = std::max(1.2, s / 9);
  cairo_set_line_width(cr, lw);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetRgb(cr, colour);
  bool known = true;
  auto tri = [&](double ax, double ay, double bx, double by, double qx, double qy) {
    cairo_move_to(cr, ax, ay);
    cairo_line_to(cr, bx, by);
    cairo_line_to(cr, qx, qy);
    cairo_close_path(cr);
    cairo_fill(cr);
  };
  double k = s * 0.28;
  if (name == "close") {
    cairo_move_to(cr, cx - k, cy - k);
    cairo_line_to(cr, cx + k, cy + k);
    cairo_move_to(cr, cx + k, cy - k);
    cairo_line_to(cr, cx - k, cy + k);
    cairo_set_line_width(cr, std::max(1.6, s / 7));
    cairo_stroke(cr);
  } else if (name == "max") {
    // The half pixel puts the one-pixel stroke in the middle of a pixel row instead of across two.
    // The stroked frame is thus one pixel larger than its path, which the + 1 of the title bar
    // below makes up for.
    cairo_rectangle(cr, std::round(cx - k) + 0.5, std::round(cy - k) + 0.5, std::round(2 * k),
                    std::round(2 * k));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_rectangle(cr, std::round(cx - k), std::round(cy - k), std::round(2 * k) + 1, 2);
    cairo_fill(cr);
  } else if (name == "restore") {
    double a = std::round(k * 1.5);
    double x0 = std::round(cx - k), y0 = std::round(cy - k);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, x0 + 3.5, y0 + 0.5, a, a);
    cairo_stroke(cr);
    cairo_rectangle(cr, x0 + 0.5, y0 + 3.5, a, a);
    SetRgb(cr, Darker(colour, 0.75));
    cairo_fill_preserve(cr);
    SetRgb(cr, colour);
    cairo_stroke(cr);
  } else if (name == "min") {
    cairo_rectangle(cr, std::round(cx - k), std::round(cy + k * 0.6), std::round(2 * k), 2);
    cairo_fill(cr);
  } else if (name == "up" || name == "down" || name == "left" || name == "right" || name == "drop") {
    double a = s * 0.24;
    if (name == "up") tri(cx - a, cy + a * 0.55, cx + a, cy + a * 0.55, cx, cy - a * 0.65);
    if (name == "down" || name == "drop")
      tri(cx - a, cy - a * 0.55, cx + a, cy - a * 0.55, cx, cy + a * 0.65);
    if (name == "left") tri(cx + a * 0.55, cy - a, cx + a * 0.55, cy + a, cx - a * 0.65, cy);
    if (name == "right") tri(cx - a * 0.55, cy - a, cx - a * 0.55, cy + a, cx + a * 0.65, cy);
  } else if (name == "play") {
    tri(cx - s * 0.16, cy - s * 0.24, cx - s * 0.16, cy + s * 0.24, cx + s * 0.24, cy);
  } else if (name == "pause") {
    cairo_rectangle(cr, cx - s * 0.2, cy - s * 0.22, s * 0.13, s * 0.44);
    cairo_rectangle(cr, cx + s * 0.07, cy - s * 0.22, s * 0.13, s * 0.44);
    cairo_fill(cr);
  } else if (name == "stop") {
    cairo_rectangle(cr, cx - s * 0.19, cy - s * 0.19, s * 0.38, s * 0.38);
    cairo_fill(cr);
  } else if (name == "prev" || name == "next") {
    // d mirrors the triangle for "prev". The bar needs its left edge spelled out for both, since a
    // rectangle grows to the right: 0.08 to 0.16 becomes -0.16 to -0.08.
    double d = name == "next" ? 1 : -1;
    tri(cx - d * s * 0.22, cy - s * 0.2, cx - d * s * 0.22, cy + s * 0.2, cx + d * s * 0.06, cy);
    cairo_rectangle(cr, d > 0 ? cx + s * 0.08 : cx - s * 0.16, cy - s * 0.2, s * 0.08, s * 0.4);
    cairo_fill(cr);
  } else if (name == "folder") {
    double x0 = cx - s * 0.27, y0 = cy - s * 0.18, fw = s * 0.54, fh = s * 0.38;
    cairo_move_to(cr, x0, y0 - s * 0.04);
    cairo_line_to(cr, x0 + fw * 0.4, y0 - s * 0.04);
    cairo_line_to(cr, x0 + fw * 0.5, y0 + s * 0.03);
    cairo_line_to(cr, x0 + fw, y0 + s * 0.03);
    cairo_line_to(cr, x0 + fw, y0 + fh);
    cairo_line_to(cr, x0, y0 + fh);
    cairo_close_path(cr);
    cairo_fill(cr);
  } else if (name == "smile") {
    double r = s * 0.36;
    Circle(cr, cx, cy, r);
    FillAndOutline(cr, Hex(0xffd447), Hex(0x8a5a00), 1.0);
    // The eyes and the mouth take the outline colour that FillAndOutline left as the source.
    Circle(cr, cx - r * 0.38, cy - r * 0.25, r * 0.13);
    Circle(cr, cx + r * 0.38, cy - r * 0.25, r * 0.13);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy + r * 0.05, r * 0.55, 0.2 * M_PI, 0.8 * M_PI);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  } else if (name == "broom") {  // an eraser sweeping lines away
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, -0.6);
    RoundRect(cr, -s * 0.3, -s * 0.14, s * 0.44, s * 0.28, s * 0.05);
    SetRgb(cr, Hex(0xf08aa0));
    cairo_fill(cr);
    RoundRect(cr, s * 0.1, -s * 0.14, s * 0.2, s * 0.28, s * 0.05);
    SetRgb(cr, colour);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_move_to(cr, x + w * 0.18, cy + s * 0.36);
    cairo_line_to(cr, x + w * 0.5, cy + s * 0.36);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  } else if (name == "camera") {
    RoundRect(cr, cx - s * 0.36, cy - s * 0.2, s * 0.72, s * 0.46, s * 0.07);
    cairo_rectangle(cr, cx - s * 0.12, cy - s * 0.3, s * 0.24, s * 0.12);
    cairo_fill(cr);
    Circle(cr, cx, cy + s * 0.03, s * 0.14);
    SetRgb(cr, Hex(0x9fd3f2));
    cairo_fill(cr);
  } else if (name == "flag") {
    cairo_move_to(cr, cx - s * 0.26, cy + s * 0.38);
    cairo_line_to(cr, cx - s * 0.26, cy - s * 0.36);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - s * 0.22, cy - s * 0.36);
    cairo_curve_to(cr, cx, cy - s * 0.46, cx + s * 0.1, cy - s * 0.24, cx + s * 0.34, cy - s * 0.32);
    cairo_line_to(cr, cx + s * 0.34, cy + s * 0.02);
    cairo_curve_to(cr, cx + s * 0.1, cy + s * 0.1, cx, cy - s * 0.1, cx - s * 0.22, cy);
    cairo_close_path(cr);
    SetRgb(cr, Hex(0xe0483d));
    cairo_fill(cr);
  } else if (name == "safe") {
    RoundRect(cr, cx - s * 0.36, cy - s * 0.34, s * 0.72, s * 0.66, s * 0.08);
    cairo_fill(cr);
    Circle(cr, cx, cy - s * 0.01, s * 0.17);
    SetRgb(cr, Hex(0xf4d27a));
    cairo_fill(cr);
    Circle(cr, cx, cy - s * 0.01, s * 0.06);
    SetRgb(cr, colour);
    cairo_fill(cr);
    cairo_rectangle(cr, cx - s * 0.3, cy + s * 0.32, s * 0.12, s * 0.06);
    cairo_rectangle(cr, cx + s * 0.18, cy + s * 0.32, s * 0.12, s * 0.06);
    cairo_fill(cr);
  } else if (name == "coins") {
    for (int i = 0; i < 3; ++i) {
      double yy = cy + s * 0.22 - i * s * 0.17;
      cairo_save(cr);
      cairo_translate(cr, cx, yy);
      cairo_scale(cr, 1, 0.45);
      Circle(cr, 0, 0, s * 0.34);
      // The squashing ends before the outline is stroked, or its one pixel would be thinner at top
      // and bottom than at the sides.
      cairo_restore(cr);
      FillAndOutline(cr, Hex(0xd9dee6), Hex(0x6a7380), 1.0);
    }
  } else if (name == "eye") {
    cairo_move_to(cr, cx - s * 0.42, cy);
    cairo_curve_to(cr, cx - s * 0.2, cy - s * 0.32, cx + s * 0.2, cy - s * 0.32, cx + s * 0.42, cy);
    cairo_curve_to(cr, cx + s * 0.2, cy + s * 0.32, cx - s * 0.2, cy + s * 0.32, cx - s * 0.42, cy);
    cairo_close_path(cr);
    FillAndOutline(cr, Hex(0xffffff), colour, 1.4);
    // The pupil is filled with `colour`, which the outline left set.
    Circle(cr, cx, cy, s * 0.14);
    cairo_fill(cr);
  } else if (name == "key") {
    SetRgb(cr, Hex(0xe8b93c));
    Circle(cr, cx - s * 0.18, cy - s * 0.12, s * 0.2);
    cairo_fill(cr);
    Circle(cr, cx - s * 0.18, cy - s * 0.12, s * 0.08);
    SetRgb(cr, Hex(0x6d4d0c));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, cx - s * 0.04, cy + s * 0.02);
    cairo_rotate(cr, M_PI / 4);
    SetRgb(cr, Hex(0xe8b93c));
    cairo_rectangle(cr, 0, -s * 0.05, s * 0.46, s * 0.1);
    cairo_rectangle(cr, s * 0.26, 0, s * 0.07, s * 0.14);
    cairo_rectangle(cr, s * 0.38, 0, s * 0.07, s * 0.12);
    cairo_fill(cr);
    cairo_restore(cr);
  } else if (name == "crown") {
    cairo_move_to(cr, cx - s * 0.4, cy + s * 0.28);
    cairo_line_to(cr, cx - s * 0.42, cy - s * 0.2);
    cairo_line_to(cr, cx - s * 0.18, cy + s * 0.02);
    cairo_line_to(cr, cx, cy - s * 0.34);
    cairo_line_to(cr, cx + s * 0.18, cy + s * 0.02);
    cairo_line_to(cr, cx + s * 0.42, cy - s * 0.2);
    cairo_line_to(cr, cx + s * 0.4, cy + s * 0.28);
    cairo_close_path(cr);
    cairo_fill(cr);
  } else if (name == "robot") {
    RoundRect(cr, cx - s * 0.3, cy - s * 0.22, s * 0.6, s * 0.46, s * 0.1);
    cairo_fill(cr);
    cairo_move_to(cr, cx, cy - s * 0.22);
    cairo_line_to(cr, cx, cy - s * 0.36);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    Circle(cr, cx, cy - s * 0.38, s * 0.05);
    cairo_fill(cr);
    SetRgb(cr, Hex(0x9ff0ff));
    Circle(cr, cx - s * 0.13, cy - s * 0.03, s * 0.07);
    Circle(cr, cx + s * 0.13, cy - s * 0.03, s * 0.07);
    cairo_fill(cr);
    cairo_rectangle(cr, cx - s * 0.12, cy + s * 0.11, s * 0.24, s * 0.05);
    cairo_fill(cr);
  } else {
    known = false;
  }
  cairo_restore(cr);
  return known;
}

}  // namespace skin
