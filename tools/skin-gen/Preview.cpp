// A mock screen for the contact sheet: the skin's pictures put together the
// way the program lays them out (caption, felt, boards, hands, buttons, side
// bar, a message box), so that one can judge whether they fit together.
// Positions follow the program's layout rules loosely; text that the program
// draws with its own fonts is drawn here with the same faces as the skin.
#include "tools/skin-gen/Preview.h"

#include <algorithm>
#include <cmath>

#include "tools/skin-gen/Paint.h"

namespace skin {

// Copies frame i into a new surface that the caller must destroy. The frames hold straight alpha
// while cairo's ARGB32 wants colour multiplied by alpha, so each pixel is converted on the way.
cairo_surface_t* FrameSurface(const Frames& frames, int i) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frames.width, frames.height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  const uint32_t* src = frames.Frame(i);
  for (int y = 0; y < frames.height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < frames.width; ++x) {
      uint32_t p = src[static_cast<size_t>(y) * frames.width + x], a = p >> 24;
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha
      // 255 leaves a channel unchanged and alpha 0 makes it 0, so clear pixels can't tint their
      // surroundings when scaled.
      auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a << 24 | pm((p >> 16) & 0xff) << 16 | pm((p >> 8) & 0xff) << 8 | pm(p & 0xff);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

namespace {

// Draws pictures by title through the lookup, which may return null: a missing picture then has
// size 0 and draws nothing, so the preview still comes out with gaps. Pixel drawing ends in Part;
// the other picture methods only work out its rectangles. The context and the lookup are borrowed,
// and the lookup is held by reference, so it must outlive the object.
class Mock {
 public:
  Mock(cairo_t* cr, const PreviewLookup& find) : cr_(cr), find_(find) {}

  const Frames* Get(const std::string& title, int variant = 0) const { return find_(title, variant); }
  int W(const std::string& t) const { return Get(t) ? Get(t)->width : 0; }
  int H(const std::string& t) const { return Get(t) ? Get(t)->height : 0; }

  // Source rectangle (sx, sy, sw, sh) of a frame drawn into (dx, dy, dw, dh).
  void Part(const Frames* f, int frame, double sx, double sy, double sw, double sh, double dx, double dy,
            double dw, double dh) {
    // Also the place where slices vanish: Stretched may pass a middle of zero or negative length.
    // The test keeps the divisions by sw and sh below defined.
    if (!f || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_surface_t* s = FrameSurface(*f, frame % f->count);
    cairo_save(cr_);
    // cairo_paint floods the whole clip, so the clip is what keeps neighbouring slices of the
    // picture out.
    cairo_rectangle(cr_, dx, dy, dw, dh);
    cairo_clip(cr_);
    cairo_translate(cr_, dx, dy);
    cairo_scale(cr_, dw / sw, dh / sh);
    // The offset comes after translating and scaling, so it counts in source pixels: it moves (sx,
    // sy) to the corner of the destination. Setting the source also has to precede the filter,
    // which belongs to the new pattern.
    cairo_set_source_surface(cr_, s, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
  }
  void Draw(const std::string& t, int frame, double x, double y, double w = -1, double h = -1,
            int variant = 0) {
    const Frames* f = Get(t, variant);
    if (!f) return;
    Part(f, frame, 0, 0, f->width, f->height, x, y, w < 0 ? f->width : w, h < 0 ? f->height : h);
  }
  void Centred(const std::string& t, int frame, double cx, double cy, double angle = 0, int variant = 0) {
    const Frames* f = Get(t, variant);
    if (!f) return;
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    // Degrees, clockwise on screen. Turning about the centre means that at 90 or 270 the picture's
    // height lies horizontally, which the side seats below reckon with.
    cairo_rotate(cr_, angle * M_PI / 180);
    Part(f, frame, 0, 0, f->width, f->height, -f->width / 2.0, -f->height / 2.0, f->width, f->height);
    cairo_restore(cr_);
  }
  // The input bar's rule: left half, a 2-pixel middle column stretched, right half.
  void ThreeH(const std::string& t, int frame, double x, double y, double w, double h) {
    const Frames* f = Get(t);
    if (!f) return;
    // Integer division: a width of 41 gives caps of 20. The two middle columns start at k, so at
    // an even width they are also the first two columns of the right half.
    double k = f->width / 2;
    if (w <= f->width) return Draw(t, frame, x, y, w, h);
    Part(f, frame, 0, 0, k, f->height, x, y, k, h);
    Part(f, frame, k, 0, 2, f->height, x + k, y, w - 2 * k, h);
    Part(f, frame, f->width - k, 0, k, f->height, x + w - k, y, k, h);
  }
  // A three-slice whose caps come from the hotspot (cap = (size + 1) / 2 + origin).
  void Stretched(const std::string& t, int frame, double x, double y, double w, double h, bool vertical,
                 int cap) {
    const Frames* f = Get(t);
    if (!f) return;
    // The caps keep their length along the bar while the thickness follows the given size. With a
    // 16-pixel source, cap 4 and w = 248, the middle 8 pixels stretch to 240.
    if (vertical) {
      Part(f, frame, 0, 0, f->width, cap, x, y, w, cap);
      Part(f, frame, 0, cap, f->width, f->height - 2 * cap, x, y + cap, w, h - 2 * cap);
      Part(f, frame, 0, f->height - cap, f->width, cap, x, y + h - cap, w, cap);
    } else {
      Part(f, frame, 0, 0, cap, f->height, x, y, cap, h);
      Part(f, frame, cap, 0, f->width - 2 * cap, f->height, x + cap, y, w - 2 * cap, h);
      Part(f, frame, f->width - cap, 0, cap, f->height, x + w - cap, y, cap, h);
    }
  }
  // A skinned box of inner size a x b: the template's hole found as the
  // program scans it, the nine slices, the background over the centre.
  void Box(const std::string& t, double x, double y, double a, double b, double& innerX, double& innerY) {
    const Frames* f = Get(t);
    if (!f) return;
    int w = f->width, h = f->height, cx = w / 2;
    auto alpha = [&](int px, int py) { return f->Frame(0)[py * w + px] >> 24; };
    // Walks down the middle column past the clear margin and the opaque top edge; my ends on the
    // first clear row of the hole. This relies on a template whose hole crosses that column.
    int top0 = 0;
    while (top0 < h && alpha(cx, top0) == 0) ++top0;
    int my = top0;
    while (my < h && alpha(cx, my) != 0) ++my;
    // From that point the hole grows in four directions while alpha is 0. L and T are its first
    // column and row, R and B lie one past the last; only one row and one column are tested, so
    // the hole is taken for a rectangle.
    int L = cx, R = cx, T = my, B = my;
    while (L - 1 >= 0 && alpha(L - 1, my) == 0) --L;
    while (R < w && alpha(R, my) == 0) ++R;
    while (T - 1 >= 0 && alpha(cx, T - 1) == 0) --T;
    while (B < h && alpha(cx, B) == 0) ++B;
    // Outer size: the borders keep their width around the wanted inner size. With w = 60, L = 5, R
    // = 50 and a = 200, the width is 5 + 200 + 10 = 215 and dcols becomes 0, 5, 205, 215.
    double W2 = L + a + (w - R), H2 = T + b + (h - B);
    const double cols[4] = {0, static_cast<double>(L), static_cast<double>(R), static_cast<double>(w)};
    const double rows[4] = {0, static_cast<double>(T), static_cast<double>(B), static_cast<double>(h)};
    const double dcols[4] = {0, static_cast<double>(L), W2 - (w - R), W2};
    const double drows[4] = {0, static_cast<double>(T), H2 - (h - B), H2};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // The middle cell isn't cut from the template: frame 1 as a whole is stretched over the
        // hole.
        if (r == 1 && c == 1) {
          Part(f, 1, 0, 0, w, h, x + dcols[1], y + drows[1], dcols[2] - dcols[1], drows[2] - drows[1]);
          continue;
        }
        Part(f, 0, cols[c], rows[r], cols[c + 1] - cols[c], rows[r + 1] - rows[r], x + dcols[c], y + drows[r],
             dcols[c + 1] - dcols[c], drows[r + 1] - drows[r]);
      }
    innerX = x + L;
    innerY = y + T;
  }
  void Text(const std::string& utf8, double x, double cy, double size, uint32_t rgb, bool bold = false) {
    TextStyle t;
    t.size = size;
    t.bold = bold;
    t.fill = Hex(rgb);
    DrawTextLeft(cr_, utf8, x, cy, t);
  }
  void TextCentred(const std::string& utf8, double cx, double cy, double size, uint32_t rgb,
                   bool bold = false) {
    TextStyle t;
    t.size = size;
    t.bold = bold;
    t.fill = Hex(rgb);
    DrawTextCentred(cr_, utf8, cx, cy, t);
  }
  // A number in a digit strip, each glyph its frame's width.
  void Number(const std::string& strip, const std::string& text, double x, double y) {
    const Frames* f = Get(strip);
    if (!f) return;
    for (char c : text) {
      // Frames 0 to 9 are the digits, 10 is plus, 11 minus. Other characters draw nothing but
      // still move x on, leaving a gap one glyph wide.
      int frame = c >= '0' && c <= '9' ? c - '0' : c == '+' ? 10 : c == '-' ? 11 : -1;
      if (frame >= 0 && frame < f->count) Draw(strip, frame, x, y);
      x += f->width;
    }
  }
  cairo_t* cr() { return cr_; }

 private:
  cairo_t* cr_;
  const PreviewLookup& find_;
};

}  // namespace

// Paints from back to front: table, boards, hands and buttons, side bar, window frame, and the
// message box last, over the rest. (ox, oy) is the corner of the mock screen on the sheet; the
// clip keeps tiles and stretched parts inside it, and the final restore gives the caller its state
// back.
void DrawPreview(cairo_t* cr, double ox, double oy, const PreviewLookup& find) {
  Mock m(cr, find);
  cairo_save(cr);
  cairo_translate(cr, ox, oy);
  cairo_rectangle(cr, 0, 0, kPreviewWidth, kPreviewHeight);
  cairo_clip(cr);
  const double W = kPreviewWidth, H = kPreviewHeight, side = 282;
  // Table background over the whole screen, then the view's decor.
  for (double y = 0; y < H; y += std::max(1, m.H("TablePatten")))
    for (double x = 0; x < W; x += std::max(1, m.W("TablePatten"))) m.Draw("TablePatten", 0, x, y);
  const double splitW = m.W(U8(u8"左右分隔条_bg"));
  // l, t, r and b bound the table view; sl is where the side bar starts, with the splitter between
  // r and sl. The margins leave room for the frame and caption drawn later.
  const double sl = W - side - 4, l = 4, t = 25, r = sl - splitW, b = H - 4;
  const double vw = r - l, vh = b - t, s = std::min(vw, vh);
  m.Draw("TableHalo", 0, l + vw / 2 - s / 2, t + vh / 2 - s / 2, s, s);
  m.Draw("TableCornerLT", 0, l, t);
  m.Draw("TableCornerRT", 0, l + vw - m.W("TableCornerRT"), t);
  m.Draw("TableCornerLB", 0, l, t + vh - m.H("TableCornerLB"));
  m.Draw("TableCornerRB", 0, l + vw - m.W("TableCornerRB"), t + vh - m.H("TableCornerRB"));
  m.Centred("bit_BkgPattern", 0, l + vw / 2, t + vh / 2);

  // Boards at the four places; the right-hand seat is on turn.
  const double bh = m.H("PlayerBoardSmall");
  const char8_t* const names[4] = {u8"我", u8"西门吹雪", u8"小桥流水", u8"一路顺风"};
  // Seats run own, left, top, right, in the order of `names`. The turned side boards lie with
  // their height across, so bh / 2 sets their distance from the edge.
  struct Seat {
    double cx, cy, angle;
    int frame;
  } seats[4] = {{l + vw / 2, b - bh / 2, 0, 2},
                {l + bh / 2 - 1, t + vh / 2, 270, 0},
                {l + vw / 2, t + bh / 2, 0, 2},
                {r - bh / 2, t + vh / 2, 90, 1}};
  for (int p = 0; p < 4; ++p) {
    const Seat& st = seats[p];
    cairo_save(cr);
    cairo_translate(cr, st.cx, st.cy);
    cairo_rotate(cr, st.angle * M_PI / 180);
    double pw = m.W("PlayerBoardSmall");
    // After the rotation the origin goes to the board's top left corner, so that everything on the
    // board is placed in upright board coordinates and turns with it.
    cairo_translate(cr, -pw / 2, -bh / 2);
    m.Draw("PlayerBoardSmall", st.frame, 0, 0);
    m.Draw("32x32", 0, 80, bh - 33, 32, 30, p + 1);
    m.Draw("bit_Duan", p * 3, 20, bh / 2 - 10);
    m.TextCentred(U8(names[p]), pw / 2 + 10, bh / 2, 14, 0xF6D824);
    cairo_restore(cr);
  }
  // The own hand, two cards chosen; the others' hands as backs.
  const int hand[14] = {53, 52, 12, 25, 38, 11, 24, 50, 10, 36, 9, 48, 8, 3};
  const double cw = m.W(U8(u8"牌正面71x96")), ch = m.H(U8(u8"牌正面71x96"));
  // Fourteen cards 20 pixels apart span 13 steps plus one full card: with a 71-pixel card that's
  // 331, half of which lies left of the centre.
  double hx = l + vw / 2 - (13 * 20 + cw) / 2, hy = b - bh - ch - 8;
  for (int i = 0; i < 14; ++i)
    m.Draw(U8(u8"牌正面71x96"), hand[i], hx + i * 20, hy - (i == 5 || i == 6 ? 18 : 0));
  for (int i = 0; i < 10; ++i) m.Draw(U8(u8"牌背面71x96"), 0, l + vw / 2 - 80 + i * 14, t + bh + 6);
  for (int i = 0; i < 10; ++i) {
    m.Centred(U8(u8"牌背面71x96"), 0, l + bh + ch / 2 + 8, t + vh / 2 - 80 + i * 14, 270);
    m.Centred(U8(u8"牌背面71x96"), 0, r - bh - ch / 2 - 8, t + vh / 2 - 80 + i * 14, 90);
  }
  // The last play in the middle, a pass mark, the clock and the trick points.
  const int played[3] = {1, 14, 40};
  for (int i = 0; i < 3; ++i) m.Draw(U8(u8"牌正面71x96"), played[i], l + vw / 2 - 60 + i * 22, t + 180);
  m.Centred(U8(u8"不出"), 0, r - 200, t + vh / 2 + 50);
  m.Number("digiti_Clock", "15", r - 200, t + vh / 2 - 12);
  m.Number("digit_turnScore", "25", r - 50, t + 20);
  // Play buttons, the bottom rows.
  double by = b - ch - bh - 30 - m.H("btnPass") / 2.0;
  // The hand ends 8 above the board and chosen cards rise 18 more, 26 in all; ending the buttons
  // at 30 leaves 4 pixels free. by is their centre, hence the half height in it.
  m.Centred("btnPass", 0, l + vw / 2 - 80, by);
  m.Centred("btnThrow", 1, l + vw / 2, by);
  m.Centred("btnRemaind", 0, l + vw / 2 + 80, by);
  const char* row[8] = {"btn_SortBomb", "btn_510K",     "btn_Sort3",   "btn_Sort2",
                        "btn_Sort1",    "btn_SortType", "btn_SortBig", "btn_SortCard"};
  for (int i = 0; i < 8; ++i) m.Centred(row[i], i == 3 ? 2 : 0, r - 17 - 28 * i, b - 17);
  m.Centred("btn_AutoPlay", 0, l + 37, b - 18);
  m.Centred("btn_CheckResult", 3, l + 107, b - 18);
  m.Centred("btn_SortCustomer", 0, r - 30, b - 44);
  m.Centred("btn_OpenHand", 0, r - 30, b - 74);
  // The information box.
  m.Draw(U8(u8"游戏信息框"), 0, l + 10, t + 10);
  m.Draw(U8(u8"str_基础分"), 0, l + 20, t + 20);
  m.Number("digit_Pen", "100", l + 90, t + 20);
  m.Draw(U8(u8"str_分"), 0, l + 90 + 3 * m.W("digit_Pen"), t + 20);
  m.Draw(U8(u8"str_翻牌"), 0, l + 20, t + 50);
  m.Draw(U8(u8"牌角"), 38, l + 95, t + 46);
  // A chat bubble beside the left seat.
  m.Draw("chat", 1, l + bh + 120, t + vh / 2 + 40);
  m.Text(U8(u8"快点吧，我等到花儿也谢了!"), l + bh + 132, t + vh / 2 + 40 + 60, 13, 0xffffff);
  m.Draw("slogan", 0, l + vw / 2 - m.W("slogan") / 2.0, t + vh / 2 + 110);

  // Splitter.
  m.Draw(U8(u8"左右分隔条_bg"), 0, r, t, splitW, vh);
  m.Centred(U8(u8"箭头右"), 0, r + splitW / 2, t + vh / 2);

  // Side bar: advert bar and user list on the divider, chat box, input bar.
  const double hA = 28 + 26 * 4 + 22 + 16 + 1, rowH = m.H("UserListBlock"), hU = 5 * rowH + 22 + 16;
  // hA adds up tab row 28, four score rows of 26, heading 22, scroll bar 16 and 1 more, 171 in
  // all; hU likewise adds heading and scroll bar to its five rows. D is where the chat box starts
  // below t.
  const double hI = m.H("SystemInputBar"), D = hA + hU + 2;
  {
    const Frames* bar = m.Get("bit_SystemBar");
    if (bar) {
      double a = bar->height;
      m.Draw("bit_SystemBar", 0, sl, t, side, a);
      m.Draw("bit_SystemBar", 1, sl, t + a, side, D - 2 * a);
      m.Draw("bit_SystemBar", 2, sl, t + D - a, side, a);
    }
  }
  double ax = sl + 1;
  // Subtracting the height aligns both tabs at the bottom, on the list's top edge, even if they
  // differ in height.
  m.Draw("btnAdvertTab", 0, ax, t + 28 - m.H("btnAdvertTab"));
  m.Draw("btnScoreTab", 2, ax + m.W("btnAdvertTab") + 1, t + 28 - m.H("btnScoreTab"));
  double hy0 = t + 28;
  cairo_rectangle(cr, ax, hy0, side - 2, 22 + 26 * 4);
  cairo_set_source_rgb(cr, 246 / 255.0, 249 / 255.0, 241 / 255.0);
  cairo_fill(cr);
  m.Draw("bitHistoryTitle", 0, ax, hy0, side - 2, 22);
  m.Text(U8(u8"用户名"), ax + 9, hy0 + 11, 12, 0xF6F1E1);
  m.TextCentred(U8(u8"总积分"), ax + 110 + 35, hy0 + 11, 12, 0xF6F1E1);
  m.TextCentred(U8(u8"第3局"), ax + 110 + 105, hy0 + 11, 12, 0xF6F1E1);
  m.Draw("jf_line", 0, ax + 110, hy0 + 2);
  m.Draw("jf_line", 0, ax + 180, hy0 + 2);
  for (int i = 0; i < 4; ++i) {
    double ry = hy0 + 22 + i * 26;
    cairo_rectangle(cr, ax, ry + 25, side - 2, 1);
    cairo_set_source_rgb(cr, 201 / 255.0, 219 / 255.0, 198 / 255.0);
    cairo_fill(cr);
    m.Text(U8(names[i]), ax + 9, ry + 13, 12, 0x26302B);
    m.TextCentred(std::to_string(120 - i * 35), ax + 145, ry + 13, 12, 0x26302B);
    m.TextCentred(std::to_string(i % 2 ? -20 : 35), ax + 215, ry + 13, 12, 0x26302B);
  }
  double sy = hy0 + 22 + 26 * 4;
  m.Draw("ScrollBar_HorzLeftBtn", 0, ax, sy);
  m.Stretched("ScrollBar_HorzBack", 0, ax + 16, sy, side - 2 - 32, 16, false, 4);
  m.Stretched("ScrollBar_HorzBtn", 1, ax + 16 + 20, sy, 120, 16, false, 5);
  m.Centred("ScrollBar_HorzPattern", 0, ax + 16 + 20 + 60, sy + 8);
  m.Draw("ScrollBar_HorzRightBtn", 0, ax + side - 2 - 16, sy);
  double uy = t + hA;
  m.Draw("SystemUserListBar", 0, ax, uy, side - 2, 22);
  const char8_t* const heads[4] = {u8"用户名", u8"积分", u8"级别", u8"银子"};
  const double widths[4] = {138, 60, 80, 60};
  double cx = ax;
  for (int i = 0; i < 4; ++i) {
    if (i) m.Draw("SystemDivide", 0, cx, uy + 2);
    m.Text(U8(heads[i]), cx + (i ? 4 : 3), uy + 11, 12, 0xF6F1E1);
    cx += widths[i];
  }
  for (int i = 0; i < 5; ++i) {
    double ry = uy + 22 + i * rowH;
    // Row 2 gets frame 0; the rows around it alternate, so the five frames are 2, 1, 0, 1, 2.
    m.Draw("UserListBlock", i == 2 ? 0 : i % 2 ? 1 : 2, ax, ry, side - 18, rowH);
    if (i < 4) {
      m.Draw("32x32", 0, ax + 1, ry + 1, 32, 30, i + 1);
      m.Text(U8(names[i]), ax + 34, ry + rowH / 2, 12, 0x26302B, i == 0);
      m.Text(std::to_string(1200 - 150 * i), ax + 142, ry + rowH / 2, 12, 0x26302B);
    } else {
      m.Centred("bit_LookOn", 0, ax + 17, ry + 16);
      m.Text(U8(u8"路人甲"), ax + 34, ry + rowH / 2, 12, 0x26302B);
    }
  }
  m.Draw("ScrollBar_VertUpBtn", 0, ax + side - 18, uy + 22);
  m.Stretched("ScrollBar_VertBack", 0, ax + side - 18, uy + 38, 16, 5 * rowH - 32, true, 4);
  m.Stretched("ScrollBar_VertBtn", 0, ax + side - 18, uy + 42, 16, 60, true, 5);
  m.Centred("ScrollBar_VertPattern", 0, ax + side - 10, uy + 72);
  m.Draw("ScrollBar_VertDownBtn", 0, ax + side - 18, uy + 22 + 5 * rowH - 16);
  m.Draw(U8(u8"滚动角"), 0, ax + side - 18, uy + 22 + 5 * rowH);
  // Chat box.
  double cy0 = t + D, hC = b - cy0 - hI;
  m.Draw("SystemChatBox1", 0, sl, cy0, side, m.H("SystemChatBox1"));
  // max(1, ...) keeps the loop moving when the picture is missing and its height 0. The last tile
  // is squeezed into what's left above the input bar, not cut off.
  for (double y = cy0 + m.H("SystemChatBox1"); y < cy0 + hC; y += std::max(1, m.H("SystemChatBox2")))
    m.Draw("SystemChatBox2", 0, sl, y, side, std::min<double>(m.H("SystemChatBox2"), cy0 + hC - y));
  double line = cy0 + 14;
  m.Draw(U8(u8"qz系统通知"), 0, sl + 6, line - 8);
  m.Text(U8(u8"欢迎来到 岚川牌局"), sl + 42, line, 12, 0xA3835C, true);
  line += 20;
  m.Text(U8(u8"您的位置：新手场 第3桌"), sl + 6, line, 12, 0x26302B);
  line += 22;
  m.Draw(U8(u8"qz会员"), 1, sl + 6, line - 8);
  m.Text(U8(u8"西门吹雪说: 这牌打的也太给力了吧!"), sl + 26, line, 12, 0x3071F6);
  line += 26;
  m.Text(U8(u8"我说: 承让承让"), sl + 6, line, 12, 0x008040);
  m.Draw(U8(u8"zez大笑"), 2, sl + 100, line - 20);
  line += 28;
  m.Draw(U8(u8"qz系统通知"), 0, sl + 6, line - 8);
  m.Text(U8(u8"玩家 小桥流水 摸到翻牌 红桃K!"), sl + 42, line, 12, 0x26302B);
  // Input bar.
  double iy = b - hI;
  m.ThreeH("SystemInputBar", 0, sl, iy, side, hI);
  const std::string tools[5] = {"btnFace", U8(u8"qz清屏按钮"), U8(u8"qz截屏按钮"), U8(u8"qz投诉按钮"),
                                U8(u8"qz保险箱按钮")};
  double off = 20;
  for (int i = 0; i < 5; ++i) {
    m.Centred(tools[i], i == 1 ? 1 : 0, sl + off, iy + m.H(tools[i]) / 2.0 + 6);
    // off is the centre of a button, advanced by its width and 10: a first button 24 wide puts the
    // next at 54.
    off = std::floor(off + m.W(tools[i]) + 10);
  }
  // 28 is made up of 10 at each end and a gap of 8 between the input box and the send button.
  double bw = side - m.W("btnSendChat") - 28;
  m.ThreeH("InputBoxBkg", 0, sl + 10, iy + 32, bw, m.H("InputBoxBkg"));
  m.Centred("btnQuickChat", 0, sl + 10 + bw - m.W("btnQuickChat") / 2.0 + 1,
            iy + 32 + m.H("InputBoxBkg") / 2.0);
  m.Centred("btnSendChat", 0, sl + side - m.W("btnSendChat") / 2.0 - 10, iy + 32 + m.H("InputBoxBkg") / 2.0);

  // Window frame and caption.
  m.Draw("Frame_Left", 0, 0, 0, m.W("Frame_Left"), H);
  m.Draw("Frame_Right", 0, W - m.W("Frame_Right"), 0, m.W("Frame_Right"), H);
  m.Draw("Frame_Bottom", 0, 0, H - m.H("Frame_Bottom"), W, m.H("Frame_Bottom"));
  for (double x = 0; x < W; x += std::max(1, m.W("Frame_Top"))) m.Draw("Frame_Top", 0, x, 0);
  m.Draw("FramePatternLeft", 0, 0, 0);
  m.Draw("FramePatternRight", 0, W - m.W("FramePatternRight"), 0);
  m.Draw("FramePatternMiddle", 0, W / 2 - m.W("FramePatternMiddle") / 2.0, 0);
  double capY = (m.H("Frame_Top") + 1) / 2;
  m.Draw("GameIcon", 0, 10, capY - m.H("GameIcon") / 2.0);
  m.Text(U8(u8"岚川牌局"), m.W("GameIcon") + 15, capY, 12, 0xF7DC92);
  double capX = W;
  const char* caps[3] = {"btnFrameClose", "btnFrameFit", "btnFrameMin"};
  for (int i = 0; i < 3; ++i) {
    m.Centred(caps[i], i == 0 ? 1 : 0, capX - m.W(caps[i]) / 2.0 - 4, capY);
    capX -= m.W(caps[i]);
  }
  // The first three were placed 4 pixels further left than capX says; taking 4 off here lets the
  // next group join on without overlapping.
  capX -= 4;
  const char* more[3] = {"btnHelp2", "btnSet2", "btnShop2"};
  for (int i = 0; i < 3; ++i) {
    m.Centred(more[i], 0, capX - m.W(more[i]) / 2.0, capY);
    capX -= m.W(more[i]);
  }

  // A message box over the table.
  double bx = l + vw / 2 - 150, bY = t + 250, ix = 0, iY = 0;
  const double fs = 14, picW = m.W(U8(u8"zez打牌")), textW = 17 * fs;
  // Three gaps of 0.75 text size surround picture and text: before, between and after. In height,
  // the button sits below 4 sizes for the text, with one size above, between and below.
  const double innerW = textW + picW + fs * 1.5 + fs * 0.75,
               innerH = m.H(U8(u8"系统信息框_确定")) + 2 * fs + 4 * fs + fs;
  // Has to run before the lines below, since it works out ix and iY from the template.
  m.Box(U8(u8"系统信息框模板"), bx, bY, innerW, innerH, ix, iY);
  m.Text(U8(u8"岚川牌局"), bx + 5 + 6, bY + 13, 12, 0x1D3B2A);
  m.Draw(U8(u8"zez打牌"), 1, ix + fs * 0.75, iY + fs);
  m.Text(U8(u8"游戏还没有结束，现在退出要扣分。"), ix + picW + fs * 1.5, iY + fs + 2 * fs, 14, 0x000000);
  double btnY = iY + fs + 4 * fs + fs + m.H(U8(u8"系统信息框_确定")) / 2.0;
  double boxCx = ix + innerW / 2;
  m.Centred(U8(u8"系统信息框_确定"), 0, boxCx - m.W(U8(u8"系统信息框_确定")) / 2.0 - 10, btnY);
  m.Centred(U8(u8"系统信息框_取消"), 1, boxCx + m.W(U8(u8"系统信息框_取消")) / 2.0 + 10, btnY);
  double outerRight = ix + innerW + 6;
  m.Centred(U8(u8"系统信息框_关闭"), 0, outerRight - 7 - m.W(U8(u8"系统信息框_关闭")) / 2.0,
            bY + 1 + m.H(U8(u8"系统信息框_关闭")) / 2.0);
  cairo_restore(cr);
}

}  // namespace skin
