// Recipes of faces: the emoticons (a round face whose eyes, mouth, props and
// motion come from the inventory's arguments) and the character portraits.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "tools/skin-gen/Paint.h"
#include "tools/skin-gen/Recipes.h"

namespace skin {

namespace {

// Outline colour shared by the eyes, mouths, hands and finger props, so those parts of an emoticon
// keep one line colour. The rim of the face itself uses a lighter brown set in Emoticon.
constexpr Rgb kLine = Hex(0x6b3a00);

// Draws both eyes about (cx, cy), the centre of the face, with every measure a fraction of the
// face radius r. A kind that matches no branch ends as plain dots. The round line cap, line width
// and source colour stay set on return, so whatever is drawn next must set its own.
void Eyes(cairo_t* cr, const std::string& kind, double cx, double cy, double r, bool blink) {
  double ex = r * 0.36, ey = cy - r * 0.18, er = r * 0.12;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The floor of 1.2 takes over below r = 12, where a tenth of the radius would make the strokes
  // too thin to read at emoticon size.
  cairo_set_line_width(cr, std::max(1.2, r * 0.1));
  SetRgb(cr, kLine);
  auto arcs = [&](double dir) {  // closed eyes: arcs up (happy) or down (sad)
    for (int s = -1; s <= 1; s += 2) {
      // cairo_arc joins its start to the current point with a line; the new sub-path keeps the
      // second eye from being tied to the first.
      cairo_new_sub_path(cr);
      if (dir > 0)
        cairo_arc(cr, cx + s * ex, ey + er * 0.6, er * 1.4, 1.15 * M_PI, 1.85 * M_PI);
      else
        cairo_arc_negative(cr, cx + s * ex, ey - er * 0.6, er * 1.4, 0.85 * M_PI, 0.15 * M_PI);
    }
    cairo_stroke(cr);
  };
  // Only kinds with open eyes have a blink, drawn as two level strokes. Closed, winking, star,
  // spiral and shaded eyes fall through and look the same on the blink frame as on the others.
  if (blink && (kind == "dot" || kind == "wide" || kind == "sad" || kind == "angry")) {
    for (int s = -1; s <= 1; s += 2) {
      cairo_move_to(cr, cx + s * ex - er, ey);
      cairo_line_to(cr, cx + s * ex + er, ey);
    }
    cairo_stroke(cr);
    return;
  }
  if (kind == "closed") {
    arcs(1);
  } else if (kind == "sad") {
    arcs(-1);
  } else if (kind == "wink") {
    Circle(cr, cx - ex, ey, er);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + ex, ey + er * 0.6, er * 1.4, 1.15 * M_PI, 1.85 * M_PI);
    cairo_stroke(cr);
  } else if (kind == "wide") {
    for (int s = -1; s <= 1; s += 2) {
      Circle(cr, cx + s * ex, ey, er * 1.7);
      FillAndOutline(cr, Hex(0xffffff), kLine, 1);
      // The pupil sets no colour of its own and takes the source that is current after
      // FillAndOutline, so a change of colour there shows up here too.
      Circle(cr, cx + s * ex, ey, er * 0.8);
      cairo_fill(cr);
    }
  } else if (kind == "angry") {
    for (int s = -1; s <= 1; s += 2) {
      Circle(cr, cx + s * ex, ey + er * 0.3, er);
      cairo_fill(cr);
      // The brow falls towards the nose: its outer end is 1.8 er above the eye line and its inner
      // end 0.7 er. Multiplying the x offsets by s mirrors it for the other eye.
      cairo_move_to(cr, cx + s * (ex + er * 1.6), ey - er * 1.8);
      cairo_line_to(cr, cx + s * (ex - er * 1.2), ey - er * 0.7);
      cairo_stroke(cr);
    }
  } else if (kind == "star") {
    for (int s = -1; s <= 1; s += 2) {
      StarPath(cr, cx + s * ex, ey, er * 2, er * 0.9);
      SetRgb(cr, Hex(0xff5a3c));
      cairo_fill(cr);
    }
  } else if (kind == "spiral") {
    for (int s = -1; s <= 1; s += 2) {
      cairo_new_sub_path(cr);
      for (int i = 0; i <= 24; ++i) {
        // The radius grows with the angle: at i = 24 the line has turned 13.2 radians, a little
        // over two turns, and is about 1.73 er from the centre. s moves only the centre, so both
        // spirals turn the same way.
        double a = i * 0.55, rr = er * 0.12 * i * 0.6;
        double x = cx + s * ex + std::cos(a) * rr, y = ey + std::sin(a) * rr;
        if (i == 0)
          cairo_move_to(cr, x, y);
        else
          cairo_line_to(cr, x, y);
      }
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  } else if (kind == "shades") {
    SetRgb(cr, Hex(0x1a1a1a));
    RoundRect(cr, cx - ex - er * 2.2, ey - er * 1.5, er * 4.4, er * 3, er);
    RoundRect(cr, cx + ex - er * 2.2, ey - er * 1.5, er * 4.4, er * 3, er);
    cairo_fill(cr);
    // The bridge runs between the inner edges of the lenses. With r = 10, ex is 3.6 and er 1.2, so
    // the left lens ends 0.96 left of the centre and the right one starts 0.96 right of it.
    cairo_move_to(cr, cx - ex + er * 2.2, ey - er * 0.5);
    cairo_line_to(cr, cx + ex - er * 2.2, ey - er * 0.5);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  } else {  // dot
    Circle(cr, cx - ex, ey, er);
    Circle(cr, cx + ex, ey, er);
    cairo_fill(cr);
  }
}

// Draws the mouth below the centre of the face. `open` runs from 0 to 1 and moves only grin, wail
// and o; the other kinds stay still through the animation. An unknown kind gives the smile.
void Mouth(cairo_t* cr, const std::string& kind, double cx, double cy, double r, double open) {
  double my = cy + r * 0.3, mw = r * 0.45;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(1.2, r * 0.09));
  SetRgb(cr, kLine);
  // Drops any path left over, because the small and smile branches start with cairo_arc, which
  // would otherwise draw a line from the old current point.
  cairo_new_path(cr);
  if (kind == "grin" || kind == "wail") {
    bool wail = kind == "wail";
    // Both controls of the lower curve lie `depth` below the corners, so the curve itself sags
    // three quarters of that. With r = 10 and open = 1, depth is 3.8 and the mouth hangs 2.85
    // down. A wail differs by arching its upper edge as well.
    double top = wail ? my + r * 0.02 : my - r * 0.06, depth = r * (0.3 + 0.08 * open);
    cairo_move_to(cr, cx - mw, top);
    if (wail)
      cairo_curve_to(cr, cx - mw * 0.5, top - depth * 0.6, cx + mw * 0.5, top - depth * 0.6, cx + mw, top);
    else
      cairo_line_to(cr, cx + mw, top);
    cairo_curve_to(cr, cx + mw, top + depth, cx - mw, top + depth, cx - mw, top);
    cairo_close_path(cr);
    SetRgb(cr, Hex(0x8c2a12));
    cairo_fill_preserve(cr);
    SetRgb(cr, kLine);
    cairo_stroke(cr);
  } else if (kind == "o") {
    // The scale turns the circle into an upright oval, 1.2 to 1.4 times as tall as wide. Cairo
    // keeps the path as it was transformed when added, so the matrix can be restored before the
    // fill.
    cairo_save(cr);
    cairo_translate(cr, cx, my + r * 0.05);
    cairo_scale(cr, 1, 1.2 + open * 0.2);
    Circle(cr, 0, 0, r * 0.13);
    cairo_restore(cr);
    SetRgb(cr, Hex(0x8c2a12));
    cairo_fill(cr);
  } else if (kind == "frown") {
    cairo_move_to(cr, cx - mw * 0.8, my + r * 0.14);
    cairo_curve_to(cr, cx - mw * 0.3, my - r * 0.06, cx + mw * 0.3, my - r * 0.06, cx + mw * 0.8,
                   my + r * 0.14);
    cairo_stroke(cr);
  } else if (kind == "flat") {
    cairo_move_to(cr, cx - mw * 0.6, my + r * 0.05);
    cairo_line_to(cr, cx + mw * 0.6, my + r * 0.02);
    cairo_stroke(cr);
  } else if (kind == "wavy") {
    // Four segments of 0.4 mw lead from -0.8 mw to +0.8 mw, so the zigzag ends as far right as it
    // began left. Odd points go up, even ones down.
    cairo_move_to(cr, cx - mw * 0.8, my + r * 0.05);
    for (int i = 1; i <= 4; ++i)
      cairo_line_to(cr, cx - mw * 0.8 + i * mw * 0.4, my + r * 0.05 + (i % 2 ? -r * 0.07 : r * 0.03));
    cairo_stroke(cr);
  } else if (kind == "small") {
    cairo_arc(cr, cx, my - r * 0.05, mw * 0.35, 0.2 * M_PI, 0.8 * M_PI);
    cairo_stroke(cr);
  } else if (kind == "smirk") {
    cairo_move_to(cr, cx - mw * 0.6, my + r * 0.06);
    cairo_curve_to(cr, cx - mw * 0.1, my + r * 0.12, cx + mw * 0.4, my + r * 0.05, cx + mw * 0.8,
                   my - r * 0.1);
    cairo_stroke(cr);
  } else {  // smile
    cairo_arc(cr, cx, my - r * 0.25, mw, 0.18 * M_PI, 0.82 * M_PI);
    cairo_stroke(cr);
  }
}

void Hand(cairo_t* cr, double x, double y, double s) {
  Circle(cr, x, y, s);
  FillAndOutline(cr, Hex(0xffd15c), kLine, 1);
}

// Props in front of the face; `t` runs from 0 to 1 over the animation.
void Extra(cairo_t* cr, const std::string& kind, double cx, double cy, double r, double t, double w,
           double h) {
  // One full sine over the loop, zero at t = 0, so a still picture shows each prop at rest and the
  // last frame leads back into the first. Where a prop uses std::abs(wave) it moves twice in each
  // loop.
  double wave = std::sin(t * 2 * M_PI);
  // Props sized by pr are placed from the right edge w of the picture, while those sized by r sit
  // on or near the face. An empty or unknown kind matches no branch and draws nothing.
  double pr = r * 1.3;  // props at the side are drawn larger than the face's own marks
  if (kind == "blush") {
    for (int s = -1; s <= 1; s += 2) {
      cairo_save(cr);
      cairo_translate(cr, cx + s * r * 0.55, cy + r * 0.12);
      cairo_scale(cr, 1, 0.6);
      Circle(cr, 0, 0, r * 0.15);
      cairo_restore(cr);
      // The opacity pulses between 0.25 and 0.65.
      SetRgb(cr, Hex(0xff6f6f), 0.45 + 0.2 * wave);
      cairo_fill(cr);
    }
  } else if (kind == "tears") {
    for (int s = -1; s <= 1; s += 2) {
      // Each tear slides 0.7 r down during the loop and then starts again under the eye, unlike
      // the swaying props, which come back the way they went.
      double y = cy - r * 0.02 + std::fmod(t, 1.0) * r * 0.7;
      cairo_move_to(cr, cx + s * r * 0.4, y - r * 0.12);
      cairo_curve_to(cr, cx + s * r * 0.3, y, cx + s * r * 0.32, y + r * 0.12, cx + s * r * 0.4,
                     y + r * 0.12);
      cairo_curve_to(cr, cx + s * r * 0.48, y + r * 0.12, cx + s * r * 0.5, y, cx + s * r * 0.4,
                     y - r * 0.12);
      SetRgb(cr, Hex(0x4fb3ff));
      cairo_fill(cr);
    }
  } else if (kind == "sweat") {
    double y = cy - r * 0.55 + t * r * 0.3;
    cairo_move_to(cr, cx + r * 0.62, y - r * 0.16);
    cairo_curve_to(cr, cx + r * 0.5, y, cx + r * 0.54, y + r * 0.14, cx + r * 0.62, y + r * 0.14);
    cairo_curve_to(cr, cx + r * 0.7, y + r * 0.14, cx + r * 0.74, y, cx + r * 0.62, y - r * 0.16);
    SetRgb(cr, Hex(0x7fc8ff));
    cairo_fill(cr);
  } else if (kind == "question") {
    TextStyle q;
    q.face = Face::Sans;
    q.bold = true;
    q.size = pr * 0.9;
    q.fill = Hex(0x2a6fd6);
    q.outline = 1;
    q.outlineColour = Hex(0xffffff);
    DrawTextCentred(cr, "?", w - pr * 0.35, pr * 0.45 + wave * 1.5, q);
  } else if (kind == "sparkle") {
    // The first radius swings between 0.7 and 1.3 times 0.22 pr, which keeps it above the second
    // radius of 0.08 pr.
    StarPath(cr, w - pr * 0.3, pr * 0.35, pr * 0.22 * (1 + 0.3 * wave), pr * 0.08, t * M_PI);
    FillAndOutline(cr, Hex(0xffffff), Hex(0xffb300), 0.8);
  } else if (kind == "zzz") {
    TextStyle z;
    z.face = Face::Sans;
    z.bold = true;
    z.fill = Hex(0x2a6fd6);
    for (int i = 0; i < 3; ++i) {
      // The three letters run the same path a third of a loop apart. At t = 0 they have k = 0, 1/3
      // and 2/3; as k grows a letter rises, gets larger and fades from full opacity to 0.4, then
      // starts again at the bottom.
      double k = std::fmod(t + i / 3.0, 1.0);
      z.size = pr * (0.25 + 0.25 * k);
      z.fillAlpha = 1 - k * 0.6;
      DrawTextCentred(cr, "z", w - pr * 0.5 + k * pr * 0.2, pr * 0.8 - k * pr * 0.6, z);
    }
  } else if (kind == "wave") {
    Hand(cr, w - pr * 0.28 + wave * 1.5, cy - pr * 0.05 - std::abs(wave) * 1.5, pr * 0.22);
  } else if (kind == "clap") {
    // The hand centres swing between 0.27 r and 0.39 r from the middle and come closest twice in
    // each loop.
    double gap = r * (0.12 + 0.12 * std::abs(wave));
    Hand(cr, cx - gap - r * 0.15, cy + r * 0.72, r * 0.2);
    Hand(cr, cx + gap + r * 0.15, cy + r * 0.72, r * 0.2);
  } else if (kind == "fist") {
    Hand(cr, w - pr * 0.3, cy + pr * 0.4 - std::abs(wave) * 2, pr * 0.24);
  } else if (kind == "v" || kind == "thumb") {
    double x = w - pr * 0.32, y = cy + pr * 0.45 - std::abs(wave) * 1.5;
    Hand(cr, x, y, pr * 0.2);
    // The fingers go over the hand already drawn, and their lower ends lie inside its circle, so
    // they look joined to it. Colour and line width are set again because Hand leaves its own
    // behind.
    SetRgb(cr, Hex(0xffd15c));
    if (kind == "v") {
      RoundRect(cr, x - r * 0.16, y - r * 0.55, r * 0.1, r * 0.45, r * 0.05);
      RoundRect(cr, x + r * 0.04, y - r * 0.55, r * 0.1, r * 0.45, r * 0.05);
    } else {
      RoundRect(cr, x - r * 0.06, y - r * 0.52, r * 0.13, r * 0.4, r * 0.06);
    }
    cairo_fill_preserve(cr);
    SetRgb(cr, kLine);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  } else if (kind == "cards") {
    for (int i = 0; i < 3; ++i) {
      cairo_save(cr);
      // The origin moves to the bottom middle of the picture, which makes the rotation fan the
      // cards out from one point: about -0.35, 0 and 0.35 radians, opening and closing slightly
      // with the wave. Later cards cover earlier ones, so the order of i decides the overlap.
      cairo_translate(cr, cx, h - 1);
      cairo_rotate(cr, (i - 1) * (0.35 + 0.05 * wave));
      RoundRect(cr, -r * 0.2, -r * 0.72, r * 0.4, r * 0.56, r * 0.05);
      FillAndOutline(cr, Hex(0xffffff), Hex(0x555555), 0.7);
      DrawSuit(cr, i == 1 ? 2 : 3, 0, -r * 0.44, r * 0.22, i == 1 ? Hex(0xd0262c) : Hex(0x111111));
      cairo_restore(cr);
    }
  } else if (kind == "purse") {
    double x = w - pr * 0.4, y = h - pr * 0.35;
    RoundRect(cr, x - pr * 0.3, y - pr * 0.22, pr * 0.6, pr * 0.44, pr * 0.12);
    SetRgb(cr, Hex(0x9a6a3a));
    cairo_fill(cr);
    cairo_move_to(cr, x - pr * 0.1, y - pr * 0.2);
    // Only the lower end of the string moves, one pixel to each side, so it swings from the purse.
    cairo_line_to(cr, x - pr * 0.1 + wave, y + pr * 0.5);
    SetRgb(cr, Hex(0x7a7a7a), 0.7);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  } else if (kind == "ingot") {
    double x = cx, y = h - r * 0.25;
    cairo_move_to(cr, x - r * 0.5, y - r * 0.2);
    cairo_curve_to(cr, x - r * 0.3, y + r * 0.15, x + r * 0.3, y + r * 0.15, x + r * 0.5, y - r * 0.2);
    cairo_curve_to(cr, x + r * 0.2, y - r * 0.05, x - r * 0.2, y - r * 0.05, x - r * 0.5, y - r * 0.2);
    cairo_close_path(cr);
    FillAndOutline(cr, Hex(0xffc21a), Hex(0x8a5a00), 0.8);
    // The glint's first radius runs from 0.06 r to 0.18 r and so stays above the second one, 0.05
    // r, even at its smallest.
    StarPath(cr, x + r * 0.25, y - r * 0.3, r * 0.12 * (1 + wave * 0.5), r * 0.05);
    SetRgb(cr, Hex(0xffffff));
    cairo_fill(cr);
  } else if (kind == "think") {
    for (int i = 0; i < 3; ++i) {
      // The bubbles climb towards the upper right corner and grow on the way, from a radius of
      // 0.06 pr to 0.14 pr.
      Circle(cr, w - pr * (0.6 - i * 0.16), pr * (0.65 - i * 0.18), pr * (0.06 + i * 0.04));
      FillAndOutline(cr, {Hex(0xffffff), 0.95}, Hex(0x7a8a99), 0.7);
    }
  } else if (kind == "hands") {
    // Both hands shift by the same amount, so the overlapping pair shakes as one.
    Hand(cr, cx - r * 0.12 + wave, cy + r * 0.75, r * 0.22);
    Hand(cr, cx + r * 0.12 + wave, cy + r * 0.75, r * 0.22);
  } else if (kind == "rose") {
    double x = w - pr * 0.35, y = h - pr * 0.55 + wave;
    // The stem comes first so that the bloom covers its top. Its foot stays at h - 1 while the
    // bloom rises and sinks with the wave.
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - pr * 0.15, h - 1);
    SetRgb(cr, Hex(0x2f8a3c));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    Circle(cr, x, y, pr * 0.2);
    SetRgb(cr, Hex(0xe0283c));
    cairo_fill(cr);
    cairo_arc(cr, x, y, pr * 0.1, 0, 1.5 * M_PI);
    SetRgb(cr, Hex(0x8a0a1c));
    cairo_set_line_width(cr, 0.7);
    cairo_stroke(cr);
  } else if (kind == "bomb") {
    double x = w - pr * 0.4, y = h - pr * 0.4;
    Circle(cr, x, y, pr * 0.3);
    SetRgb(cr, Hex(0x222428));
    cairo_fill(cr);
    StarPath(cr, x + pr * 0.25, y - pr * 0.38, pr * 0.14 * (1.2 + wave * 0.4), pr * 0.06, t * 3);
    SetRgb(cr, Hex(0xff9a1a));
    cairo_fill(cr);
  }
}

// Paints one frame from back to front: face, hat, eyes, mouth, prop. Each layer covers part of the
// ones before, so the order of the calls matters. Apart from the size and the frame count, the
// look comes from the arguments eyes, mouth, extra and tint.
void Emoticon(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  // Dividing by the number of frames, not by one less, keeps t below 1: eight frames give 0, 0.125
  // up to 0.875. The frame at t = 1 would repeat frame 0 and make the loop stall.
  double t = item.frames > 1 ? static_cast<double>(frame) / item.frames : 0;
  double bob = item.frames > 1 ? std::sin(t * 2 * M_PI) * h * 0.03 : 0;
  // A face with a prop at its side leaves the prop room on the right.
  const std::string extra = item.TextArg("extra");
  // These are the kinds that Extra places from the right edge. A new prop placed that way must be
  // added here as well, or the centred, larger face will lie under it.
  static const char* const kSideProps[] = {"wave",  "fist",     "v",       "thumb", "rose", "bomb",
                                           "purse", "question", "sparkle", "zzz",   "think"};
  bool side = std::find(std::begin(kSideProps), std::end(kSideProps), extra) != std::end(kSideProps);
  // In a 48 by 48 picture a plain face has r = 19.2 about x = 24. With a side prop it has r =
  // 17.28 about x = 20.16 and ends near x = 37, which frees roughly ten pixels on the right.
  double r = std::min(w, h) * (side ? 0.36 : 0.4), cx = side ? w * 0.42 : w / 2, cy = h / 2 + bob;
  std::string tint = item.TextArg("tint");
  Rgb light = Hex(0xffe979), dark = Hex(0xf2a900);
  if (tint == "red") light = Hex(0xff9a6a), dark = Hex(0xe04a2a);
  if (tint == "gold") light = Hex(0xfff0a0), dark = Hex(0xe8a000);
  Circle(cr, cx, cy, r);
  // The small starting circle sits up and to the left, which puts the highlight there and makes
  // the disc look like a ball.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r);
  cairo_pattern_add_color_stop_rgb(p, 0, light.r, light.g, light.b);
  cairo_pattern_add_color_stop_rgb(p, 1, dark.r, dark.g, dark.b);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  // The context holds its own reference to the pattern after cairo_set_source, so this one can be
  // given up here.
  cairo_pattern_destroy(p);
  SetRgb(cr, Hex(0xa86400));
  cairo_set_line_width(cr, std::max(1.0, r * 0.06));
  cairo_stroke(cr);
  if (extra == "ingot") {  // the god of wealth wears a hat
    // The hat reaches from 1.1 r to 0.65 r above the centre, clear of the eyes at 0.18 r, and is
    // drawn before them.
    RoundRect(cr, cx - r * 0.55, cy - r * 1.1, r * 1.1, r * 0.45, r * 0.15);
    SetRgb(cr, Hex(0xc8282d));
    cairo_fill(cr);
  }
  // The blink takes the last frame but one, frame 6 of 8. Two frames are too few: the same rule
  // would then pick frame 0 and close the eyes for half the loop.
  bool blink = item.frames > 2 && frame == item.frames - 2;
  Eyes(cr, item.TextArg("eyes", "dot"), cx, cy, r, blink);
  // The sine is moved into the range 0 to 1 that Mouth expects; a still picture gets 0.5, a
  // half-open mouth.
  Mouth(cr, item.TextArg("mouth", "smile"), cx, cy, r, 0.5 + 0.5 * std::sin(t * 2 * M_PI));
  Extra(cr, extra, cx, cy, r, t, w, h);
}

// ---- portraits

struct Look {
  // Selects the skirt and bare legs of the tall figure, the long hair and the cheeks. The table in
  // LookOf fills the members by position, so their order here must match its rows.
  bool woman;
  Rgb hair, shirt, backTop, backBottom, skin;
};

// Characters beyond the table wrap round, so 9 looks like 1. The number must not be negative,
// because % keeps the sign and the index would fall before the table.
Look LookOf(int character) {
  static const Look looks[8] = {
      {false, Hex(0x9aa39f), Hex(0x7d8883), Hex(0xdfe6e2), Hex(0xb9c4be), Hex(0xc9d0cc)},  // the stand-in
      {false, Hex(0x2b2018), Hex(0x2f6fb3), Hex(0xd9ecf7), Hex(0x9cc6e4), Hex(0xf4cfa8)},
      {true, Hex(0x3a2416), Hex(0xd0476a), Hex(0xfbe2ea), Hex(0xeeb0c2), Hex(0xf7d6b8)},
      {false, Hex(0x151515), Hex(0x2e8b57), Hex(0xdff2e4), Hex(0xa5d6b3), Hex(0xe8be96)},
      {true, Hex(0x6b3a1c), Hex(0x7b4fb3), Hex(0xece2f8), Hex(0xc5b0e6), Hex(0xf6d3b0)},
      {false, Hex(0x5a3a20), Hex(0xc8812a), Hex(0xfbeed4), Hex(0xf0cf8f), Hex(0xeec39c)},
      {true, Hex(0x101010), Hex(0x2a8f9a), Hex(0xdcf3f4), Hex(0x9fd7dc), Hex(0xf8dcc4)},
      {false, Hex(0x8a8a8a), Hex(0x8a2a2a), Hex(0xf4e0dc), Hex(0xdcaaa2), Hex(0xefc6a0)},
  };
  return looks[character % 8];
}

// Paints from back to front: backdrop, neck, body, long hair, head, then the front hair and
// features. The frame number is ignored, and all sizes follow from the head radius and the
// picture's width and height.
void Portrait(cairo_t* cr, const SkinItem& item, int, int character) {
  double w = item.width, h = item.height;
  Look look = LookOf(character);
  // A picture of 100 by 150 still gets the bust; only above that ratio is there room for a
  // standing figure.
  bool tall = h > w * 1.5;
  cairo_rectangle(cr, 0, 0, w, h);
  FillPathVertical(cr, 0, h, look.backTop, look.backBottom);
  double hr = tall ? w * 0.2 : w * 0.24;  // head radius
  double hx = w / 2, hy = tall ? h * 0.2 : h * 0.42;
  // Neck, then the body: a bust for the small sizes, a standing figure for
  // the tall one.
  double sy = hy + hr * 1.15;
  // The neck ends 0.15 hr below the shoulder line sy, so the shirt drawn next overlaps it and no
  // gap can show.
  cairo_rectangle(cr, hx - hr * 0.32, hy + hr * 0.7, hr * 0.64, sy - hy - hr * 0.55);
  SetRgb(cr, Darker(look.skin, 0.08));
  cairo_fill(cr);
  if (!tall) {
    // The bust runs two pixels past the bottom edge, so its closing line falls outside the
    // picture.
    double bodyW = w * 1.0, bodyBottom = h + 2;
    cairo_move_to(cr, hx - bodyW / 2, bodyBottom);
    cairo_curve_to(cr, hx - bodyW / 2, sy + hr * 0.2, hx - hr * 1.3, sy, hx, sy);
    cairo_curve_to(cr, hx + hr * 1.3, sy, hx + bodyW / 2, sy + hr * 0.2, hx + bodyW / 2, bodyBottom);
    cairo_close_path(cr);
    FillPathVertical(cr, sy, bodyBottom, Lighter(look.shirt, 0.15), Darker(look.shirt, 0.25));
  } else {
    const double sw = w * 0.33;  // half the shoulders' width
    const double waist = h * 0.64, ww = w * 0.22;
    Rgb trousers = look.woman ? Darker(look.shirt, 0.35) : Hex(0x2b3140);
    // Legs, or a skirt over them, and shoes.
    if (look.woman) {
      for (int s = -1; s <= 1; s += 2) {
        // The legs start at 0.8 h and the skirt ends at 0.82 h, so the skirt, drawn afterwards,
        // hides their tops.
        cairo_rectangle(cr, hx + s * w * 0.09 - w * 0.045, h * 0.8, w * 0.09, h * 0.15);
        SetRgb(cr, Darker(look.skin, 0.05));
        cairo_fill(cr);
      }
      cairo_move_to(cr, hx - ww, waist);
      cairo_line_to(cr, hx + ww, waist);
      cairo_line_to(cr, hx + w * 0.3, h * 0.82);
      cairo_line_to(cr, hx - w * 0.3, h * 0.82);
      cairo_close_path(cr);
      FillPathVertical(cr, waist, h * 0.82, trousers, Darker(trousers, 0.2));
    } else {
      for (int s = -1; s <= 1; s += 2) {
        cairo_move_to(cr, hx + s * 1.5, waist);
        cairo_line_to(cr, hx + s * ww, waist);
        cairo_line_to(cr, hx + s * w * 0.2, h * 0.95);
        cairo_line_to(cr, hx + s * w * 0.03, h * 0.95);
        cairo_close_path(cr);
        SetRgb(cr, trousers);
        cairo_fill(cr);
      }
    }
    for (int s = -1; s <= 1; s += 2) {
      // Each shoe spans 0.03 w to 0.2 w from the middle, just the width of a trouser leg at its
      // foot, and starts slightly above the leg's end to cover it.
      RoundRect(cr, hx + s * w * 0.115 - w * 0.085, h * 0.945, w * 0.17, h * 0.035, 3);
      SetRgb(cr, Hex(0x1e1a18));
      cairo_fill(cr);
    }
    // Arms hang beside the body, hands at the hips.
    for (int s = -1; s <= 1; s += 2) {
      // The small offsets here and in the torso are pixels, while sw, sy and waist scale with the
      // picture. The arms come before the torso so that it covers their inner edges.
      cairo_move_to(cr, hx + s * (sw - 2), sy + 4);
      cairo_curve_to(cr, hx + s * (sw + 8), sy + 10, hx + s * (sw + 6), waist - 10, hx + s * (sw + 2),
                     waist + 12);
      cairo_line_to(cr, hx + s * (sw - 10), waist + 12);
      cairo_curve_to(cr, hx + s * (sw - 8), waist - 10, hx + s * (sw - 10), sy + 30, hx + s * (sw - 14),
                     sy + 20);
      cairo_close_path(cr);
      SetRgb(cr, Darker(look.shirt, 0.18));
      cairo_fill(cr);
      // The hand is centred under the sleeve, whose end runs from sw - 10 to sw + 2.
      Circle(cr, hx + s * (sw - 4), waist + 17, w * 0.05);
      SetRgb(cr, look.skin);
      cairo_fill(cr);
    }
    // The torso: rounded shoulders narrowing to the waist.
    cairo_move_to(cr, hx - sw, sy + 14);
    cairo_curve_to(cr, hx - sw, sy + 2, hx - sw + 8, sy, hx - hr * 0.6, sy);
    cairo_line_to(cr, hx + hr * 0.6, sy);
    cairo_curve_to(cr, hx + sw - 8, sy, hx + sw, sy + 2, hx + sw, sy + 14);
    cairo_line_to(cr, hx + ww + 2, waist + 2);
    cairo_line_to(cr, hx - ww - 2, waist + 2);
    cairo_close_path(cr);
    FillPathVertical(cr, sy, waist, Lighter(look.shirt, 0.18), Darker(look.shirt, 0.15));
    // The belt covers waist - 4 to waist + 2 at the full width of the torso's lower edge, hiding
    // the seam with the trousers or skirt.
    cairo_rectangle(cr, hx - ww - 2, waist - 4, 2 * ww + 4, 6);
    SetRgb(cr, Darker(look.shirt, 0.5));
    cairo_fill(cr);
    cairo_move_to(cr, hx - hr * 0.5, sy + 1);
    cairo_line_to(cr, hx, sy + hr * 0.7);
    cairo_line_to(cr, hx + hr * 0.5, sy + 1);
    SetRgb(cr, Hex(0xffffff), 0.85);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i) {
      // The first button is 1.1 hr below the shoulders, under the collar's point at 0.7 hr.
      Circle(cr, hx, sy + hr * (1.1 + i * 0.7), 1.6);
      SetRgb(cr, Hex(0xffffff), 0.7);
      cairo_fill(cr);
    }
  }
  // Hair behind the head for long hair.
  if (look.woman) {
    // Drawn after the body and before the head, so the hair falls over the shoulders while the
    // face covers its middle. It hangs lower on the tall figure.
    cairo_move_to(cr, hx - hr * 1.1, hy + hr * (tall ? 1.6 : 1.3));
    cairo_curve_to(cr, hx - hr * 1.3, hy - hr * 0.4, hx - hr * 0.6, hy - hr * 1.2, hx, hy - hr * 1.15);
    cairo_curve_to(cr, hx + hr * 0.6, hy - hr * 1.2, hx + hr * 1.3, hy - hr * 0.4, hx + hr * 1.1,
                   hy + hr * (tall ? 1.6 : 1.3));
    cairo_close_path(cr);
    SetRgb(cr, look.hair);
    cairo_fill(cr);
  }
  // The head.
  cairo_save(cr);
  cairo_translate(cr, hx, hy);
  // Narrows the head to nine tenths of its height. The matrix is restored before the gradient is
  // made, so the shading is in plain picture coordinates.
  cairo_scale(cr, 0.9, 1.0);
  Circle(cr, 0, 0, hr);
  cairo_restore(cr);
  cairo_pattern_t* p = cairo_pattern_create_radial(hx - hr * 0.3, hy - hr * 0.3, hr * 0.1, hx, hy, hr);
  Rgb a = Lighter(look.skin, 0.25), b = Darker(look.skin, 0.06);
  cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // Must stay ahead of the return below, or the pattern would leak for character 0.
  cairo_pattern_destroy(p);
  if (character == 0) return;  // the stand-in has no face
  // Hair on top and a fringe.
  cairo_move_to(cr, hx - hr * 0.92, hy - hr * 0.05);
  cairo_curve_to(cr, hx - hr * 1.0, hy - hr * 1.15, hx + hr * 1.0, hy - hr * 1.15, hx + hr * 0.92,
                 hy - hr * 0.05);
  // The way back forms the hairline, highest at about 0.41 hr above the centre, which leaves the
  // brows at roughly 0.18 hr free.
  cairo_curve_to(cr, hx + hr * 0.6, hy - hr * 0.5, hx - hr * 0.1, hy - hr * 0.55, hx - hr * 0.92,
                 hy - hr * 0.05);
  cairo_close_path(cr);
  SetRgb(cr, look.hair);
  cairo_fill(cr);
  // Eyes, brows, smile, cheeks.
  double ex = hr * 0.34, ey = hy + hr * 0.08, er = std::max(0.9, hr * 0.09);
  Circle(cr, hx - ex, ey, er);
  Circle(cr, hx + ex, ey, er);
  SetRgb(cr, Hex(0x2a1a10));
  cairo_fill(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Small heads go without brows, which would run into the eyes. A bust 32 wide has hr = 7.68 and
  // gets none; one 48 wide has 11.52 and does.
  if (hr > 8) {
    cairo_set_line_width(cr, std::max(0.8, hr * 0.06));
    for (int s = -1; s <= 1; s += 2) {
      cairo_move_to(cr, hx + s * (ex - er * 1.5), ey - er * 2.6);
      cairo_line_to(cr, hx + s * (ex + er * 1.5), ey - er * 2.9);
    }
    SetRgb(cr, Darker(look.hair, 0.1));
    cairo_stroke(cr);
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, hx, hy + hr * 0.32, hr * 0.28, 0.2 * M_PI, 0.8 * M_PI);
  SetRgb(cr, Hex(0xa0402a));
  cairo_set_line_width(cr, std::max(0.9, hr * 0.07));
  cairo_stroke(cr);
  if (look.woman) {
    for (int s = -1; s <= 1; s += 2) {
      Circle(cr, hx + s * hr * 0.55, hy + hr * 0.35, hr * 0.12);
      SetRgb(cr, Hex(0xff7a8a), 0.4);
      cairo_fill(cr);
    }
  }
}

}  // namespace

// Emoticon and Portrait are local to this source, so registering them here under a name is what
// makes them reachable from elsewhere.
void RegisterFaceRecipes() {
  AddRecipe("emoticon", Emoticon);
  AddRecipe("portrait", Portrait);
}

}  // namespace skin
