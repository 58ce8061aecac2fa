// Recipes of the card table: card faces and backs at every size, card
// corners and rank chips, the felt emblem, name plates, badges and stamps,
// chat bubbles, the result board, the card counter and the replay board.
#include <algorithm>
#include <cmath>

#include "tools/skin-gen/Paint.h"
#include "tools/skin-gen/Recipes.h"

namespace skin {

namespace {

constexpr Rgb kCardRed = Hex(0xc8232c);
constexpr Rgb kCardBlack = Hex(0x1b1c1e);
// The index is frame % 13: 0 is "2", 8 is "10", 9 to 11 are the picture cards and 12 is the ace.
// CornerIndex, FacePanel and CardFace compare against these numbers directly, so a new order here
// means changes there too.
const char* const kRanks[13] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};

Rgb SuitColour(int suit) {
  return IsRedSuit(suit) ? kCardRed : kCardBlack;
}

// Fills a dark rounded rectangle and then a pale one a pixel further in, so the dark shows as a
// thin rim. The radius is 8% of the width but at least 3: a width of 50 gives 4, a width of 30
// would give 2.4 and gets 3.
void CardBlank(cairo_t* cr, double w, double h) {
  double r = std::max(3.0, w * 0.08);
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, r);
  SetRgb(cr, Hex(0x4d4f4c));
  cairo_fill(cr);
  // The radius drops by one along with the inset, which keeps the rim equally thick around the
  // corners.
  RoundRect(cr, 1.5, 1.5, w - 3, h - 3, r - 1);
  FillPathVertical(cr, 0, h, Hex(0xffffff), Hex(0xf3efe3));
}

// The rank over the suit, as a card's corner shows it, centred on x.
void CornerIndex(cairo_t* cr, int frame, double x, double top, double k) {
  if (frame >= 52) {  // jokers: 小王 black, 大王 red, one character above the other
    Rgb c = frame == 52 ? kCardBlack : kCardRed;
    TextStyle t;
    t.face = Face::Cjk;
    t.bold = true;
    t.size = 11 * k;
    t.fill = c;
    DrawTextCentred(cr, frame == 52 ? U8(u8"小") : U8(u8"大"), x, top + 6 * k, t);
    DrawTextCentred(cr, U8(u8"王"), x, top + 18 * k, t);
    return;
  }
  // Frames 0 to 51 are four runs of thirteen, one for each suit. Frame 30 gives suit 2 and rank 4,
  // which is the "6". The jokers have to be gone by now, as 52 / 13 would give a fifth suit.
  int suit = frame / 13, rank = frame % 13;
  TextStyle t;
  t.face = Face::SansCondensed;
  t.bold = true;
  t.fill = SuitColour(suit);
  const char* text = kRanks[rank];
  // The size is fitted to "8" and not to the text itself, so that the thirteen ranks come out
  // equally large. The width of 100 is generous, which leaves the height of 11 * k to decide.
  t.size = FitTextSize(cr, "8", t, 100, 11 * k);
  // Index 8 is "10", the one rank with two characters, and it gets a little more width before it
  // is squeezed.
  double width = rank == 8 ? 11.5 * k : 10 * k;
  DrawTextCentred(cr, text, x, top + 5.5 * k, t, width);
  DrawSuit(cr, suit, x, top + 16 * k, 8.5 * k, SuitColour(suit));
}

// Pips of a number card in the classic arrangement.
void NumberPips(cairo_t* cr, int suit, int value, double w, double h) {
  // The pips sit on a grid of three columns. With h = 100 the rows are y0 = 20, q1 = 40, ym = 50,
  // q2 = 60 and y1 = 80; the layouts with three to a column use ym, those with four use q1 and q2.
  double xl = w * 0.35, xc = w * 0.5, xr = w * 0.65;
  double y0 = h * 0.2, y1 = h * 0.8, ym = h / 2;
  double q1 = y0 + (y1 - y0) / 3, q2 = y0 + 2 * (y1 - y0) / 3;
  std::vector<std::pair<double, double>> pips;
  auto col = [&](double x, std::initializer_list<double> ys) {
    for (double y : ys) pips.push_back({x, y});
  };
  // The entries passed to col add up to the value, as in 3 + 3 + 1 for the seven.
  switch (value) {
    case 2:
      col(xc, {y0, y1});
      break;
    case 3:
      col(xc, {y0, ym, y1});
      break;
    case 4:
      col(xl, {y0, y1}), col(xr, {y0, y1});
      break;
    case 5:
      col(xl, {y0, y1}), col(xr, {y0, y1}), col(xc, {ym});
      break;
    case 6:
      col(xl, {y0, ym, y1}), col(xr, {y0, ym, y1});
      break;
    // The odd pip goes halfway between the first two rows, at 35 when h = 100, so the seven is not
    // symmetrical from top to bottom.
    case 7:
      col(xl, {y0, ym, y1}), col(xr, {y0, ym, y1}), col(xc, {(y0 + ym) / 2});
      break;
    case 8:
      col(xl, {y0, ym, y1}), col(xr, {y0, ym, y1}), col(xc, {(y0 + ym) / 2, (ym + y1) / 2});
      break;
    case 9:
      col(xl, {y0, q1, q2, y1}), col(xr, {y0, q1, q2, y1}), col(xc, {ym});
      break;
    // CardFace passes rank + 2 for ranks 0 to 8, so what arrives here is the ten: four pips on
    // each side and two in the middle column, at 30 and 70 when h = 100.
    default:
      col(xl, {y0, q1, q2, y1}), col(xr, {y0, q1, q2, y1}), col(xc, {(y0 + q1) / 2, (q2 + y1) / 2});
      break;
  }
  // Nine and ten have side rows only a fifth of the height apart, so their pips are drawn smaller
  // to keep a gap between them.
  double size = h * (value >= 9 ? 0.135 : 0.15);
  for (auto [x, y] : pips) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The translation above has put the origin on the pip, so the half turn spins it in place. A
    // pip on the middle row has y equal to ym and stays upright.
    if (y > ym + 0.5) cairo_rotate(cr, M_PI);  // the lower half stands upside down
    DrawSuit(cr, suit, 0, 0, size, SuitColour(suit));
    cairo_restore(cr);
  }
}

// A picture card: a framed panel with the letter and a small emblem.
void FacePanel(cairo_t* cr, int suit, int rank, double w, double h, double k, bool small) {
  // On a small card the panel moves right and starts at 14 * k, clear of the corner index; with w
  // = 50 it runs from x = 14 to 45. On larger cards it is centred and takes 56% of the width and
  // 68% of the height.
  double x0 = small ? 14 * k : w * 0.22, y0 = small ? 8 * k : h * 0.16;
  double x1 = small ? w - 5 * k : w * 0.78, y1 = small ? h - 8 * k : h * 0.84;
  Rgb c = SuitColour(suit);
  RoundRect(cr, x0, y0, x1 - x0, y1 - y0, 3 * k);
  FillPathVertical(cr, y0, y1, Hex(0xfdf2d2), Hex(0xf3dca0));
  // The half-pixel inset keeps a one-pixel frame line wholly inside the filled panel.
  RoundRect(cr, x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1, 3 * k);
  SetRgb(cr, c);
  cairo_set_line_width(cr, std::max(1.0, k));
  cairo_stroke(cr);
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // The contents are placed by the panel's height and so keep their proportions at each card size:
  // the emblem sits 0.28 * ph above the centre, the letter 0.04 * ph and the suit 0.32 * ph below
  // it.
  double ph = y1 - y0;
  // Emblem: a crown for the king, a tiara for the queen, a star for the jack.
  double ey = cy - ph * 0.28, es = ph * 0.2;
  SetRgb(cr, pal::kGoldDark);
  // The numbers follow kRanks: 11 is "K", 10 is "Q", and the last branch is left with 9, the "J",
  // because CardFace sends only ranks 9 to 11 here.
  if (rank == 11) {
    DrawIcon(cr, "crown", cx - es, ey - es * 0.8, 2 * es, 1.6 * es, Hex(0xc99a2e));
  } else if (rank == 10) {
    // Three dots in an arch: the outer two stand 0.55 * es to the side and 0.25 * es lower. They
    // gather in one path, which the fill after the loop paints.
    for (int i = -1; i <= 1; ++i) {
      Circle(cr, cx + i * es * 0.55, ey + std::abs(i) * es * 0.25, es * 0.22);
    }
    SetRgb(cr, Hex(0xc99a2e));
    cairo_fill(cr);
  } else {
    StarPath(cr, cx, ey, es * 0.6, es * 0.26);
    SetRgb(cr, Hex(0xc99a2e));
    cairo_fill(cr);
  }
  TextStyle t;
  t.face = Face::Serif;
  t.bold = true;
  t.fill = c;
  t.size = ph * 0.42;
  // The last argument limits the letter to 80% of the panel's width, so a wide "Q" or "K" stays
  // off the frame.
  DrawTextCentred(cr, kRanks[rank], cx, cy + ph * 0.04, t, (x1 - x0) * 0.8);
  DrawSuit(cr, suit, cx, cy + ph * 0.32, ph * 0.17, c);
}

// Draws a star with a dot in its middle and the word below it. On the small card the radius is 15
// * k and the centre moves right to 58% of the width, away from the corner index; otherwise the
// radius is a fifth of the card's height.
void JokerCentre(cairo_t* cr, bool big, double w, double h, double k, bool small) {
  Rgb c = big ? kCardRed : kCardBlack;
  double cx = small ? w * 0.58 : w / 2, cy = h * (small ? 0.47 : 0.44);
  double r = (small ? 15 : h * 0.2) * (small ? k : 1);
  StarPath(cr, cx, cy, r, r * 0.45, 0);
  if (big) {
    // Filling uses up the current path, so the star is copied first and appended again for the
    // outline stroked below. The copy belongs to the caller and has to be destroyed in both
    // branches.
    cairo_path_t* path = cairo_copy_path(cr);
    FillPathVertical(cr, cy - r, cy + r, Hex(0xffd35a), Hex(0xe0442f));
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
  } else {
    cairo_path_t* path = cairo_copy_path(cr);
    FillPathVertical(cr, cy - r, cy + r, Hex(0xd5d9dd), Hex(0x6b7176));
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
  }
  SetRgb(cr, c);
  // The line grows with the star but does not go under one pixel: r = 15 gives 1.25, while r = 10
  // would give 0.83 and gets 1.
  cairo_set_line_width(cr, std::max(1.0, r / 12));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  Circle(cr, cx, cy, r * 0.16);
  SetRgb(cr, c);
  cairo_fill(cr);
  TextStyle t;
  t.face = Face::SansCondensed;
  t.bold = true;
  t.fill = c;
  t.size = small ? 8 * k : h * 0.1;
  t.spacing = small ? 0 : 1;
  // The word hangs from the star's lower tip, 0.9 of its own size further down, so it moves along
  // when the radius changes.
  DrawTextCentred(cr, "JOKER", cx, cy + r + t.size * 0.9, t, small ? w - 16 * k : w * 0.8);
}

// Paints the blank, then the corner index, then a centre that depends on the frame: 52 and 53 are
// the jokers, and below that frame / 13 is the suit and frame % 13 the rank. Widths under 60 take
// a simpler layout with one index and one big pip.
void CardFace(cairo_t* cr, const SkinItem& item, int frame, int) {
  // The scale k is 1 at a width of 50. A card 100 wide has k = 2, but its index scale kc is only 1
  // + 1 * 0.55 = 1.55.
  double w = item.width, h = item.height, k = w / 50.0;
  bool small = item.width < 60;
  // The corner index grows slower than the card, leaving the larger cards
  // room for their pips.
  double kc = small ? 1.0 : 1.0 + (k - 1) * 0.55;
  CardBlank(cr, w, h);
  for (int end = 0; end < 2; ++end) {  // the corner, and its turned copy at the far end
    cairo_save(cr);
    if (end == 1) {
      // Moving the origin to the bottom right corner and turning by half a circle lets the same
      // coordinates draw the index there, upside down.
      cairo_translate(cr, w, h);
      cairo_rotate(cr, M_PI);
      if (small) {
        // The continue skips the restore at the end of the loop, so the saved state must be popped
        // here. Otherwise the turned coordinates would still apply to the centre of the card.
        cairo_restore(cr);
        continue;  // the smallest card keeps its far corner free for the big pip
      }
    }
    // The terms with k - kc push the index further from the edge on larger cards. For k = 2 and kc
    // = 1.55 the centre is at x = 10.075 + 0.675 = 10.75.
    CornerIndex(cr, frame, 6.5 * kc + (k - kc) * 1.5, 2.5 * kc + (k - kc) * 2, kc);
    cairo_restore(cr);
  }
  // Jokers leave before the suit and rank are worked out, since neither has a meaning from frame
  // 52 on.
  if (frame >= 52) {
    JokerCentre(cr, frame == 53, w, h, k, small);
    return;
  }
  int suit = frame / 13, rank = frame % 13;
  if (rank >= 9 && rank <= 11) {
    FacePanel(cr, suit, rank, w, h, k, small);
  } else if (rank == 12) {  // ace: one large pip, ringed in gold for the spade
    double size = small ? 30 * k : h * 0.36;
    double cx = small ? w * 0.59 : w / 2, cy = small ? h * 0.55 : h / 2;
    if (suit == 3) {
      Circle(cr, cx, cy, size * 0.62);
      SetRgb(cr, Hex(0xe2b659), 0.5);
      cairo_set_line_width(cr, std::max(1.0, k));
      cairo_stroke(cr);
    }
    DrawSuit(cr, suit, cx, cy, size, SuitColour(suit));
  } else if (small) {  // number cards at the smallest size: one big pip
    DrawSuit(cr, suit, w * 0.6, h * 0.56, 26 * k, SuitColour(suit));
  } else {
    // Rank 0 is the "2", hence the + 2 that turns the index into the number of pips.
    NumberPips(cr, suit, rank + 2, w, h);
  }
}

// The layers go from back to front: blank, red field, lattice, inner gold frame, medallion. The
// medallion is filled and so hides the lattice and frame under it. The frame number is ignored.
void CardBack(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height, k = w / 50.0;
  CardBlank(cr, w, h);
  double m = 2.5 * k, r = std::max(2.0, w * 0.06);
  RoundRect(cr, m, m, w - 2 * m, h - 2 * m, r);
  cairo_save(cr);
  // The clip keeps the path, so the same rounded shape is then filled with red and also trims the
  // lattice, whose lines run past it.
  cairo_clip_preserve(cr);
  FillPathVertical(cr, 0, h, Hex(0xb1202f), Hex(0x7e1220));
  // A gold lattice.
  double step = 6 * k;
  cairo_set_line_width(cr, std::max(0.8, 0.8 * k));
  SetRgb(cr, Hex(0xf0c96a), 0.35);
  // Each line leans by the full height, from (d, 0) to (d + h, h). Starting at -h is what covers
  // the lower left part, where lines enter through the side and not through the top.
  for (double d = -h; d < w + h; d += step) {
    cairo_move_to(cr, d, 0);
    cairo_line_to(cr, d + h, h);
    cairo_move_to(cr, d, h);
    cairo_line_to(cr, d + h, 0);
  }
  // All the lines are stroked in one go. With a stroke for each line, the translucent gold would
  // add up and show brighter spots at the crossings.
  cairo_stroke(cr);
  cairo_restore(cr);
  RoundRect(cr, m + 2 * k, m + 2 * k, w - 2 * m - 4 * k, h - 2 * m - 4 * k, r * 0.7);
  SetRgb(cr, Hex(0xf0c96a), 0.9);
  cairo_set_line_width(cr, std::max(1.0, 0.9 * k));
  cairo_stroke(cr);
  // The medallion: a gold ring with the four suits.
  double cx = w / 2, cy = h / 2, rr = w * 0.26;
  Circle(cr, cx, cy, rr);
  FillAndOutline(cr, Hex(0x7e1220), Hex(0xf0c96a), std::max(1.0, 1.2 * k));
  for (int s = 0; s < 4; ++s) {
    // Quarter turns that begin at the top, since y grows downwards: suit 0 stands above the
    // centre, 1 to the right, 2 below and 3 to the left.
    double a = s * M_PI / 2 - M_PI / 2;
    DrawSuit(cr, s, cx + std::cos(a) * rr * 0.5, cy + std::sin(a) * rr * 0.5, rr * 0.55, Hex(0xf7dc92));
  }
}

// Uses the height as its scale, 30 pixels being 1, and centres the index of CardFace across the
// image. With h = 30 the rank is centred near y = 7.8 and the suit at 18.8.
void CardCorner(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height, k = h / 30.0;
  CardBlank(cr, w, h);
  CornerIndex(cr, frame, w / 2, 2 * k, k * 1.05);
}

void CardRank(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  // One text for each frame, in frame order. Frames 13 and 14 are the joker chips, which take the
  // Chinese face and the black and red of the cards; lower frames are dark green.
  std::vector<std::string> names = item.TextList();
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 2);
  SetRgb(cr, Hex(0xfbf8ef));
  cairo_fill(cr);
  Rgb c = frame == 14 ? kCardRed : frame == 13 ? kCardBlack : Hex(0x1f3b2c);
  TextStyle t;
  t.face = frame >= 13 ? Face::Cjk : Face::SansCondensed;
  t.bold = true;
  t.fill = c;
  t.size = frame >= 13 ? 10.5 : 11;
  // A frame with no entry in the list keeps its blank chip, and the check also prevents reading
  // past the end.
  if (frame < static_cast<int>(names.size())) DrawTextCentred(cr, names[frame], w / 2, h / 2, t, w - 2);
}

void TableEmblem(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  cairo_save(cr);
  cairo_translate(cr, w / 2, h / 2);
  cairo_scale(cr, w / 2 - 4, h / 2 - 4);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The scale turns the unit circle into an ellipse as the points are added, so the path survives
  // the restore.
  cairo_restore(cr);
  SetRgb(cr, Hex(0x0b3d26), 0.22);
  cairo_fill(cr);
  for (int i = 0; i < 2; ++i) {
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    // The second ring lies ten pixels inside the first: the insets from the image edge are 8 and
    // 18.
    cairo_scale(cr, w / 2 - 8 - i * 10, h / 2 - 8 - i * 10);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restoring before the stroke matters here: under the uneven scale the pen would be stretched
    // too, and the ring would vary in thickness.
    cairo_restore(cr);
    SetRgb(cr, Hex(0xe7d28f), i == 0 ? 0.22 : 0.12);
    cairo_set_line_width(cr, i == 0 ? 2 : 1);
    cairo_stroke(cr);
  }
  TextStyle t;
  t.face = Face::Serif;
  t.bold = true;
  t.size = h * 0.34;
  t.fill = Hex(0xe7d28f);
  t.fillAlpha = 0.16;
  t.spacing = 6;
  DrawTextCentred(cr, item.text, w / 2, h / 2, t);
  for (int s = 0; s < 4; ++s) {
    // Four positions 34 apart around the middle, at -51, -17, 17 and 51.
    double x = w / 2 + (s - 1.5) * 34;
    // DrawSuit gets a colour without an alpha, so the suit is drawn solid on a group and then laid
    // down at 18%. Overlapping parts of its shape therefore do not show.
    cairo_push_group(cr);
    DrawSuit(cr, s, x, h * 0.8, 18, Hex(0xe7d28f));
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.18);
  }
}

void Plate(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  // Odd frames are the lit versions. Frames 0 and 1 share one green, and those from 2 on a
  // slightly lighter one, so a frame number carries both choices.
  bool lit = frame % 2 == 1;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5);
  SetRgb(cr, lit ? pal::kGoldLight : pal::kGoldDark);
  cairo_fill(cr);
  RoundRect(cr, 2, 2, w - 4, h - 4, h / 2 - 2);
  if (frame < 2)
    FillPathVertical(cr, 0, h, Hex(0x1b5a40), Hex(0x0b2e21), 0.92);
  else
    FillPathVertical(cr, 0, h, Hex(0x1e6146), Hex(0x0d3325), 0.92);
  if (lit) {  // the seat on turn glows
    RoundRect(cr, 3, 3, w - 6, h - 6, h / 2 - 3);
    SetRgb(cr, pal::kGoldLight, 0.55);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  // Slots for the badge (x 40) and the 32 x 30 portrait (x 80).
  Circle(cr, 40, h / 2, 13);
  SetRgb(cr, Hex(0x000000), 0.3);
  cairo_fill(cr);
  // One pixel larger than the portrait on each side, so the portrait itself starts at (80, h -
  // 33).
  RoundRect(cr, 79, h - 34, 34, 32, 3);
  FillAndOutline(cr, {Hex(0x000000), 0.35}, {pal::kGold, 0.6}, 1);
}

void AnimBadge(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  bool robot = item.TextArg("style") == "robot";
  // A cosine over the whole strip, which lets the loop close without a jump. With 8 frames it is 1
  // at frame 0 and 0 at frame 4, so the alpha of the halo swings between 0.75 and 0.35.
  double pulse = 0.5 + 0.5 * std::cos(frame * 2 * M_PI / item.frames);
  Rgb c = robot ? Hex(0x2f7fd0) : Hex(0x8a5048);
  Circle(cr, w / 2, h / 2, w / 2 - 0.5);
  SetRgb(cr, robot ? Hex(0x9fd8ff) : Hex(0xff8f7a), 0.35 + 0.4 * pulse);
  cairo_fill(cr);
  // This disc is 2.5 pixels smaller than the one behind it, and the pulsing colour shows as a ring
  // around it.
  Circle(cr, w / 2, h / 2, w / 2 - 3);
  FillPathVertical(cr, 0, h, Lighter(c, 0.3), Darker(c, 0.2));
  Circle(cr, w / 2, h / 2, w / 2 - 3);
  SetRgb(cr, Hex(0xffffff), 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  TextStyle t;
  t.size = h * 0.5;
  t.bold = true;
  t.fill = Hex(0xffffff);
  t.shadow = 1;
  DrawTextCentred(cr, item.text, w / 2, h / 2, t);
}

void AnimStamp(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  // The stamp comes down in three steps: 1.15, 1.075, and 1.0 from frame 2 on.
  double scale = frame < 2 ? 1.15 - frame * 0.075 : 1.0;
  cairo_save(cr);
  cairo_translate(cr, w / 2, h / 2);
  // Dividing by 1.15 makes the first, largest step fill the image exactly, so nothing is cut off;
  // the stamp at rest is about 0.87 of its nominal size. The translations around it keep the
  // centre fixed.
  cairo_scale(cr, scale / 1.15, scale / 1.15);
  cairo_translate(cr, -w / 2, -h / 2);
  RoundRect(cr, 2, 2, w - 4, h - 4, 8);
  FillPathVertical(cr, 0, h, Hex(0x5bd07f), Hex(0x1f8a47));
  RoundRect(cr, 2, 2, w - 4, h - 4, 8);
  SetRgb(cr, Hex(0xffffff), 0.9);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // A tick and the word.
  cairo_move_to(cr, 12, h / 2);
  cairo_line_to(cr, 17, h / 2 + 6);
  cairo_line_to(cr, 26, h / 2 - 7);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetRgb(cr, Hex(0xffffff));
  cairo_stroke(cr);
  TextStyle t;
  t.size = 17;
  t.bold = true;
  t.fill = Hex(0xffffff);
  t.shadow = 1;
  // The text has the space from x = 30, right of the tick, to w - 4.
  DrawTextCentred(cr, item.text, 30 + (w - 34) / 2, h / 2, t, w - 36);
  // Ends the scaling, so the glint below is placed in plain image pixels.
  cairo_restore(cr);
  // A glint that runs over the stamp after it lands.
  if (frame >= 2) {
    // Frame 2 puts the glint at x = 8 and the last frame at w - 8. With three frames the divisor
    // would be 0, which the max turns into 1.
    double x = 8 + (frame - 2) * (w - 16) / std::max(1, item.frames - 3);
    StarPath(cr, x, 7, 3.5, 1.2);
    SetRgb(cr, Hex(0xffffff), 0.9);
    cairo_fill(cr);
  }
}

void RankStamp(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  std::vector<std::string> names = item.TextList();
  const Rgb cols[4] = {Hex(0xe9b22f), Hex(0xaab6c2), Hex(0xc17a3c), Hex(0x6e7f8c)};
  // The four colours repeat, so a fifth frame would look like the first.
  Rgb c = cols[frame % 4];
  // A ribbon with notched ends.
  double n = h * 0.22;
  // The outline runs clockwise, and the points at half height step inwards by n, which cuts a
  // notch into both ends.
  cairo_move_to(cr, 1, 1);
  cairo_line_to(cr, w - 1, 1);
  cairo_line_to(cr, w - 1 - n, h / 2);
  cairo_line_to(cr, w - 1, h - 1);
  cairo_line_to(cr, 1, h - 1);
  cairo_line_to(cr, 1 + n, h / 2);
  cairo_close_path(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  FillPathVertical(cr, 0, h, Lighter(c, 0.35), Darker(c, 0.15));
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
  SetRgb(cr, Darker(c, 0.5));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  TextStyle t;
  t.size = h * 0.48;
  t.bold = true;
  t.fill = Hex(0xffffff);
  t.outline = 1;
  t.outlineColour = Darker(c, 0.55);
  if (frame < static_cast<int>(names.size()))
    DrawTextCentred(cr, names[frame], w / 2, h / 2, t, w - 2 * n - 4);
}

// Frame 0 is the green strip and any other frame the gold one. The shape is the same, so the two
// can replace each other in place.
void ScoreStrip(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5);
  FillAndOutline(cr, {frame ? Hex(0x7a5410) : Hex(0x0b2e21), 0.9},
                 {frame ? pal::kGoldLight : pal::kGold, 0.8}, 1);
}

void Bomb(cairo_t* cr, const SkinItem& item, int, int) {
  double h = item.height;
  // The ball, cap, fuse and spark are placed from this radius and centre, which depend on the
  // height alone. With h = 50 the radius is 18 and the centre (21, 30).
  double r = h * 0.36, cx = r + 3, cy = h - r - 2;
  Circle(cr, cx, cy, r);
  // The inner circle is shifted up and left of the ball's centre, which puts the bright spot there
  // and makes the disc look round.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.4, cy - r * 0.4, 1, cx, cy, r);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.5, 0.52, 0.56);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.08, 0.08, 0.1);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // The context holds its own reference to its source pattern, so this only gives up ours.
  cairo_pattern_destroy(p);
  cairo_rectangle(cr, cx + r * 0.35, cy - r * 1.05, r * 0.5, r * 0.4);
  SetRgb(cr, Hex(0x3a3c40));
  cairo_fill(cr);
  cairo_move_to(cr, cx + r * 0.6, cy - r * 1.05);
  cairo_curve_to(cr, cx + r * 0.8, cy - r * 1.6, cx + r * 1.3, cy - r * 1.2, cx + r * 1.4, cy - r * 1.7);
  SetRgb(cr, Hex(0x9a7a4a));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  StarPath(cr, cx + r * 1.45, cy - r * 1.75, 4.5, 1.8, 0.3);
  SetRgb(cr, Hex(0xffb02e));
  cairo_fill(cr);
  // The multiplication sign before the count the code draws at x 45.
  TextStyle t;
  t.face = Face::Sans;
  t.bold = true;
  t.size = 13;
  t.fill = Hex(0xffd25a);
  t.outline = 1;
  t.outlineColour = Hex(0x5a3300);
  DrawTextCentred(cr, U8(u8"×"), 39, h / 2 + 2, t);
}

void Stamp(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  std::string style = item.TextArg("style");
  // An unknown or absent style falls through to amber. The fill, rim and text outline are derived
  // from this one colour.
  Rgb c = style == "red"    ? Hex(0xd0342c)
          : style == "blue" ? Hex(0x3677c4)
          : style == "grey" ? Hex(0x6d7a75)
                            : Hex(0xd39a1f);
  RoundRect(cr, 1.5, 1.5, w - 3, h - 3, 6);
  FillAndOutline(cr, {Hex(0x000000), 0.35}, c, 2.5);
  RoundRect(cr, 5, 5, w - 10, h - 10, 4);
  SetRgb(cr, c, 0.9);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  TextStyle t;
  t.size = h * 0.46;
  t.bold = true;
  t.fill = Lighter(c, 0.55);
  t.outline = 1.2;
  t.outlineColour = Darker(c, 0.5);
  t.spacing = 2;
  DrawTextCentred(cr, item.text, w / 2, h / 2, t, w - 14);
}

void Slogan(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  TextStyle t;
  t.size = h * 0.62;
  t.bold = true;
  t.fill = pal::kGoldLight;
  t.outline = 1.5;
  t.outlineColour = Hex(0x2b1800);
  t.shadow = 1.5;
  // The limit of w - 40 keeps 20 pixels free on each side, where the two suits stand 9 pixels from
  // the edges.
  DrawTextCentred(cr, item.text, w / 2, h / 2, t, w - 40);
  DrawSuit(cr, 2, 9, h / 2, 12, kCardRed);
  DrawSuit(cr, 3, w - 9, h / 2, 12, Hex(0x101010));
}

// Chat bubbles. Frames: 0 tail down-right, 1 tail up-left, 2 tail down-left,
// 3 tail down, 4 tail up; the body leaves room for a 160 x 80 text canvas
// at (12, 20) with a tail below, or at (12, 45) with a tail above.
void Bubble(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height, tail = 22;
  bool up = frame == 1 || frame == 4;
  // The tail takes 22 pixels from the top or the bottom, and the body fills the rest. With h = 120
  // and the tail below, the body runs from 1 to 98.
  double top = up ? tail : 1, bottom = up ? h - 1 : h - tail;
  double tx = frame == 0 ? w * 0.78 : frame == 1 || frame == 2 ? w * 0.22 : w * 0.5;
  double r = 14;
  cairo_new_path(cr);
  // The outline is walked clockwise from the top left corner. cairo_arc first draws a line from
  // the current point to its own start, which supplies the straight sides.
  cairo_arc(cr, 1 + r, top + r, r, M_PI, 1.5 * M_PI);
  if (up) {
    cairo_line_to(cr, tx - 9, top);
    // The tip leans ten pixels left in frame 1 and points straight up in frame 4. The foot of the
    // tail is 18 wide around tx.
    cairo_line_to(cr, tx + (frame == 1 ? -10 : 0), 2);
    cairo_line_to(cr, tx + 9, top);
  }
  cairo_arc(cr, w - 1 - r, top + r, r, 1.5 * M_PI, 2 * M_PI);
  cairo_arc(cr, w - 1 - r, bottom - r, r, 0, 0.5 * M_PI);
  if (!up) {
    // On the bottom edge the walk goes from right to left, so the tail's right foot comes first;
    // the other order would make the outline cross itself.
    cairo_line_to(cr, tx + 9, bottom);
    cairo_line_to(cr, tx + (frame == 0 ? 10 : frame == 2 ? -10 : 0), h - 2);
    cairo_line_to(cr, tx - 9, bottom);
  }
  cairo_arc(cr, 1 + r, bottom - r, r, 0.5 * M_PI, M_PI);
  cairo_close_path(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  FillPathVertical(cr, 0, h, Hex(0x184f3a), Hex(0x0c3125), 0.88);
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
  SetRgb(cr, pal::kGold, 0.9);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void CheckBox(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 2.5, 2.5, w - 5, h - 5, 3);
  FillAndOutline(cr, Hex(0xffffff), Hex(0x3b7a55), 1.2);
  if (frame == 1) {
    cairo_move_to(cr, w * 0.26, h * 0.52);
    cairo_line_to(cr, w * 0.44, h * 0.7);
    cairo_line_to(cr, w * 0.8, h * 0.22);
    SetRgb(cr, Hex(0x1f8a47));
    cairo_set_line_width(cr, 2.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
}

void DarkPanel(cairo_t* cr, double w, double h, double band) {
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 8);
  SetRgb(cr, pal::kGoldDark);
  cairo_fill(cr);
  RoundRect(cr, 2, 2, w - 4, h - 4, 6.5);
  FillPathVertical(cr, 0, h, Hex(0x1a5a41), Hex(0x0c3326), 0.96);
  if (band > 0) {
    // The band is a plain rectangle, so it is clipped to the panel's inner shape to follow the
    // rounded top corners. The restore afterwards lifts the clip for the caller.
    cairo_save(cr);
    RoundRect(cr, 2, 2, w - 4, h - 4, 6.5);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 0, w, band);
    FillPathVertical(cr, 0, band, Hex(0x2c7854), Hex(0x17503a));
    cairo_rectangle(cr, 0, band, w, 1);
    SetRgb(cr, pal::kGold, 0.9);
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

// Everything below the title sits at fixed pixel positions, and only the widths follow the image.
// A change to the row pitch or the columns has to be made in each place that uses them.
void ResultBoard(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  DarkPanel(cr, w, h, 40);
  TextStyle title;
  title.size = 20;
  title.bold = true;
  title.fill = pal::kGoldLight;
  title.shadow = 1.5;
  title.spacing = 3;
  DrawTextCentred(cr, item.text, w / 2, 21, title);
  // Column heads, from the inventory: place, player, points, bombs, result.
  std::vector<std::string> heads;
  std::string all = item.TextArg("heads");
  // Splits at commas and keeps empty entries. When no comma is left, end becomes the size, and
  // start moves one past it, which ends the loop; an empty string yields one empty head.
  for (size_t start = 0; start <= all.size();) {
    size_t end = std::min(all.find(',', start), all.size());
    heads.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  // The loop below reads five heads. Missing ones become empty texts and surplus ones are dropped.
  heads.resize(5);
  TextStyle head;
  head.size = 12;
  head.fill = Hex(0xcdecd1);
  const double headX[5] = {46, 120, 265, 355, 470};
  for (int i = 0; i < 5; ++i) DrawTextCentred(cr, heads[i], headX[i], 60, head);
  // Two team bands: rows 0-1 (own team) and rows 2-3.
  for (int team = 0; team < 2; ++team) {
    // The bands start at y = 74 and 156 and are 78 high, with a gap of 4 between them.
    double y = 74 + team * 82;
    RoundRect(cr, 10, y, w - 20, 78, 5);
    FillAndOutline(cr, {team == 0 ? Hex(0xe2b659) : Hex(0x9fd3f2), 0.1},
                   {team == 0 ? pal::kGold : Hex(0x9fd3f2), 0.5}, 1);
    RoundRect(cr, 230, y + 14, 70, 50, 5);
    SetRgb(cr, Hex(0x000000), 0.25);
    cairo_fill(cr);
    for (int row = 0; row < 2; ++row) {  // portrait slots, centred at (54, 94 + 40 k)
      // The four rows are spaced evenly by 40 across both bands, starting at 77.5, 117.5, 157.5
      // and 197.5.
      RoundRect(cr, 37.5, 77.5 + (team * 2 + row) * 40, 33, 33, 3);
      FillAndOutline(cr, {Hex(0x000000), 0.3}, {pal::kGold, 0.6}, 1);
    }
  }
  cairo_rectangle(cr, 20, 238, w - 40, 1);
  SetRgb(cr, pal::kGold, 0.4);
  cairo_fill(cr);
}

void CounterBoard(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  DarkPanel(cr, w, h, 28);
  for (int c = 0; c < 14; ++c) {
    // Fourteen columns of 16 pixels, from x = 10 to 234. The even ones are slightly brighter,
    // which guides the eye down a column.
    cairo_rectangle(cr, 16 * c + 10, 30, 16, h - 36);
    SetRgb(cr, Hex(0xffffff), c % 2 ? 0.03 : 0.07);
    cairo_fill(cr);
  }
}

void CounterSeat(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  DarkPanel(cr, w, h, 19);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 10; ++col) {
      // Cells of 11 x 27 on a pitch of 12 x 28, so a one-pixel line of the panel stays visible
      // between them. The last cell ends at (132, 103).
      cairo_rectangle(cr, 12 * col + 13, 28 * row + 20, 11, 27);
      SetRgb(cr, Hex(0x000000), 0.18);
      cairo_fill(cr);
    }
}

void ReplayBoard(cairo_t* cr, const SkinItem& item, int, int) {
  double w = item.width, h = item.height;
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5);
  SetRgb(cr, pal::kGoldDark);
  cairo_fill(cr);
  // Each shape lies further in, and its radius is half its own height, so the ends stay round and
  // the rims even.
  RoundRect(cr, 2, 2, w - 4, h - 4, h / 2 - 2);
  FillPathVertical(cr, 0, h, Hex(0x1d5a42), Hex(0x0c3326), 0.95);
  RoundRect(cr, 3.5, 3.5, w - 7, h - 7, h / 2 - 3.5);
  SetRgb(cr, pal::kGold, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void Progress(cairo_t* cr, const SkinItem& item, int frame, int) {
  double w = item.width, h = item.height;
  // Both frames use this one shape: frame 0 is the dark trough with an outline, any other frame
  // the gold filling, so the filling lines up with the trough.
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5);
  if (frame == 0) {
    FillAndOutline(cr, Hex(0x061c14), Hex(0x4f8a6c), 1);
  } else {
    FillPathVertical(cr, 0, h, pal::kGoldLight, Hex(0xc98a1c));
  }
}

}  // namespace

// The functions above have internal linkage, so these entries are how other code reaches them, by
// name. They share one signature: context, item, frame and a last number that the recipes here
// leave unused.
void RegisterTableRecipes() {
  AddRecipe("card-face", CardFace);
  AddRecipe("card-back", CardBack);
  AddRecipe("card-corner", CardCorner);
  AddRecipe("card-rank", CardRank);
  AddRecipe("table-emblem", TableEmblem);
  AddRecipe("plate", Plate);
  AddRecipe("anim-badge", AnimBadge);
  AddRecipe("anim-stamp", AnimStamp);
  AddRecipe("rank-stamp", RankStamp);
  AddRecipe("score-strip", ScoreStrip);
  AddRecipe("bomb", Bomb);
  AddRecipe("stamp", Stamp);
  AddRecipe("slogan", Slogan);
  AddRecipe("bubble", Bubble);
  AddRecipe("checkbox", CheckBox);
  AddRecipe("result-board", ResultBoard);
  AddRecipe("counter-board", CounterBoard);
  AddRecipe("counter-seat", CounterSeat);
  AddRecipe("replay-board", ReplayBoard);
  AddRecipe("progress", Progress);
}

}  // namespace skin
