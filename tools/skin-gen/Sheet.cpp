/*
 * Lays out the contact sheet first and paints it afterwards, because the height of the image is
 * known only when the last row has been placed. The layout groups the entries by their first
 * package, flows them into rows of cells and measures the labels on a small throwaway surface. The
 * painting then puts the mock screen, the group headings and the frames on the real surface and
 * writes it as a PNG. Cells point into the caller's entries, which must stay in place until the
 * end.
 */
#include "tools/skin-gen/Sheet.h"

#include <cairo.h>

#include <algorithm>
#include <map>

#include "tools/skin-gen/Paint.h"
#include "tools/skin-gen/Preview.h"

namespace skin {

namespace {

constexpr int kSheetWidth = 2400;
constexpr int kMargin = 16;
constexpr int kGap = 2;  // between frames
constexpr int kLabel = 16;

struct Cell {
  const SheetEntry* entry;
  int cols = 1, rows = 1;
  int width = 0, height = 0;
  int x = 0, y = 0;
  std::string label;
};

std::string LabelOf(const SheetEntry& e) {
  std::string label = e.item->title;
  if (e.item->kind == "portrait") label = std::to_string(e.variant) + "/" + label;
  if (e.item->frames > 1) label += " [" + std::to_string(e.item->frames) + "]";
  return label;
}

}  // namespace

bool DrawSheet(const std::vector<SheetEntry>& entries, const std::string& path, std::string& error) {
  // Group by the first place of each picture, in first-seen order.
  std::vector<std::string> groups;
  std::map<std::string, std::vector<const SheetEntry*>> byGroup;
  for (const SheetEntry& e : entries) {
    const std::string& g = e.item->packages[0];
    // The map sorts by name, so first-seen order has to be kept in a list of its own.
    if (!byGroup.count(g)) groups.push_back(g);
    byGroup[g].push_back(&e);
  }
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* measure = cairo_create(scratch);
  TextStyle labelStyle;
  labelStyle.size = 11;
  labelStyle.fill = Hex(0xe8efe9);
  TextStyle headStyle;
  headStyle.size = 20;
  headStyle.bold = true;
  headStyle.fill = pal::kGoldLight;

  std::vector<Cell> cells;
  std::vector<std::pair<std::string, int>> heads;  // group name, y
  // The mock screen comes first.
  int y = kMargin + 34 + kPreviewHeight + 24;
  for (const std::string& g : groups) {
    heads.push_back({g, y});
    y += 34;
    int x = kMargin, rowHeight = 0;
    for (const SheetEntry* e : byGroup[g]) {
      Cell c;
      c.entry = e;
      const int fw = e->frames->width + kGap, fh = e->frames->height + kGap;
      const int room = kSheetWidth - 2 * kMargin;
      // A frame wider than the room gives room / fw = 0; the lower bound of 1 still places it and
      // keeps the division for the rows valid.
      int perRow = std::max(1, std::min(e->item->frames, room / fw));
      if (e->item->frames > 18 && fw * 18 <= room) perRow = 18;  // card sets read in rows of 18
      c.cols = perRow;
      // Rounds up, so 20 frames in rows of 18 take (20 + 17) / 18 = 2 rows.
      c.rows = (e->item->frames + perRow - 1) / perRow;
      c.label = LabelOf(*e);
      int labelW = static_cast<int>(MeasureText(measure, c.label, labelStyle).width) + 6;
      // A long label widens the cell, so it does not run into the next one.
      c.width = std::max(c.cols * fw, labelW);
      c.height = c.rows * fh + kLabel;
      // Starts a new row only if this one already holds a cell; otherwise a cell too wide for the
      // sheet would leave an empty row above it.
      if (x + c.width > kSheetWidth - kMargin && x > kMargin) {
        x = kMargin;
        y += rowHeight + 10;
        rowHeight = 0;
      }
      c.x = x;
      c.y = y;
      x += c.width + 14;
      rowHeight = std::max(rowHeight, c.height);
      cells.push_back(c);
    }
    y += rowHeight + 24;
  }
  cairo_destroy(measure);
  cairo_surface_destroy(scratch);

  const int height = y + kMargin;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSheetWidth, height);
  cairo_t* cr = cairo_create(sheet);
  SetRgb(cr, Hex(0x2b312e));
  cairo_paint(cr);
  std::map<std::pair<std::string, int>, const Frames*> byTitle;
  // Of two entries with the same title and variant, the later one is shown in the mock screen.
  for (const SheetEntry& e : entries) byTitle[{e.item->title, e.variant}] = e.frames;
  DrawTextLeft(cr, U8(u8"预览 (mock screen)"), kMargin, kMargin + 14, headStyle);
  DrawPreview(cr, kMargin, kMargin + 34, [&](const std::string& title, int variant) -> const Frames* {
    auto it = byTitle.find({title, variant});
    return it == byTitle.end() ? nullptr : it->second;
  });
  for (auto& [name, hy] : heads) {
    DrawTextLeft(cr, name, kMargin, hy + 14, headStyle);
    cairo_rectangle(cr, kMargin, hy + 28, kSheetWidth - 2 * kMargin, 1);
    SetRgb(cr, pal::kGold, 0.5);
    cairo_fill(cr);
  }
  for (const Cell& c : cells) {
    const Frames& frames = *c.entry->frames;
    for (int i = 0; i < frames.count; ++i) {
      // Frames run left to right, then down: with 18 columns, frame 20 lands in column 2 of row 1,
      // counted from 0.
      int fx = c.x + (i % c.cols) * (frames.width + kGap), fy = c.y + (i / c.cols) * (frames.height + kGap);
      // A checkerboard shows what is transparent.
      cairo_save(cr);
      cairo_rectangle(cr, fx, fy, frames.width, frames.height);
      // Cuts off the 8-pixel tiles at the frame's edge when its size is not a multiple of 8, so
      // they do not spill into the gap.
      cairo_clip(cr);
      for (int ty = 0; ty < frames.height; ty += 8)
        for (int tx = 0; tx < frames.width; tx += 8) {
          cairo_rectangle(cr, fx + tx, fy + ty, 8, 8);
          SetRgb(cr, ((tx + ty) / 8) % 2 ? Hex(0x6a716d) : Hex(0x7d8580));
          cairo_fill(cr);
        }
      cairo_surface_t* f = FrameSurface(frames, i);
      cairo_set_source_surface(cr, f, fx, fy);
      cairo_paint(cr);
      cairo_surface_destroy(f);
      cairo_restore(cr);
    }
    // The label sits in the kLabel pixels that the cell's height adds below its last row.
    DrawTextLeft(cr, c.label, c.x + 1, c.y + c.rows * (frames.height + kGap) + 7, labelStyle);
  }
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_write_to_png(sheet, path.c_str());
  cairo_surface_destroy(sheet);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = "cannot write the sheet " + path;
    return false;
  }
  return true;
}

}  // namespace skin
