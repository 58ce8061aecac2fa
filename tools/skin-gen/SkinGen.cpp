/*
 * Turns the inventory into a finished skin on disk. GenerateSkin makes one job per item, or one
 * per character for a portrait, and hands out the probe numbers in that order. Worker threads then
 * take jobs from a shared counter, and RunJob leaves bytes, frames or an error in each. Once they
 * have joined, a single thread checks the errors, writes the loose files, builds the packages and
 * adds the probe colour map and the contact sheet. Jobs point into the item list and sheet entries
 * into the jobs, so neither list may grow or move after that.
 */
#include "tools/skin-gen/SkinGen.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <time.h>
#include <vector>

#include "platform/text/Gbk.h"
#include "tools/PackageWriter.h"
#include "tools/skin-gen/Audio.h"
#include "tools/skin-gen/Encode.h"
#include "tools/skin-gen/Inventory.h"
#include "tools/skin-gen/Recipes.h"
#include "tools/skin-gen/Sheet.h"

namespace skin {

// Writes n in base 12, one digit per channel with red the lowest, so each number below
// kProbeColourCount has its own colour and larger ones wrap round. For n = 13 the digits are 1, 1
// and 0, which gives 0x505040.
uint32_t ProbeFill(int n) {
  n %= kProbeColourCount;
  uint32_t r = 64 + 16 * (n % 12), g = 64 + 16 * ((n / 12) % 12), b = 64 + 16 * (n / 144);
  return r << 16 | g << 8 | b;
}

// Quarters the three channels with one shift. Fill channels are multiples of 16, so no bits cross
// into a neighbour: 0x505040 becomes 0x141410, and border channels range from 16 to 60.
uint32_t ProbeBorder(int n) {
  return (ProbeFill(n) >> 2) & 0x3f3f3f;
}

namespace {

// One file to make: a picture (with its frames kept for the sheet), a sound,
// the music or a text.
struct Job {
  const SkinItem* item = nullptr;
  int variant = 0;    // character number of a portrait
  int probeBase = 0;  // probe colour number of frame 0, or probe tone number
  std::vector<uint8_t> bytes;
  Frames frames;
  std::string error;
};

void FillArgb(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// A probe frame: flat colour, 1-pixel border (none on a picture thinner than
// 3 pixels), and for frame 0 of a box
// template a transparent cross. The scan of a template finds the first
// transparent row down the centre column and measures the hole's width on
// that row, so the cross's bar runs along the top row of the hole (with a
// second bar through the middle) and the scan reads the same bands as in the
// drawn skin.
void DrawProbe(cairo_t* cr, const SkinItem& item, int frame, uint32_t fill, uint32_t border) {
  const int w = item.width, h = item.height;
  if (w < 3 || h < 3) {  // too thin for a border: all fill
    FillArgb(cr, fill);
    cairo_paint(cr);
    return;
  }
  FillArgb(cr, border);
  cairo_paint(cr);
  FillArgb(cr, fill);
  cairo_rectangle(cr, 1, 1, w - 2, h - 2);
  cairo_fill(cr);
  if (item.recipe == "box-template" && frame == 0) {
    const int band = item.IntArg("title", 24), edge = item.IntArg("edge", 6);
    const int cx = w / 2, bottom = h - edge, mid = (band + bottom) / 2;
    // CLEAR erases to transparent whatever the source colour is. With the default arguments and a
    // height of 100, the bars cover rows 24-25 and 58-59, and the upright runs from row 24 to 93.
    // The operator must go back to OVER for later drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, edge, band, w - 2 * edge, 2);
    cairo_rectangle(cr, edge, mid - 1, w - 2 * edge, 2);
    cairo_rectangle(cr, cx - 1, band, 2, bottom - band);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
}

// "code=number|code=number" of the emoticons of the index's own package, in
// inventory order, as the chat box reads it (GBK).
std::vector<uint8_t> FaceIndex(const SkinItem& index, const std::vector<SkinItem>& items,
                               std::string& error) {
  const std::string prefix = index.TextArg("prefix", "zez");
  std::string text;
  int number = 0;
  for (const SkinItem& item : items) {
    // Skipped items do not use up a number, so the numbers run from 1 without gaps. With the
    // prefix "zez", a title "zezab" that is the third match gives "ab=3".
    if (item.recipe != "emoticon" || item.packages != index.packages || !item.title.starts_with(prefix))
      continue;
    std::string code = item.title.substr(prefix.size());
    if (!text.empty()) text += '|';
    text += code + "=" + std::to_string(++number);
  }
  std::string gbk;
  if (!plat::Utf8ToGbk(text, gbk)) {
    error = "emoticon codes have no GBK form";
    return {};
  }
  return {gbk.begin(), gbk.end()};
}

std::vector<uint8_t> SkinIni() {
  // Colours as "red green blue"; the wait dialog's background lies beside it.
  const char* text =
      "[CommColors]\r\n"
      "AdvHeader=246 241 225\r\n"
      "AdvText=38 48 43\r\n"
      "AdvBk=246 249 241\r\n"
      "AdvGrid=201 219 198\r\n"
      "PlayerViewHeader=246 241 225\r\n"
      "PlayerViewText=38 48 43\r\n"
      "TitleText=247 220 146\r\n"
      "WaitBarfg=226 182 89\r\n"
      "WaitBarbg=47 107 74\r\n"
      "[BitmapResource]\r\n"
      "CommDlgBK=CommDlgBK.bmp\r\n";
  return {text, text + std::char_traits<char>::length(text)};
}

// A worker has no return value, so a failure is left in job.error for GenerateSkin to read after
// the join.
void RunJob(Job& job, const std::vector<SkinItem>& items, bool probe) {
  const SkinItem& item = *job.item;
  if (item.IsImage()) {
    // A probe skin does not use the recipe function, so none is looked up here.
    RecipeFn fn = probe ? nullptr : FindRecipe(item.recipe);
    if (!probe && !fn) {
      job.error = "no recipe " + item.recipe;
      return;
    }
    for (int f = 0; f < item.frames; ++f) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, item.width, item.height);
      cairo_t* cr = cairo_create(surface);
      if (probe)
        DrawProbe(cr, item, f, ProbeFill(job.probeBase + f), ProbeBorder(job.probeBase + f));
      else
        fn(cr, item, f, job.variant);
      // A Cairo context keeps its first error, so one check after the drawing covers all the calls
      // before it. The text must be fetched from the saved status, as the context is destroyed
      // first.
      cairo_status_t status = cairo_status(cr);
      cairo_destroy(cr);
      if (status != CAIRO_STATUS_SUCCESS) {
        job.error = std::string("drawing failed: ") + cairo_status_to_string(status);
        cairo_surface_destroy(surface);
        return;
      }
      AppendFrame(surface, job.frames);
      cairo_surface_destroy(surface);
    }
    job.bytes = EncodePicture(item, job.frames);
  } else if (item.kind == "sound") {
    job.bytes = probe ? ProbeSound(job.probeBase) : SynthesiseSound(item);
  } else if (item.kind == "music") {
    job.bytes = ComposeTune();
  } else if (item.kind == "text") {
    job.bytes = FaceIndex(item, items, job.error);
  } else if (item.kind == "ini") {
    job.bytes = SkinIni();
  }
  // Catches an unknown kind, or an index with no matching emoticons, but keeps a more exact
  // message if one was set.
  if (job.bytes.empty() && job.error.empty()) job.error = "nothing made";
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, the file does not open and
  // the stream check below reports it.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

std::string HexColour(uint32_t rgb) {
  // Room for "#", six digits and the terminating null.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xffffff);
  return buf;
}

}  // namespace

bool GenerateSkin(const SkinOptions& options, SkinReport& report, std::string& error) {
  // The monotonic clock is not moved by changes to the system time.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  report = {};
  std::vector<SkinItem> items;
  if (!LoadInventory(options.inventory, items, error)) return false;

  std::vector<Job> jobs;
  int probeColour = 0, probeTone = 0;
  for (const SkinItem& item : items) {
    // Checks the names before anything is drawn, for a probe skin too. The first lookup also
    // registers the recipes before the threads start.
    if (item.IsImage() && !FindRecipe(item.recipe)) {
      error = "line " + std::to_string(item.line) + ": no recipe " + item.recipe;
      return false;
    }
    int variants = item.kind == "portrait" ? item.CharacterCount() : 1;
    for (int v = 0; v < variants; ++v) {
      Job job;
      job.item = &item;
      job.variant = v;
      if (item.IsImage()) {
        // Reserves one number per frame: after pictures of 3 and 2 frames, with bases 0 and 3, the
        // next base is 5.
        job.probeBase = probeColour;
        probeColour += item.frames;
      } else if (item.kind == "sound") {
        job.probeBase = probeTone++;
      }
      jobs.push_back(std::move(job));
    }
  }
  // Beyond this count ProbeFill would wrap round and two frames would share a colour. The limit
  // holds for a drawn skin as well.
  if (probeColour > kProbeColourCount) {
    error = "more picture frames than probe colours";
    return false;
  }

  // Draw in parallel; every job writes only its own slot, so the output does
  // not depend on which thread ran it.
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // fetch_add gives each index to one thread only; a thread ends when its index is past the last
    // job.
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();) RunJob(jobs[i], items, options.probe);
    // The font map Pango keeps for this thread.
    pango_cairo_font_map_set_default(nullptr);
  };
  std::vector<std::thread> threads;
  // With no thread at all, the jobs would stay empty without an error.
  int count = std::max(1, options.jobs);
  for (int t = 0; t < count; ++t) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  // Goes through the jobs in inventory order, so the failure reported does not depend on thread
  // timing. No output file has been written up to here.
  for (const Job& job : jobs) {
    if (!job.error.empty()) {
      error = "line " + std::to_string(job.item->line) + " (" + job.item->title + "): " + job.error;
      return false;
    }
  }

  const std::filesystem::path out(options.outDir);
  std::map<std::string, std::vector<PackageMember>> packages;
  std::vector<std::string> packageOrder = InventoryPackages(items);
  for (const Job& job : jobs) {
    const SkinItem& item = *job.item;
    if (item.IsImage()) {
      // Counts per job: a one-frame portrait of 3 characters adds 3 images and 3 frames, however
      // many places it goes to.
      report.images += 1;
      report.frames += item.frames;
    }
    if (item.kind == "sound") report.sounds += 1;
    for (const std::string& place : item.packages) {
      std::filesystem::path path;
      if (place.ends_with(".pwr")) {
        // Only collected here, since members of one package can come from many jobs; the package
        // is built after the loop.
        packages[place].push_back({item.FileNameGbk(), job.bytes});
        continue;
      }
      if (place == "skins")
        path = out / kSkinPackageFolder / item.FileName();
      else if (place == "character")
        path = out / kSkinCharacterFolder / std::to_string(job.variant) / item.FileName();
      else if (place == "hall-common")
        path = out / kSkinHallCommonFolder / item.FileName();
      else if (place == "wave")
        path = out / kSkinWaveFolder / item.FileName();
      else {
        error = "line " + std::to_string(item.line) + ": unknown place " + place;
        return false;
      }
      if (!WriteFile(path, job.bytes, error)) return false;
      report.files += 1;
    }
  }
  for (const std::string& name : packageOrder) {
    std::vector<uint8_t> bytes = BuildPackage(packages[name]);
    if (bytes.empty()) {
      error = "package " + name + " cannot be built";
      return false;
    }
    if (!WriteFile(out / kSkinPackageFolder / name, bytes, error)) return false;
    report.members[name] = static_cast<int>(packages[name].size());
    report.files += 1;
  }

  if (options.probe) {
    std::string map = "# title\tpackage\tcharacter\tframe\tfill\tborder\n";
    for (const Job& job : jobs) {
      const SkinItem& item = *job.item;
      if (!item.IsImage()) continue;
      for (int f = 0; f < item.frames; ++f) {
        // Uses the same probeBase + f as RunJob, so the map matches the drawn colours. A picture
        // that goes to several places is listed under its first.
        map += item.title + "\t" + item.packages[0] + "\t" + std::to_string(job.variant) + "\t" +
               std::to_string(f) + "\t" + HexColour(ProbeFill(job.probeBase + f)) + "\t" +
               HexColour(ProbeBorder(job.probeBase + f)) + "\n";
      }
    }
    if (!WriteFile(out / "probe-colours.tsv", {map.begin(), map.end()}, error)) return false;
    report.files += 1;
  }

  if (!options.sheet.empty()) {
    std::vector<SheetEntry> entries;
    for (const Job& job : jobs)
      if (job.item->IsImage()) entries.push_back({job.item, job.variant, &job.frames});
    if (!DrawSheet(entries, options.sheet, error)) return false;
    report.files += 1;
  }
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  // The nanosecond difference may be negative and still add up: from 1.9 s to 3.1 s is 2 - 0.8 =
  // 1.2 s.
  report.seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  return true;
}

}  // namespace skin
