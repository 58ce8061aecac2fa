// The skin generator: draws every picture and synthesises every sound of the
// inventory, packs them into the resource packages and folders the program
// loads, and optionally draws a contact sheet of the whole skin.
//
// Output folder layout:
//   skins/*.pwr, skins/skin.ini, skins/CommDlgBK.bmp   (program folder)
//   res/sound/29010.wav ...                            (program's wave resources)
//   hall/Share/Image/Character/<n>/{32x32,48x48,135x270}.png
//   hall/Share/Image/common/replayico.ico
//   probe-colours.tsv                                  (probe skin only)
#pragma once

#include <map>
#include <string>

namespace skin {

struct SkinOptions {
  std::string inventory;  // inventory.tsv
  std::string outDir;     // created when missing
  // The test skin: every picture a flat colour per frame with a 1-pixel
  // border, templates with a transparent cross hole, every sound a pure tone
  // of its own pitch; the colour map goes to probe-colours.tsv.
  bool probe = false;
  std::string sheet;  // contact sheet PNG to write, empty for none
  int jobs = 4;       // drawing threads
};

struct SkinReport {
  int images = 0;  // picture files (a portrait row counts once per character)
  int frames = 0;  // frames of all pictures
  int sounds = 0;
  int files = 0;  // files written
  double seconds = 0;
  std::map<std::string, int> members;  // package name -> members
};

// Writes the skin; false with a message on the first failure.
bool GenerateSkin(const SkinOptions& options, SkinReport& report, std::string& error);

// The probe colour of picture frame number n (counted over the inventory in
// order, frame by frame, character by character) as 0xRRGGBB, and the colour
// of its border. Channels of fills are 64..240 in steps of 16, channels of
// borders below 64, so a border never reads as a fill.
uint32_t ProbeFill(int n);
uint32_t ProbeBorder(int n);
inline constexpr int kProbeColourCount = 12 * 12 * 12;

}  // namespace skin
